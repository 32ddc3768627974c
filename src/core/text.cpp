/*
 * Byte-wise helpers for text: ASCII digit checks, lower-casing and case-blind equality, trimming a
 * trailing byte, joining parts with a separator, and percent-encoding a single byte.
 */
#include "core/text.h"

#include <algorithm>

namespace qm::core {

bool all_ascii_digits(std::string_view text) {
  // Empty text is false, even though all_of would be true for it.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_digit(c); });
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Texts of different lengths are never equal, and the length check also keeps std::equal within
  // b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::string_view trim_trailing(std::string_view text, char c) {
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

namespace {

template <typename Part>
std::string join_parts(const std::vector<Part>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The separator goes only between parts. No parts gives "", and one part is returned without
    // any separator.
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  return join_parts(parts, separator);
}

std::string join(const std::vector<std::string_view>& parts, std::string_view separator) {
  return join_parts(parts, separator);
}

void append_percent_encoded(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  // The high four bits give the first digit and the low four the second. Example: 0x2F gives
  // indexes 2 and 15, which is "%2F".
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

}  // namespace qm::core
