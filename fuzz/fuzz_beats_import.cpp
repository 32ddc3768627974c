// The Beats import on arbitrary configuration text, as Filebeat or
// Winlogbeat (the first byte chooses), alone or as one of two sources: it
// converts or fails with an error and never crashes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "importers/beats_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using qm::importers::BeatKind;
  const BeatKind kind = (data[0] & 1) ? BeatKind::Winlogbeat : BeatKind::Filebeat;
  const bool several = (data[0] & 2) != 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<qm::importers::BeatsSource> sources = {{"filebeat.yml", text, {{"inputs.d/a.yml", text}}}};
  if (several) sources.push_back({"other.yml", text, {}});
  try {
    (void)qm::importers::build_beats_import(kind, "filebeat", sources, {});
  } catch (const qm::core::Error&) {
  }
  return 0;
}
