// The Telegraf import on arbitrary configuration text: it converts or fails
// with an error, never crashes, and a converted layer either loads as a spec
// file or carries the spec model's findings as warnings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/error.h"
#include "importers/telegraf_import.h"
#include "spec/loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const qm::importers::ImportedFile file = qm::importers::import_telegraf_file("telegraf.conf", text, {});
    if (file.path != "layers/imported/telegraf.toml") std::abort();
    if (!qm::spec::load_spec_file(file.path, file.content).ok() && file.warnings.empty()) std::abort();
  } catch (const qm::core::Error&) {
  }
  return 0;
}
