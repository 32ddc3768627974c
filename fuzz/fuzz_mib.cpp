// Reads arbitrary bytes as MIB sources (split at NUL bytes), then selects
// and renders some of the objects found, checking the set's invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "mib/mib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<qm::mib::MibSource> sources;
  std::size_t start = 0;
  while (sources.size() < 4) {
    const std::size_t end = input.find('\0', start);
    sources.push_back({"source" + std::to_string(sources.size()),
                       std::string(input.substr(start, end == std::string_view::npos ? end : end - start))});
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const qm::mib::MibSet set = qm::mib::parse_mib_files(sources);
  for (std::size_t i = 1; i < set.objects.size(); ++i) {
    if (qm::mib::oid_less(set.objects[i].oid, set.objects[i - 1].oid)) std::abort();
  }
  std::vector<std::string> names;
  for (std::size_t i = 0; i < set.objects.size() && names.size() < 3; i += 7) names.push_back(set.objects[i].name);
  try {
    const auto selected = qm::mib::select_mib_objects(set, names);
    if (!names.empty() && selected.empty()) std::abort();
    (void)qm::mib::render_telegraf_snmp_toml(set, names, "inputs.snmp");
  } catch (const qm::mib::UnknownObjects&) {
    std::abort();  // every name came from the set
  }
  try {
    (void)qm::mib::render_telegraf_snmp_toml(set, {"\x01no such object"}, "k");
  } catch (const qm::mib::UnknownObjects&) {
  }
  return 0;
}
