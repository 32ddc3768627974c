#pragma once
// Unicode helpers on UTF-8 text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qm::core {

// Removes the Unicode White_Space characters at both ends.
std::string_view trim_white_space(std::string_view text);
bool is_white_space(char32_t ch);

// Number of Unicode scalar values (bytes that are not continuation bytes).
std::size_t char_count(std::string_view utf8);

// Decodes bytes as UTF-8, replacing each invalid sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Decodes the character at `pos`; advances `pos`. Gives nothing (and
// advances by one byte) on an invalid sequence.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t ch);

// Character properties for the quoted forms of messages (ICU).
bool is_printable(char32_t ch);       // false for controls, format, unassigned, separators other than space…
bool is_combining_mark(char32_t ch);  // general categories Mn, Mc, Me
bool is_grapheme_extend(char32_t ch); // Grapheme_Extend property

}  // namespace qm::core
