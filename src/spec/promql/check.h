#pragma once
// The PromQL syntax check of rendered alert rules.
#include <optional>
#include <string>
#include <string_view>

namespace qm::spec::promql {

// Nothing when the text parses as one PromQL expression, else the parser's
// message ("1:14: parse error: unclosed left parenthesis").
std::optional<std::string> check_promql(std::string_view text);

// What check_promql gives for every text longer than kMaxExpressionBytes.
std::string too_long_message();

}  // namespace qm::spec::promql
