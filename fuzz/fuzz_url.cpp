// Feeds arbitrary bytes to the URL reader: it must give a URL or nothing,
// never crash, and what it writes back must read again as the same URL
// (serialising is idempotent, as the URL Standard promises).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<qm::core::Url> url = qm::core::parse_url(text);
  if (url) {
    std::string written = qm::core::serialize_url(*url);
    std::optional<qm::core::Url> again = qm::core::parse_url(written);
    if (!again || qm::core::serialize_url(*again) != written) std::abort();
  }
  qm::core::default_agent_url(text);
  return 0;
}
