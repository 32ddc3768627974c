#pragma once
// Reply bodies that must be text.
#include <optional>
#include <string>
#include <string_view>

namespace qm::commands {

// The media type of a Content-Type value: before any ";", without white
// space around it, in lower case ("Text/HTML; charset=utf-8" gives
// "text/html").
std::string media_type(std::string_view content_type);

// Whether a reply of this content type (nothing when the reply has none)
// may be the text of a spec file: no type, TOML, plain text, or bytes of no
// stated kind. An HTML page, JSON, XML or an image is refused.
bool holds_spec_file_text(const std::optional<std::string>& content_type);

// The body when it is valid UTF-8; otherwise the error "the reply is not
// valid UTF-8: invalid bytes at index {i}", naming the first bad byte.
std::string utf8_reply_text(std::string_view body);

}  // namespace qm::commands
