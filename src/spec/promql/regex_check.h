#pragma once
// What the parser needs to know of a label matcher's regular expression.
//
// The server matches a label value against the whole expression, anchored
// at both ends, with "." matching line feeds too, in RE2's syntax. A
// pattern of plain text (no byte of \.+*?()[]{}^$), or of plain texts joined
// by "|", is compared as text and never read as an expression, so any bytes
// are valid there. Other patterns are checked by RE2 itself, within these
// bounds and exceptions, as the server's engine decides them:
//   - a repeat count above 1000 is refused, however many digits it has
//     ("invalid repeat count: {99999999999}"; RE2 would read a count of
//     nine digits or more as text);
//   - once its repetitions are expanded, the pattern nests at most
//     kMaxRegexTreeHeight deep (regex_shape.h, "expression nests too
//     deeply"): a{0,500} is refused, as are 999 capture groups inside one
//     another, while groups that capture nothing may nest at any depth;
//   - \C (any byte) is refused ("invalid escape sequence: \C"): the server's
//     engine has no such escape;
//   - (?<name>...) is a named group, as (?P<name>...) is.
// Messages use the wording of the server's engine, "<what>: <the part>", as
// in "missing closing ): (" or "invalid repeat count: {2000}".
#include <optional>
#include <string>
#include <string_view>

namespace qm::spec::promql {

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
