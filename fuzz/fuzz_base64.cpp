// Feeds arbitrary bytes to the strict base64 decoder of inline evidence and
// screenshots: it must either fail with an Error or give bytes whose
// standard padded encoding is exactly the input (strict decoding accepts
// only the one canonical text of each byte string), never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/journey/strict_base64.h"
#include "core/error.h"
#include "wasm/telegraf_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    std::string bytes = qm::commands::decode_base64_strict(text);
    if (qm::wasm::base64_encode(bytes) != text) std::abort();
  } catch (const qm::core::Error&) {
  }
  return 0;
}
