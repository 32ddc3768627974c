/*
 * Names are looked up by using the enum value as an index into its name array. Parsing is a
 * linear, exact search over the same array, except for agent kinds, which are left to core. The
 * int64 helpers apply the same sign and digit rules as value_checks: one returns the reason for
 * refusing a text, and the other returns its value.
 */
#include "commands/framework/value_lists.h"

#include <charconv>

namespace qm::commands {

namespace {

// Index i is cast to Enum, so each name array must list names in the enum's declaration order; the
// first equal name wins.
template <typename Enum, std::size_t N>
std::optional<Enum> find_value(const std::array<std::string_view, N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view output_format_name(OutputFormat value) { return kOutputFormatNames[static_cast<std::size_t>(value)]; }
std::string_view enroll_agent_name(EnrollAgent value) { return kEnrollAgentNames[static_cast<std::size_t>(value)]; }
std::string_view review_decision_name(ReviewDecision value) {
  return kReviewDecisionNames[static_cast<std::size_t>(value)];
}

std::optional<OutputFormat> parse_output_format(std::string_view text) {
  return find_value<OutputFormat>(kOutputFormatNames, text);
}
// Agent kinds are parsed by core::agent_kind_from_name, not by a search of kAgentKindNames.
std::optional<core::AgentKind> parse_agent_kind(std::string_view text) { return core::agent_kind_from_name(text); }
std::optional<EnrollAgent> parse_enroll_agent(std::string_view text) {
  return find_value<EnrollAgent>(kEnrollAgentNames, text);
}
std::optional<ReviewDecision> parse_review_decision(std::string_view text) {
  return find_value<ReviewDecision>(kReviewDecisionNames, text);
}

std::optional<std::string> int64_value_error(std::string_view text) {
  if (text.empty()) return "cannot parse integer from empty string";
  const bool negative = text.front() == '-';
  // At most one sign is removed; "+-1" leaves "-1", which fails the digit loop.
  std::string_view digits = text.front() == '+' || negative ? text.substr(1) : text;
  if (digits.empty()) return "invalid digit found in string";
  for (char c : digits) {
    if (c < '0' || c > '9') return "invalid digit found in string";
  }
  std::int64_t value = 0;
  // The text is rebuilt with only a "-", since from_chars reads a minus sign but not a plus.
  std::string signed_digits = (negative ? "-" : "") + std::string(digits);
  auto [end, error] = std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), value);
  // With the digits already checked, range is the only error from_chars can still report here.
  if (error == std::errc::result_out_of_range) {
    return negative ? "number too small to fit in target type" : "number too large to fit in target type";
  }
  return std::nullopt;
}

std::int64_t parse_int64_value(std::string_view text) {
  // Rejected text returns 0, which is also why text.front() below is never read on an empty text.
  if (int64_value_error(text)) return 0;
  const bool negative = text.front() == '-';
  // substr of a bool skips exactly one character when there is a sign: "+7" becomes "7", and "-3"
  // becomes "3" before the "-" is put back.
  std::string signed_digits = (negative ? "-" : "") + std::string(text.substr(text.front() == '+' || negative));
  std::int64_t value = 0;
  // The result code is not read, because the text passed int64_value_error above.
  std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), value);
  return value;
}

}  // namespace qm::commands
