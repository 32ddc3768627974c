#include "commands/output/terminal_text.h"

#include <fmt/format.h>

#include "core/unicode.h"

namespace qm::commands {

namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool printable_ascii(std::string_view text) {
  for (unsigned char byte : text) {
    if (byte < 0x20 || byte >= 0x7F) return false;
  }
  return true;
}

enum class Keep { Tabs, LineFeeds, LineEnds };

std::string escaped(std::string_view text, Keep keep) {
  // Most text holds nothing to escape: hand it back unchanged.
  if (printable_ascii(text)) return std::string(text);

  std::string out;
  out.reserve(text.size() + 8);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    std::optional<char32_t> c = core::decode_utf8(text, pos);
    if (!c) {
      // Not UTF-8: each byte of the bad sequence on its own.
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[start]));
      pos = start + 1;
      continue;
    }
    // A carriage return right before a line feed only ends a line (CR LF
    // line ends); alone it could overwrite the line shown.
    const bool kept = *c == '\t' || (keep != Keep::Tabs && *c == '\n') ||
                      (keep == Keep::LineEnds && *c == '\r' && pos < text.size() && text[pos] == '\n');
    if (is_control(*c) && !kept) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned>(*c));
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

}  // namespace

std::string one_line_text(std::string_view text) { return escaped(text, Keep::Tabs); }

bool is_plain_one_line(std::string_view text) { return printable_ascii(text); }

std::string block_text(std::string_view text) { return escaped(text, Keep::LineFeeds); }

std::string file_text(std::string_view text) { return escaped(text, Keep::LineEnds); }

std::string terminal_json_text(std::string_view json) {
  if (printable_ascii(json)) return std::string(json);
  std::string out;
  out.reserve(json.size() + 8);
  std::size_t pos = 0;
  while (pos < json.size()) {
    const std::size_t start = pos;
    std::optional<char32_t> c = core::decode_utf8(json, pos);
    if (!c) {
      out += "\\ufffd";
      pos = start + 1;
    } else if (*c >= 0x7F && *c <= 0x9F) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(*c));
    } else {
      out.append(json.substr(start, pos - start));
    }
  }
  return out;
}

}  // namespace qm::commands
