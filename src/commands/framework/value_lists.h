#pragma once
// The closed lists of values that command-line arguments accept.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/agent_kind.h"

namespace qm::commands {

// The names of a list's values, in the order the parser tries and shows them.
using ValueList = std::span<const std::string_view>;

enum class OutputFormat { Table, Json };
enum class EnrollAgent { Telegraf, Vector, Helper };
enum class ReviewDecision { Approve, Reject, Comment };

inline constexpr std::array<std::string_view, 2> kOutputFormatNames = {"table", "json"};
inline constexpr std::array<std::string_view, 4> kAgentKindNames = {"telegraf", "elastic-agent", "quillmesh-agent",
                                                                    "vector"};
inline constexpr std::array<std::string_view, 3> kEnrollAgentNames = {"telegraf", "vector", "helper"};
inline constexpr std::array<std::string_view, 3> kReviewDecisionNames = {"approve", "reject", "comment"};

std::string_view output_format_name(OutputFormat value);
std::string_view enroll_agent_name(EnrollAgent value);
std::string_view review_decision_name(ReviewDecision value);

// The value whose name equals the text exactly (case-sensitive), or nothing.
std::optional<OutputFormat> parse_output_format(std::string_view text);
std::optional<core::AgentKind> parse_agent_kind(std::string_view text);
std::optional<EnrollAgent> parse_enroll_agent(std::string_view text);
std::optional<ReviewDecision> parse_review_decision(std::string_view text);

// A signed 64-bit integer in decimal with an optional "+" or "-": the
// reason it is not one ("invalid digit found in string", "cannot parse
// integer from empty string", "number too large to fit in target type",
// "number too small to fit in target type"), or nothing.
std::optional<std::string> int64_value_error(std::string_view text);
// The value of a text that int64_value_error accepts (0 for any other).
std::int64_t parse_int64_value(std::string_view text);

}  // namespace qm::commands
