// The spec file loader on arbitrary text: it never crashes; a file that
// loads gives a canonical text that loads again to the same object and the
// same text, and a file that fails gives sorted findings of its own path.
// The checks alone (spec_file_findings) find exactly what the load finds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "spec/loader.h"

namespace {

constexpr std::string_view kPaths[] = {"layers/f.toml",
                                       "bundles/f.toml",
                                       "routes/f.toml",
                                       "secrets/F.toml",
                                       "journeys/f.toml",
                                       "policies/rollout/f.toml",
                                       "policies/approval/f.toml",
                                       "settings/telegraf.toml",
                                       "placements/f.toml",
                                       "templates/f.toml"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view path = kPaths[data[0] % std::size(kPaths)];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto loaded = qm::spec::load_spec_file(path, text);
  const qm::spec::Diagnostics checked = qm::spec::spec_file_findings(path, text);
  if (loaded.ok() ? !checked.empty() : !(checked == loaded.diagnostics())) std::abort();
  if (!loaded.ok()) {
    const auto& findings = loaded.diagnostics();
    if (findings.empty()) std::abort();
    for (std::size_t i = 0; i < findings.size(); ++i) {
      if (findings[i].file != path) std::abort();
      if (i > 0 && findings[i].message < findings[i - 1].message) std::abort();
    }
    return 0;
  }
  const auto again = qm::spec::load_spec_file(path, loaded.value().canonical);
  if (!again.ok() || !(again.value().object == loaded.value().object) ||
      again.value().canonical != loaded.value().canonical) {
    std::abort();
  }
  return 0;
}
