/*
 * Checks server reply bodies that are meant to be the text of a spec file. `media_type` takes the
 * type part of a Content-Type value, trimmed and in lower case. `holds_spec_file_text` accepts a
 * missing header or any type in a fixed list. `utf8_reply_text` returns the body only when all of
 * it decodes as UTF-8.
 */
#include "commands/workcopy/reply_text.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/error.h"
#include "core/text.h"
#include "core/unicode.h"

namespace qm::commands {

std::string media_type(std::string_view content_type) {
  // With no ";", `find` returns npos and `substr` keeps the whole value.
  std::string_view type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  return core::ascii_lower(type);
}

bool holds_spec_file_text(const std::optional<std::string>& content_type) {
  if (!content_type) return true;
  // The "" entry accepts a header that is empty, or that holds only parameters such as ";
  // charset=utf-8".
  static constexpr std::array<std::string_view, 7> kTextTypes = {
      "",           "application/toml",        "application/x-toml", "text/toml", "text/x-toml",
      "text/plain", "application/octet-stream"};
  const std::string type = media_type(*content_type);
  return std::find(kTextTypes.begin(), kTextTypes.end(), type) != kTextTypes.end();
}

std::string utf8_reply_text(std::string_view body) {
  for (std::size_t pos = 0; pos < body.size();) {
    const std::size_t start = pos;
    // `decode_utf8` moves `pos` past each character. `start` keeps the offset from before that
    // step, so the error names where the bad sequence begins: for "a\xff" that is index 1.
    if (!core::decode_utf8(body, pos)) {
      throw core::Error(fmt::format("the reply is not valid UTF-8: invalid bytes at index {}", start));
    }
  }
  return std::string(body);
}

}  // namespace qm::commands
