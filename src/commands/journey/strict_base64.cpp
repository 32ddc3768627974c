#include "commands/journey/strict_base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>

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

// The number of padding characters, after checking the text's shape:
// OpenSSL's decoder skips white space at both ends, decodes "=" anywhere as
// zero bits and ignores the unused bits, so everything it would let through
// is refused here first.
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
  std::string bytes(text.size() / 4 * 3, '\0');
  // EVP_DecodeBlock counts in int: decode in blocks well below its range.
  constexpr std::size_t kBlock = std::size_t{1} << 20;  // a multiple of 4
  std::size_t written = 0;
  for (std::size_t start = 0; start < text.size(); start += kBlock) {
    const std::size_t length = std::min(kBlock, text.size() - start);
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data() + written),
                                  reinterpret_cast<const unsigned char*>(text.data() + start), int(length));
    if (n < 0) throw bad_character(start);
    written += std::size_t(n);
  }
  // Every quantum decodes to three bytes, the padded last one too.
  bytes.resize(written - padding);
  return bytes;
}

}  // namespace qm::commands
