#include "commands/journey/strict_base64.h"

#include <cstddef>
#include <cstdint>

#include <fmt/format.h>

#include "core/error.h"

namespace qm::commands {

namespace {

// The value of a character of the alphabet, or -1.
int symbol_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

core::Error bad_character(std::size_t offset) {
  return core::Error(fmt::format("invalid base64: unexpected character at offset {}", offset));
}

// The number of padding characters, after checking the text's shape: a
// length that is a multiple of 4, symbols of the alphabet up to the padding,
// at most two "=" at the end, and zero bits where no byte uses them.
std::size_t check_shape(std::string_view text) {
  if (text.size() % 4 != 0) {
    throw core::Error(fmt::format("invalid base64: length {} is not a multiple of 4", text.size()));
  }
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  const std::size_t symbols = text.size() - padding;
  for (std::size_t i = 0; i < symbols; ++i) {
    if (symbol_value(text[i]) < 0) throw bad_character(i);
  }
  if (padding > 0) {
    // The last symbol before the padding carries 4 (one "=") or 2 (two)
    // bits that no byte uses.
    const int last = symbol_value(text[symbols - 1]);
    const int unused_mask = padding == 1 ? 0x03 : 0x0f;
    if ((last & unused_mask) != 0) {
      throw core::Error(fmt::format("invalid base64: unused bits are not zero at offset {}", symbols - 1));
    }
  }
  return padding;
}

}  // namespace

std::string decode_base64_strict(std::string_view text) {
  const std::size_t padding = check_shape(text);
  // Four symbols give three bytes; a "=" counts as zero bits, and the bytes
  // it stands for are dropped at the end.
  std::string bytes(text.size() / 4 * 3, '\0');
  for (std::size_t in = 0, out = 0; in < text.size(); in += 4, out += 3) {
    std::uint32_t quantum = 0;
    for (std::size_t i = in; i < in + 4; ++i) {
      const int value = symbol_value(text[i]);
      quantum = quantum << 6 | std::uint32_t(value < 0 ? 0 : value);
    }
    bytes[out] = char(quantum >> 16);
    bytes[out + 1] = char(quantum >> 8 & 0xff);
    bytes[out + 2] = char(quantum & 0xff);
  }
  bytes.resize(bytes.size() - padding);
  return bytes;
}

}  // namespace qm::commands
