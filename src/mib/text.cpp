/*
 * Decodes UTF-8 one character at a time, turning each malformed sequence into U+FFFD. On top of
 * that it repairs invalid text and collapses runs of white space into single spaces. Valid text
 * comes back as a view of the input, while invalid text is rewritten into storage the caller owns,
 * so the returned view may point into either. ICU supplies the Unicode properties of non-ASCII
 * characters.
 */
#include "mib/text.h"

#include <unicode/uchar.h>

#include "core/unicode.h"

namespace qm::mib::detail {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

char32_t next_char_slow(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 0;
  char32_t value = 0;
  // Bounds of the second byte exclude overlong forms and surrogates.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // Leads C0 and C1 would only give overlong two-byte forms, so two-byte leads start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    // After E0 the second byte must be A0..BF, which rules out overlong three-byte forms; after ED
    // it must be 80..9F, which rules out the surrogates D800..DFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    // After F0, the range 90..BF rules out overlong forms; after F4, the range 80..8F keeps the
    // value at or below U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // A stray continuation byte, or a lead above F4, uses up one byte.
    ++pos;
    return kReplacementChar;
  }
  std::size_t next = pos + 1;
  for (std::size_t i = 1; i < length; ++i, ++next) {
    if (next >= text.size()) {
      pos = next;
      return kReplacementChar;
    }
    const auto byte = static_cast<unsigned char>(text[next]);
    const bool in_range = i == 1 ? (byte >= low && byte <= high) : is_continuation(byte);
    if (!in_range) {
      // pos stops at the offending byte, so that byte is decoded afresh next time: E2 41 gives
      // U+FFFD and then 'A'.
      pos = next;
      return kReplacementChar;
    }
    value = (value << 6) | (byte & 0x3F);
  }
  pos = next;
  return value;
}

std::string_view valid_utf8(std::string_view text, std::string& storage) {
  std::size_t pos = 0;
  while ((pos = core::skip_ascii(text, pos)) < text.size()) {
    const std::size_t start = pos;
    const char32_t ch = next_char(text, pos);
    if (ch != kReplacementChar) continue;
    // A literal U+FFFD is three bytes long; anything else was invalid.
    if (pos - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD") continue;
    // The valid prefix is copied as it is. The rest is then decoded again, and each invalid
    // sequence becomes one U+FFFD.
    storage.assign(text.substr(0, start));
    storage += "\xEF\xBF\xBD";
    while (pos < text.size()) {
      const std::size_t from = pos;
      const char32_t c = next_char(text, pos);
      if (c == kReplacementChar)
        storage += "\xEF\xBF\xBD";
      else
        storage.append(text.substr(from, pos - from));
    }
    return storage;
  }
  return text;
}

bool is_white_space_slow(char32_t ch) { return u_hasBinaryProperty(static_cast<UChar32>(ch), UCHAR_WHITE_SPACE); }

bool is_alphanumeric_slow(char32_t ch) {
  const auto c = static_cast<UChar32>(ch);
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // ASCII text, as descriptions nearly always are, byte by byte.
  if (core::skip_ascii(text, 0) == text.size()) {
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && blank(text[i])) ++i;
      const std::size_t start = i;
      while (i < text.size() && !blank(text[i])) ++i;
      // i equals start only after trailing blanks, which ends the loop.
      if (i == start) break;
      if (!out.empty()) out += ' ';
      out.append(text.data() + start, i - start);
    }
    return out;
  }
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Skip white space, then take the run of other characters as one piece.
    std::size_t start = pos;
    while (pos < text.size()) {
      start = pos;
      if (!is_white_space(next_char(text, pos))) break;
      start = pos;
    }
    if (start >= text.size()) break;
    std::size_t end = pos;
    while (end < text.size()) {
      std::size_t next = end;
      if (is_white_space(next_char(text, next))) break;
      end = next;
    }
    if (!out.empty()) out += ' ';
    out.append(text.substr(start, end - start));
    pos = end;
  }
  return out;
}

}  // namespace qm::mib::detail
