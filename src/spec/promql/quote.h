#pragma once
// How the parser's messages show texts and characters: in the manner of
// Go's %q and %#U verbs, which PromQL users know from other tools.
#include <cstddef>
#include <string>
#include <string_view>

namespace qm::spec::promql {

// The text in double quotes; '"' and '\' get a backslash, control and other
// non-printable characters are escaped (\n, \t, \x01, \u200b), bytes that are
// not UTF-8 are written \xff. Printable characters stand as they are.
std::string go_quote(std::string_view text);

// As `go_quote`, but of at most the first `max_chars` characters, followed by
// "..." when the text was longer.
std::string go_quote_truncated(std::string_view text, std::size_t max_chars);

// The character at byte `pos` of `text` in single quotes: 'a', '\'', '\n',
// '\xff' for a byte that does not begin a UTF-8 character.
std::string quote_char_at(std::string_view text, std::size_t pos);

// "U+007A 'z'", or "U+0007" for a character that is not printable.
std::string unicode_name(char32_t ch);

// A text in PromQL's double-quoted form that reads back as the same bytes:
// the escapes of `go_quote`, with bytes that are not UTF-8 as \xNN.
inline std::string promql_string(std::string_view text) { return go_quote(text); }

}  // namespace qm::spec::promql
