#include "core/utf8_text.h"

#include <unicode/uchar.h>

#include <array>
#include <charconv>

namespace qm::core {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the well-formed sequence at `pos`, or 0 with `bad` set to the
// number of bytes that form one ill-formed part.
std::size_t sequence_length(std::string_view s, std::size_t pos, std::size_t& bad, char32_t& ch) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ch = lead;
    return 1;
  }
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The second byte's narrowed range rules out overlong forms (after E0 and F0), surrogates
    // (after ED) and values above U+10FFFF (after F4); later bytes keep 80..BF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // A continuation byte 80..BF, C0, C1 or F5..FF cannot start a sequence, so it alone is one
    // ill-formed part.
    bad = 1;
    return 0;
  }
  // 0x7F >> length keeps just the lead's payload bits: for length 3 the mask is 0x0F, so lead E2
  // contributes 2.
  char32_t value = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if (pos + k >= s.size()) {
      // Truncated input: the k bytes read so far form one part, so E2 82 at the end gives bad = 2.
      bad = k;
      return 0;
    }
    unsigned char next = byte(pos + k);
    unsigned char min = k == 1 ? low : 0x80;
    unsigned char max = k == 1 ? high : 0xBF;
    if (next < min || next > max) {
      // The offending byte is left out of the part, so the caller reads it again as a possible
      // lead byte.
      bad = k;
      return 0;
    }
    value = (value << 6) | (next & 0x3F);
  }
  ch = value;
  return length;
}

bool prints_alone(char32_t ch) {
  // Only 0x20..0x7E print among ASCII bytes, so the plain space prints while other space
  // separators are escaped.
  if (ch < 0x80) return ch >= 0x20 && ch < 0x7F;
  auto c = static_cast<UChar32>(ch);
  if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) return false;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

}  // namespace

void append_utf8_char(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

bool is_valid_utf8_text(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    std::size_t bad = 0;
    char32_t ch = 0;
    std::size_t length = sequence_length(bytes, pos, bad, ch);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string lossy_utf8_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t bad = 0;
    char32_t ch = 0;
    std::size_t length = sequence_length(bytes, pos, bad, ch);
    if (length == 0) {
      append_utf8_char(out, kReplacement);
      // bad is at least 1, so the loop always advances.
      pos += bad;
    } else {
      // Well-formed sequences are copied as their original bytes.
      out.append(bytes.substr(pos, length));
      pos += length;
    }
  }
  return out;
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t bad = 0;
    char32_t ch = 0;
    std::size_t length = sequence_length(text, pos, bad, ch);
    if (length == 0) {
      // An ill-formed part goes through the same switch as a decoded U+FFFD.
      ch = kReplacement;
      length = bad;
    }
    switch (ch) {
      case '\0': out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        if (prints_alone(ch)) {
          append_utf8_char(out, ch);
        } else {
          std::array<char, 12> hex{};
          auto result = std::to_chars(hex.data(), hex.data() + hex.size(),
                                      static_cast<std::uint32_t>(ch), 16);
          out += "\\u{";
          out.append(hex.data(), result.ptr);
          out += "}";
        }
    }
    pos += length;
  }
  out += "\"";
  return out;
}

}  // namespace qm::core
