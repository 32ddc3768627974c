// The importers' YAML reader on arbitrary text: it never crashes, and what
// it reads (a value of the JSON model) is written by the TOML writer without
// a crash whenever it is a table.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "importers/toml_writer.h"
#include "importers/yaml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    // A small cap keeps each run quick; the limit's own path is covered too.
    qm::core::Json value = qm::importers::parse_yaml(text, 100000);
    qm::importers::remove_nulls(value);
    if (value.is_object()) (void)qm::importers::write_toml_document(value);
  } catch (const qm::core::Error&) {
  }
  return 0;
}
