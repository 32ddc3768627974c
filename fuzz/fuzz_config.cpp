// The configuration file reader on arbitrary text: it may refuse the text,
// but never crash or exhaust the stack.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/config.h"
#include "core/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    qm::cli::Config config = qm::cli::parse_config(text);
    // What was read writes out and reads back the same.
    if (qm::cli::parse_config(qm::cli::render_config(config)) != config) __builtin_trap();
  } catch (const qm::core::Error&) {
  }
  return 0;
}
