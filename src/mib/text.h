#pragma once
// Character-level helpers of the MIB reader: UTF-8 decoding and the Unicode
// character classes that the tokenizer and the clause values use.
#include <cstddef>
#include <string>
#include <string_view>

namespace qm::mib::detail {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the character at `pos` and advances `pos` past it. An invalid or
// truncated sequence gives U+FFFD and advances past its maximal valid prefix
// (at least one byte), so every byte is consumed exactly once.
char32_t next_char_slow(std::string_view text, std::size_t& pos);
inline char32_t next_char(std::string_view text, std::size_t& pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) {
    ++pos;
    return byte;
  }
  return next_char_slow(text, pos);
}

// The text itself when it is valid UTF-8, else a copy with every invalid
// sequence replaced by U+FFFD. `storage` receives the copy when one is made.
std::string_view valid_utf8(std::string_view text, std::string& storage);

bool is_white_space_slow(char32_t ch);
bool is_alphanumeric_slow(char32_t ch);

// Unicode White_Space property.
inline bool is_white_space(char32_t ch) {
  if (ch < 0x80) return ch == ' ' || (ch >= 0x09 && ch <= 0x0D);
  return is_white_space_slow(ch);
}
// Unicode Alphabetic property, or a numeric general category (Nd, Nl, No).
inline bool is_alphanumeric(char32_t ch) {
  if (ch < 0x80) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
  }
  return is_alphanumeric_slow(ch);
}

// Splits at Unicode white space, drops empty pieces, joins with single spaces.
std::string collapse_white_space(std::string_view text);

}  // namespace qm::mib::detail
