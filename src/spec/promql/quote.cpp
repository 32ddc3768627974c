/*
 * Escapes texts and single characters in the manner of Go's %q and %#U, for the parser's messages.
 * Each public function decodes UTF-8 with core::decode_utf8, which advances the position it is
 * given, and passes each character or undecodable byte to append_escaped, which picks one escaped
 * form for the chosen quote.
 */
#include "spec/promql/quote.h"

#include <fmt/format.h>

#include "core/unicode.h"

namespace qm::spec::promql {

namespace {

// Appends one character (or a lone byte, when `valid` is false) escaped for
// a quote of kind `quote` ('"' or '\'').
void append_escaped(std::string& out, char32_t ch, bool valid, char quote) {
  // A byte that is not UTF-8 has no character to show, so it always becomes two hex digits, e.g.
  // 0xff as \xff.
  if (!valid) {
    out += fmt::format("\\x{:02x}", static_cast<unsigned>(ch));
    return;
  }
  switch (ch) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    case '\\': out += "\\\\"; return;
    default: break;
  }
  // Only the delimiting quote gets a backslash; the other kind stands bare.
  if (ch == static_cast<char32_t>(quote)) {
    out += '\\';
    out += quote;
  } else if (ch < 0x80 && (ch < 0x20 || ch == 0x7f)) {
    // ASCII control characters without a named escape, and DEL, become \xNN, e.g. 0x01 as \x01.
    out += fmt::format("\\x{:02x}", static_cast<unsigned>(ch));
  } else if (ch >= 0x80 && !core::is_printable(ch)) {
    out += ch > 0xffff ? fmt::format("\\U{:08x}", static_cast<unsigned>(ch))
                       : fmt::format("\\u{:04x}", static_cast<unsigned>(ch));
  } else {
    core::append_utf8(out, ch);
  }
}

}  // namespace

std::string go_quote(std::string_view text) {
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    if (auto ch = core::decode_utf8(text, pos)) {
      append_escaped(out, *ch, true, '"');
    } else {
      // `start` keeps the failed byte's index because the decode has already moved `pos`.
      append_escaped(out, static_cast<unsigned char>(text[start]), false, '"');
    }
  }
  out += '"';
  return out;
}

std::string go_quote_truncated(std::string_view text, std::size_t max_chars) {
  std::size_t pos = 0;
  for (std::size_t count = 0; pos < text.size() && count < max_chars; ++count) {
    (void)core::decode_utf8(text, pos);  // steps over one character, or one invalid byte
  }
  // With no more than max_chars characters, the whole text is quoted without "...".
  if (pos >= text.size()) return go_quote(text);
  return go_quote(text.substr(0, pos)) + "...";
}

std::string quote_char_at(std::string_view text, std::size_t pos) {
  std::string out = "'";
  std::size_t next = pos;
  if (auto ch = core::decode_utf8(text, next)) {
    append_escaped(out, *ch, true, '\'');
  } else {
    // `next` is a scratch copy, so a failed decode still names the byte at `pos`.
    append_escaped(out, static_cast<unsigned char>(text[pos]), false, '\'');
  }
  out += '\'';
  return out;
}

std::string unicode_name(char32_t ch) {
  std::string out = fmt::format("U+{:04X}", static_cast<unsigned>(ch));
  // For ASCII, only 0x20 to 0x7e count as printable, so U+0007 gets no quoted form.
  const bool printable = ch < 0x80 ? (ch >= 0x20 && ch < 0x7f) : core::is_printable(ch);
  if (printable) {
    out += " '";
    core::append_utf8(out, ch);
    out += '\'';
  }
  return out;
}

}  // namespace qm::spec::promql
