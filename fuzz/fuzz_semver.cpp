// Feeds arbitrary bytes to the version and requirement parsers. What parses
// must print back to a text that parses to the same value.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/error.h"
#include "core/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (std::optional<qm::core::Version> version = qm::core::parse_version(text)) {
    if (version->to_string() != text) std::abort();
    if (qm::core::compare_versions(*version, *version) != 0) std::abort();
  }
  try {
    qm::core::VersionReq req = qm::core::parse_version_req(text);
    if (!(qm::core::parse_version_req(req.to_string()) == req)) std::abort();
    for (std::string_view probe : {"0.0.0", "1.2.3", "1.2.3-rc.1", "18446744073709551615.0.0-a"}) {
      (void)req.matches(*qm::core::parse_version(probe));
    }
  } catch (const qm::core::Error&) {
  }
  return 0;
}
