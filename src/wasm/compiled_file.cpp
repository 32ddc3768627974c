/*
 * Wraps a runtime's serialised compiled code in a 24-byte header and checks that header on the way
 * back. compiled_file writes the mark, then the code's length and its XXH3 hash, both
 * little-endian, and then the code itself. checked_code accepts a file only when the mark, the
 * length and the hash all agree with the bytes after the header. The view it returns points into
 * the caller's buffer, so that buffer must outlive the view.
 */
#include "wasm/compiled_file.h"

#include <cstddef>

// xxHash as Debian ships it, header-only: its functions are compiled here.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace qm::wasm {

namespace {

constexpr std::string_view kMark = "QMCWASM1";
constexpr std::size_t kLengthAt = kMark.size();
constexpr std::size_t kChecksumAt = kLengthAt + 8;
// The mark takes bytes 0 to 7, the length 8 to 15 and the checksum 16 to 23, so the code starts at
// byte 24.
constexpr std::size_t kHeaderBytes = kChecksumAt + 8;

std::uint64_t little_endian(const char* bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  return value;
}

void append_little_endian(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint64_t code_checksum(std::string_view code) { return XXH3_64bits(code.data(), code.size()); }

}  // namespace

std::string compiled_file(std::string_view code) {
  std::string file;
  file.reserve(kHeaderBytes + code.size());
  file.append(kMark);
  append_little_endian(file, code.size());
  append_little_endian(file, code_checksum(code));
  file.append(code);
  return file;
}

std::optional<std::string_view> checked_code(std::string_view file) {
  if (file.size() < kHeaderBytes || !file.starts_with(kMark)) return std::nullopt;
  const std::string_view code = file.substr(kHeaderBytes);
  // The length is compared first, so a file that was cut short or grew is refused before the code
  // is hashed.
  if (little_endian(file.data() + kLengthAt) != code.size() ||
      little_endian(file.data() + kChecksumAt) != code_checksum(code)) {
    return std::nullopt;
  }
  return code;
}

}  // namespace qm::wasm
