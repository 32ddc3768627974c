#pragma once
// What the parser needs to know of a label matcher's regular expression.
//
// The server matches a label value against the whole expression, anchored
// at both ends, with "." matching line feeds too, in RE2's syntax. Patterns
// are checked by RE2 itself, within these bounds and exceptions:
//   - groups nest at most kMaxRegexGroupDepth deep ("expression nests too
//     deeply"), checked before RE2 sees the text;
//   - \C (any byte) is refused ("invalid escape sequence: \C"): the server's
//     engine has no such escape;
//   - (?<name>...) is a named group, as (?P<name>...) is.
// Messages use the wording of the server's engine, "<what>: <the part>", as
// in "missing closing ): (" or "invalid repeat count: {2000}".
#include <optional>
#include <string>
#include <string_view>

namespace qm::spec::promql {

inline constexpr int kMaxRegexGroupDepth = 1000;

struct RegexCheck {
  // Why the expression is not valid, or nothing.
  std::optional<std::string> error;
  // Whether the expression matches the empty text as a whole.
  bool matches_empty = false;
};

// Checks one pattern. Results are remembered for the process (up to a
// bound), so that each distinct pattern is compiled once however often it
// is seen; the calls are safe from several threads.
RegexCheck check_regex(std::string_view pattern);

}  // namespace qm::spec::promql
