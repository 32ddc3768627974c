#pragma once
// What the parser needs to know of a label matcher's regular expression
// (RE2 syntax, matched against the whole label value).
#include <optional>
#include <string>
#include <string_view>

namespace qm::spec::promql {

struct RegexCheck {
  // Why the expression is not well formed, or nothing. Only the structure
  // is checked: groups and their closing parentheses, group flags, character
  // classes, repetition operators and their counts, a trailing backslash.
  std::optional<std::string> error;
  // Whether the expression matches the empty text as a whole.
  bool matches_empty = false;
};

RegexCheck check_regex(std::string_view pattern);

}  // namespace qm::spec::promql
