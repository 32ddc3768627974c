/*
 * Looks up built-in OID roots by name and turns dotted OID text into numeric arcs.
 */
#include "mib/roots.h"

#include <charconv>

namespace qm::mib {

const MibRoot* find_mib_root(std::string_view name) {
  for (const MibRoot& root : mib_oid_roots) {
    if (root.name == name) return &root;
  }
  return nullptr;
}

std::vector<std::uint32_t> oid_arcs(std::string_view oid) {
  std::vector<std::uint32_t> arcs;
  while (!oid.empty()) {
    const std::size_t dot = oid.find('.');
    const std::string_view piece = oid.substr(0, dot);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // A piece that is empty, overflows 32 bits or has trailing non-digits ends the reading,
    // keeping the arcs read so far: "1.3.x.6" gives {1, 3}.
    if (piece.empty() || error != std::errc() || end != piece.data() + piece.size()) break;
    arcs.push_back(value);
    if (dot == std::string_view::npos) break;
    oid.remove_prefix(dot + 1);
  }
  return arcs;
}

}  // namespace qm::mib
