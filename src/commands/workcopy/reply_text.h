#pragma once
// Reply bodies that must be text.
#include <string>
#include <string_view>

namespace qm::commands {

// The body when it is valid UTF-8; otherwise the error "the reply is not
// valid UTF-8: invalid bytes at index {i}", naming the first bad byte.
std::string utf8_reply_text(std::string_view body);

}  // namespace qm::commands
