// The Vector import on arbitrary text in each of its formats (the first
// byte chooses TOML, JSON or YAML): it converts or fails with an error and
// never crashes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "importers/vector_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr std::string_view kNames[] = {"vector.toml", "vector.json", "vector.yaml"};
  const std::string_view name = kNames[data[0] % 3];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    const qm::core::Json config = qm::importers::parse_vector_config_text(name, text);
    (void)qm::importers::convert_vector_components(name, config, {});
  } catch (const qm::core::Error&) {
  }
  return 0;
}
