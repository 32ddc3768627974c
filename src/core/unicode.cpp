#include "core/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace qm::core {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  std::optional<char32_t> ch;  // nothing for an ill-formed sequence
  std::size_t length;          // bytes taken: the character or the maximal subpart
};

// Decodes one UTF-8 sequence at `pos` (which must be inside `text`). For an
// ill-formed sequence, `length` is its maximal subpart: the lead byte plus the
// continuation bytes that still fit a well-formed sequence (at least one).
Decoded decode_one(std::string_view text, std::size_t pos) {
  // Reads bytes as unsigned so the comparisons with 0x80 and above hold where char is signed.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1};

  std::size_t needed = 0;                 // continuation bytes after the lead
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the first continuation byte
  char32_t value = 0;
  // Leads C0 and C1 are left out because they could only start overlong two-byte forms; F5-FF and
  // stray continuation bytes fall to the last branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {std::nullopt, 1};
  }

  std::size_t length = 1;
  for (std::size_t i = 0; i < needed; ++i) {
    // A sequence cut off by the end of text reports the bytes it has: a lone C3 gives length 1,
    // and E2 82 at the end gives length 2.
    if (pos + length >= text.size()) return {std::nullopt, length};
    const unsigned char next = byte(pos + length);
    const unsigned char lo = i == 0 ? low : 0x80;
    const unsigned char hi = i == 0 ? high : 0xBF;
    // The offending byte is not taken and starts the next sequence. For E0 80, 80 is below A0, so
    // length is 1 and 80 is then met as a stray byte.
    if (next < lo || next > hi) return {std::nullopt, length};
    // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    value = (value << 6) | (next & 0x3F);
    ++length;
  }
  return {value, length};
}

// Start of the character that ends just before `end`, when the bytes there
// form one well-formed character; else nothing.
std::optional<std::size_t> last_char_start(std::string_view text, std::size_t end) {
  std::size_t start = end;
  // Steps back over continuation bytes, four bytes at most. The first other byte must decode as
  // one character that ends exactly at end.
  while (start > 0 && end - start < 4) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) {
      Decoded d = decode_one(text, start);
      if (d.ch && start + d.length == end) return start;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

constexpr std::array<std::pair<char32_t, char32_t>, 10> kWhiteSpace = {{
    {0x0009, 0x000D},
    {0x0020, 0x0020},
    {0x0085, 0x0085},
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x2028, 0x2029},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

}  // namespace

bool is_white_space(char32_t ch) {
  return std::any_of(kWhiteSpace.begin(), kWhiteSpace.end(),
                     [ch](const auto& range) { return ch >= range.first && ch <= range.second; });
}

std::string_view trim_end_white_space(std::string_view text) {
  std::size_t end = text.size();
  // Removes one white-space character at a time from the end. It stops at a character that is not
  // white space, or at bytes that do not form one character.
  while (end > 0) {
    std::optional<std::size_t> start = last_char_start(text, end);
    if (!start) break;
    std::size_t pos = *start;
    // last_char_start has already decoded these bytes as one character, so decode_utf8 yields a
    // value.
    if (!is_white_space(*decode_utf8(text, pos))) break;
    end = *start;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    Decoded d = decode_one(text, begin);
    // An ill-formed byte stops the forward trim just as a non-space does.
    if (!d.ch || !is_white_space(*d.ch)) break;
    begin += d.length;
  }
  return trim_end_white_space(text.substr(begin));
}

std::size_t char_count(std::string_view utf8) {
  // Counts bytes that are not continuation bytes, so C3 A9 counts 1. In ill-formed text each stray
  // lead byte counts 1 and each stray continuation byte counts 0.
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::size_t skip_ascii(std::string_view text, std::size_t pos) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  while (pos + 8 <= text.size()) {
    std::uint64_t block = 0;
    // memcpy reads eight bytes with no alignment need. Any byte with its top bit set stops the
    // block loop, and the byte loop then finds it.
    std::memcpy(&block, text.data() + pos, 8);
    if ((block & kHighBits) != 0) break;
    pos += 8;
  }
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
  return pos;
}

std::string utf8_lossy(std::string&& bytes) {
  // Valid input is returned by moving the string, so it is not copied.
  if (is_valid_utf8(bytes)) return std::move(bytes);
  return utf8_lossy(std::string_view(bytes));
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (const std::size_t ascii_end = skip_ascii(bytes, pos); ascii_end > pos) {
      out.append(bytes.substr(pos, ascii_end - pos));
      pos = ascii_end;
      continue;
    }
    Decoded d = decode_one(bytes, pos);
    if (d.ch) {
      out.append(bytes.substr(pos, d.length));
    } else {
      // One U+FFFD is written per maximal subpart: "a\xffb" becomes a, EF BF BD, b, and E2 82
      // followed by a letter gives one replacement, not two.
      append_utf8(out, kReplacement);
    }
    pos += d.length;
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while ((pos = skip_ascii(bytes, pos)) < bytes.size()) {
    Decoded d = decode_one(bytes, pos);
    if (!d.ch) return false;
    pos += d.length;
  }
  return true;
}

std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  Decoded d = decode_one(text, pos);
  // Unlike utf8_lossy, this moves pos by one byte only on an ill-formed sequence, so E2 82 gives
  // two failed calls; at or past the end, pos does not move.
  pos += d.ch ? d.length : 1;
  return d.ch;
}

