// Arbitrary bytes as a Chrome Recorder export: whatever parses as JSON is
// imported. An import either fails with its own error or gives a spec text
// that loads as a Journey, with typed values that point into its script.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "core/json.h"
#include "journey/chrome_import.h"
#include "spec/loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<qm::core::Json> recording = qm::core::parse_json(text);
  if (!recording) return 0;
  qm::journey::ChromeImportOptions options{"fuzz", "web", std::nullopt, std::nullopt};
  try {
    const qm::journey::ImportedJourney imported = qm::journey::import_chrome_recording(options, *recording);
    const auto loaded = qm::spec::load_spec_file(imported.path, imported.text);
    if (!loaded.ok()) std::abort();
    const auto* journey = std::get_if<qm::spec::Journey>(&loaded.value().object.spec);
    if (journey == nullptr) std::abort();
    std::size_t lines = 0;
    for (char c : journey->script) lines += c == '\n';
    for (const qm::journey::TypedValue& typed : imported.typed_values) {
      if (typed.line == 0 || typed.line > lines) std::abort();
    }
  } catch (const qm::journey::ChromeImportError&) {
  }
  return 0;
}
