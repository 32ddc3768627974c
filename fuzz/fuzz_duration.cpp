// Feeds arbitrary bytes to the duration parser: it must either give a
// duration within 100 years or fail with an Error, never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/duration.h"
#include "core/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    qm::core::Duration d = qm::core::parse_duration(text);
    if (d.nanos >= 1'000'000'000u) std::abort();
    if (d.seconds > 3'153'600'000u || (d.seconds == 3'153'600'000u && d.nanos != 0)) std::abort();
  } catch (const qm::core::Error&) {
  }
  return 0;
}
