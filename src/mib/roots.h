#pragma once
// The built-in OID roots that every MIB module's names ultimately hang from.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qm::mib {

struct MibRoot {
  std::string_view name;
  std::string_view oid;
};

inline constexpr std::array<MibRoot, 21> mib_oid_roots = {{
    {"ccitt", "0"},
    {"iso", "1"},
    {"joint-iso-ccitt", "2"},
    {"zeroDotZero", "0.0"},
    {"org", "1.3"},
    {"dod", "1.3.6"},
    {"internet", "1.3.6.1"},
    {"directory", "1.3.6.1.1"},
    {"mgmt", "1.3.6.1.2"},
    {"mib-2", "1.3.6.1.2.1"},
    {"system", "1.3.6.1.2.1.1"},
    {"interfaces", "1.3.6.1.2.1.2"},
    {"transmission", "1.3.6.1.2.1.10"},
    {"experimental", "1.3.6.1.3"},
    {"private", "1.3.6.1.4"},
    {"enterprises", "1.3.6.1.4.1"},
    {"security", "1.3.6.1.5"},
    {"snmpV2", "1.3.6.1.6"},
    {"snmpDomains", "1.3.6.1.6.1"},
    {"snmpProxys", "1.3.6.1.6.2"},
    {"snmpModules", "1.3.6.1.6.3"},
}};

// The root of that name, or nullptr.
const MibRoot* find_mib_root(std::string_view name);

// The arcs of a dotted OID text, read up to the first piece that is not a
// decimal number that fits in 32 bits.
std::vector<std::uint32_t> oid_arcs(std::string_view oid);

}  // namespace qm::mib
