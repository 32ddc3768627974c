#include "commands/workcopy/reply_text.h"

#include <fmt/format.h>

#include "core/error.h"
#include "core/unicode.h"

namespace qm::commands {

std::string utf8_reply_text(std::string_view body) {
  for (std::size_t pos = 0; pos < body.size();) {
    const std::size_t start = pos;
    if (!core::decode_utf8(body, pos)) {
      throw core::Error(fmt::format("the reply is not valid UTF-8: invalid bytes at index {}", start));
    }
  }
  return std::string(body);
}

}  // namespace qm::commands
