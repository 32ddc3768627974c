#include "commands/framework/value_lists.h"

namespace qm::commands {

namespace {

template <typename Enum, std::size_t N>
std::optional<Enum> find_value(const std::array<std::string_view, N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view output_format_name(OutputFormat value) {
  return kOutputFormatNames[static_cast<std::size_t>(value)];
}
std::string_view enroll_agent_name(EnrollAgent value) { return kEnrollAgentNames[static_cast<std::size_t>(value)]; }
std::string_view review_decision_name(ReviewDecision value) {
  return kReviewDecisionNames[static_cast<std::size_t>(value)];
}

std::optional<OutputFormat> parse_output_format(std::string_view text) {
  return find_value<OutputFormat>(kOutputFormatNames, text);
}
std::optional<core::AgentKind> parse_agent_kind(std::string_view text) { return core::agent_kind_from_name(text); }
std::optional<EnrollAgent> parse_enroll_agent(std::string_view text) {
  return find_value<EnrollAgent>(kEnrollAgentNames, text);
}
std::optional<ReviewDecision> parse_review_decision(std::string_view text) {
  return find_value<ReviewDecision>(kReviewDecisionNames, text);
}

}  // namespace qm::commands
