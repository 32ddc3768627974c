/*
 * Refuses modules the sandbox will not compile, judged by total size and by largest function body.
 * largest_function_body reads past the eight-byte preamble and walks each section as an id byte, a
 * LEB128 size and that many content bytes. It hands each code section to largest_in_code, which
 * reads the body count and then each body's size. Reader keeps the unread bytes as a shrinking
 * view, and each read reports failure as an empty optional instead of throwing. A malformed module
 * therefore ends the scan with the largest size found so far.
 */
#include "wasm/compile_limits.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "wasm/sandbox_error.h"

namespace qm::wasm {

namespace {

constexpr std::string_view kPreamble("\0asm\x01\0\0\0", 8);
constexpr std::uint8_t kCodeSection = 10;

// Reads the module's bytes front to back.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool at_end() const { return bytes_.empty(); }

  std::optional<std::uint8_t> byte() {
    if (bytes_.empty()) return std::nullopt;
    const auto value = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return value;
  }

  // An unsigned LEB128 number of at most 32 bits in at most 5 bytes.
  std::optional<std::uint32_t> u32() {
    std::uint32_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      const std::optional<std::uint8_t> next = byte();
      if (!next) return std::nullopt;
      // The fifth byte carries bits 28 to 34, of which only the low four fit in 32 bits, so any of
      // its bits 4 to 6 set is refused. A continuation bit set there fails once the loop ends.
      if (shift == 28 && (*next & 0x70) != 0) return std::nullopt;
      // For the bytes 0xE5 0x8E 0x26 this adds 0x65, then 0x0E << 7, then 0x26 << 14, giving
      // 624485.
      value |= static_cast<std::uint32_t>(*next & 0x7f) << shift;
      if ((*next & 0x80) == 0) return value;
    }
    return std::nullopt;
  }

  // The next `size` bytes as a reader of their own.
  std::optional<Reader> take(std::uint32_t size) {
    // A size larger than the remaining bytes fails without consuming anything.
    if (size > bytes_.size()) return std::nullopt;
    Reader part(bytes_.substr(0, size));
    bytes_.remove_prefix(size);
    return part;
  }

 private:
  std::string_view bytes_;
};

// The largest body of one code section.
std::uint64_t largest_in_code(Reader code) {
  std::uint64_t largest = 0;
  const std::optional<std::uint32_t> count = code.u32();
  // A missing count, or a body that overruns the section, ends the loop and keeps the sizes
  // already seen.
  for (std::uint32_t i = 0; count && i < *count; ++i) {
    const std::optional<std::uint32_t> size = code.u32();
    if (!size || !code.take(*size)) break;
    largest = std::max<std::uint64_t>(largest, *size);
  }
  return largest;
}

}  // namespace

std::uint64_t largest_function_body(std::string_view module) {
  // Without the preamble nothing is read and the answer is 0, so only the total size limit
  // applies.
  if (!module.starts_with(kPreamble)) return 0;
  Reader sections(module.substr(kPreamble.size()));
  std::uint64_t largest = 0;
  while (!sections.at_end()) {
    const std::optional<std::uint8_t> id = sections.byte();
    const std::optional<std::uint32_t> size = sections.u32();
    if (!id || !size) break;
    std::optional<Reader> content = sections.take(*size);
    if (!content) break;
    // Every code section counts, and other sections are skipped by their size.
    if (*id == kCodeSection) largest = std::max(largest, largest_in_code(*content));
  }
  return largest;
}

void check_compile_limits(const WasmHostConfig& config, const ModuleId& id, std::string_view module) {
  // The total size is tested first, so an oversized module is refused before its sections are
  // walked.
  if (module.size() > config.max_module_bytes) {
    throw SandboxError::compile(fmt::format("module {} is {} bytes, more than the {} bytes the sandbox compiles",
                                            id.hex(), module.size(), config.max_module_bytes));
  }
  if (const std::uint64_t largest = largest_function_body(module); largest > config.max_function_bytes) {
    throw SandboxError::compile(
        fmt::format("module {} has a function of {} bytes, more than the {} bytes the sandbox compiles in one function",
                    id.hex(), largest, config.max_function_bytes));
  }
}

}  // namespace qm::wasm
