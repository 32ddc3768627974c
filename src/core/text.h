#pragma once
// Small helpers on text read as bytes: ASCII character classes and case,
// trimming, joining and percent-encoding. (Unicode-aware helpers live in
// unicode.h.)
#include <string>
#include <string_view>
#include <vector>

namespace qm::core {

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_alpha(char c) { return is_ascii_lower(c) || is_ascii_upper(c); }
// The bytes of lower-case names and slugs besides their separators.
constexpr bool is_ascii_lower_or_digit(char c) { return is_ascii_lower(c) || is_ascii_digit(c); }
// Letters, digits and "_": the bytes of an identifier.
constexpr bool is_ascii_word_byte(char c) { return is_ascii_alpha(c) || is_ascii_digit(c) || c == '_'; }
constexpr bool is_ascii_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The value of a hexadecimal digit, -1 for any other byte.
constexpr int hex_digit_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Whether the text is one or more of "0"-"9".
bool all_ascii_digits(std::string_view text);

// "A"-"Z" become "a"-"z"; every other byte stays.
constexpr char ascii_lower(char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lower(std::string_view text);
// Equal once both are lower-cased as ascii_lower does it.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// The text without every `c` at its end: trim_trailing("a//", '/') is "a".
std::string_view trim_trailing(std::string_view text, char c);

// The parts with `separator` between each two.
std::string join(const std::vector<std::string>& parts, std::string_view separator);
std::string join(const std::vector<std::string_view>& parts, std::string_view separator);

// "%" and the byte's two hexadecimal digits in upper case ("%2F").
void append_percent_encoded(std::string& out, unsigned char byte);

}  // namespace qm::core
