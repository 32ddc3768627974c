#include "spec/quoted.h"

#include <fmt/format.h>

#include "core/unicode.h"

namespace qm::spec {
namespace {

void append_escaped(std::string& out, std::string_view text, bool escape_marks) {
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    std::optional<char32_t> decoded = core::decode_utf8(text, pos);
    // A failed decode becomes U+FFFD, which then passes the same printable test as any other
    // character.
    char32_t ch = decoded.value_or(U'\uFFFD');
    switch (ch) {
      case U'"': out += "\\\""; continue;
      case U'\\': out += "\\\\"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\0': out += "\\0"; continue;
      default: break;
    }
    bool printable = ch >= 0x20 && ch != 0x7f && (ch < 0x80 || core::is_printable(ch));
    if (!printable || (escape_marks && ch >= 0x80 && core::is_combining_mark(ch))) {
      fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(ch));
    } else if (decoded) {
      // A character that decoded is copied as its own bytes, from start to pos.
      out.append(text.substr(start, pos - start));
    } else {
      core::append_utf8(out, ch);
    }
  }
  out.push_back('"');
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) { append_escaped(out, text, true); }

std::string quote_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_escaped(out, text, true);
  return out;
}

std::string quote_string_value(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  // false keeps combining marks as text, unlike quote_text and append_quoted.
  append_escaped(out, text, false);
  return out;
}

}  // namespace qm::spec