void append_utf8(std::string& out, char32_t ch) {
  // Surrogates and values above U+10FFFF become U+FFFD, so the bytes written are always
  // well-formed UTF-8.
  if ((ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) ch = kReplacement;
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

bool is_printable(char32_t ch) {
  // Space is the one separator that counts as printable; other spaces and the line and paragraph
  // separators do not. Values above U+10FFFF are refused before ICU sees them.
  if (ch == 0x20) return true;
  if (ch > 0x10FFFF) return false;
  switch (u_charType(static_cast<UChar32>(ch))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR: return false;
    default: return true;
  }
}

bool is_combining_mark(char32_t ch) {
  if (ch > 0x10FFFF) return false;
  return (U_GET_GC_MASK(static_cast<UChar32>(ch)) & U_GC_M_MASK) != 0;
}

bool is_alphabetic(char32_t ch) {
  if (ch > 0x10FFFF) return false;
  return u_hasBinaryProperty(static_cast<UChar32>(ch), UCHAR_ALPHABETIC) != 0;
}

bool is_numeric(char32_t ch) {
  if (ch > 0x10FFFF) return false;
  return (U_GET_GC_MASK(static_cast<UChar32>(ch)) & U_GC_N_MASK) != 0;
}

std::string to_lower_case(std::string_view text) {
  // ICU maps whole UTF-16 strings, so that context-dependent mappings (the
  // final sigma) see their neighbours. Its lengths are 32-bit: a text longer
  // than a chunk is mapped in chunks cut before a character's first byte.
  constexpr std::size_t kChunk = std::size_t{1} << 30;
  std::string out;
  while (!text.empty()) {
    std::size_t take = std::min(text.size(), kChunk);
    // Backs off while the cut would land on a continuation byte, so no character is split between
    // chunks.
    while (take < text.size() && take > 0 && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80) {
      --take;
    }
    // If every byte back to the start was a continuation byte, the cut falls at the chunk size
    // anyway.
    if (take == 0) take = std::min(text.size(), kChunk);
    icu::UnicodeString wide =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(take)));
    wide.toLower(icu::Locale::getRoot());
    wide.toUTF8String(out);
    text.remove_prefix(take);
  }
  return out;
}

bool needs_unicode_escape(char32_t ch) {
  switch (ch) {
    case U'\0':
    case U'\t':
    case U'\r':
    case U'\n': return false;
    default: return !is_printable(ch) || is_combining_mark(ch);
  }
}

namespace {

void append_unicode_escape(std::string& out, char32_t ch) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u{";
  bool started = false;
  for (int shift = 28; shift >= 0; shift -= 4) {
    unsigned digit = (static_cast<std::uint32_t>(ch) >> shift) & 0xF;
    if (digit != 0 || started || shift == 0) {
      out.push_back(kHex[digit]);
      started = true;
    }
  }
  out.push_back('}');
}

// Appends the character: a short escape, a backslash, \u{hex} when
// `escape` says so, or the character itself.
void append_char(std::string& out, char32_t ch, bool escape_single_quote, bool escape_double_quote,
                 bool (*escape)(char32_t)) {
  switch (ch) {
    case U'\0': out += "\\0"; return;
    case U'\t': out += "\\t"; return;
    case U'\r': out += "\\r"; return;
    case U'\n': out += "\\n"; return;
    case U'\\': out += "\\\\"; return;
    default: break;
  }
  // quoted_char escapes only the single quote, and the double-quoted forms escape only the double
  // quote; append_escaped_char leaves the choice to its caller.
  if ((ch == U'\'' && escape_single_quote) || (ch == U'"' && escape_double_quote)) {
    out.push_back('\\');
    out.push_back(static_cast<char>(ch));
    return;
  }
  if (escape(ch)) {
    append_unicode_escape(out, ch);
    return;
  }
  append_utf8(out, ch);
}

void append_quoted_text(std::string& out, std::string_view text, bool (*escape)(char32_t)) {
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    Decoded d = decode_one(text, pos);
    append_char(out, d.ch.value_or(kReplacement), false, true, escape);
    pos += d.length;
  }
  out.push_back('"');
}

// The predicate of quoted_form_keeping_marks: combining marks stay raw, and every other
// non-printable character is escaped.
bool is_not_printable(char32_t ch) { return !is_printable(ch); }

}  // namespace

void append_escaped_char(std::string& out, char32_t ch, bool escape_single_quote, bool escape_double_quote) {
  append_char(out, ch, escape_single_quote, escape_double_quote, needs_unicode_escape);
}

std::string quoted_form(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_quoted_form(out, text);
  return out;
}

void append_quoted_form(std::string& out, std::string_view text) {
  append_quoted_text(out, text, needs_unicode_escape);
}

std::string quoted_form_keeping_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_quoted_text(out, text, is_not_printable);
  return out;
}

std::string quoted_char(char32_t ch) {
  std::string out = "'";
  append_escaped_char(out, ch, true, false);
  out.push_back('\'');
  return out;
}

}  // namespace qm::core
