// The translator over the real MIB modules of the shared corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "mib/mib.h"
#include "mib/test_support.h"

namespace qm::mib {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Root of the shared MIB corpus; each folder name or relative file path used below is resolved
// against it.
const std::string kCorpus = std::string(QM_SHARED_DIR) + "/corpora/mib";

// Every module file of the folders, sorted by path. telegraf-testdata is
// left out: it redefines standard modules with partial content.
std::vector<MibSource> corpus_sources(const std::vector<std::string>& folders) {
  // Lists only the top level of each folder and only regular files, since directory_iterator does
  // not descend; a missing folder makes it throw, which fails the test that asked for it.
  std::vector<std::string> paths;
  for (const auto& folder : folders) {
    for (const auto& entry : fs::directory_iterator(fs::path(kCorpus) / folder)) {
      if (entry.is_regular_file()) paths.push_back(entry.path().string());
    }
  }
  // The file system lists entries in no fixed order, so sorting keeps the order of sources, and
  // thus of modules and definitions in the scan, the same on every run.
  std::sort(paths.begin(), paths.end());
  std::vector<MibSource> sources;
  sources.reserve(paths.size());
  // Each source is named by its full path, which is also the module name of any definition that
  // comes before a DEFINITIONS header.
  for (const auto& path : paths) sources.push_back({path, testing::read_file(path)});
  return sources;
}

// Unlike corpus_sources, keeps the caller's order and the relative paths as source names, so a
// test can hand over exactly the modules a user would.
std::vector<MibSource> corpus_files(const std::vector<std::string>& files) {
  std::vector<MibSource> sources;
  sources.reserve(files.size());
  for (const auto& file : files) sources.push_back({file, testing::read_file((fs::path(kCorpus) / file).string())});
  return sources;
}

// A function-local static, so the whole corpus is parsed once, on first use, and shared by every
// test that calls this; tests only read it.
const MibSet& whole_corpus() {
  static const MibSet set = parse_mib_files(corpus_sources({"ietf", "net-snmp", "vendor"}));
  return set;
}

// One "name (module) under parent" line per unresolved entry, in the set's order, so a failed
// EXPECT_EQ prints the offending definitions by name.
Lines corpus_unresolved(const MibSet& set) {
  Lines lines;
  for (const auto& u : set.unresolved) lines.push_back(fmt::format("{} ({}) under {}", u.name, u.module, u.parent));
  return lines;
}

TEST(MibCorpus, EveryModuleParsesAndResolves) {
  const MibSet& set = whole_corpus();
  // The second check counts distinct names, so 87 entries that are also 87 distinct names means no
  // module appears in two files.
  EXPECT_EQ(set.modules.size(), 87u);
  EXPECT_EQ(std::set<std::string>(set.modules.begin(), set.modules.end()).size(), 87u);
  EXPECT_EQ(corpus_unresolved(set), Lines{});
  // A floor, not an exact count, on the resolved objects of the whole corpus.
  EXPECT_GT(set.objects.size(), 4000u);
  // Each folder parsed alone must resolve as well, so no folder relies on another for a parent;
  // the const char* of the list is copied into a std::string.
  for (const std::string folder : {"ietf", "net-snmp", "vendor"}) {
    const MibSet alone = parse_mib_files(corpus_sources({folder}));
    EXPECT_EQ(corpus_unresolved(alone), Lines{}) << folder;
  }
}

TEST(MibCorpus, ModulesWithoutTheirParentModuleLeaveEntriesUnresolved) {
  struct Case {
    std::string file;
    Lines unresolved;
  };
  // Each file is parsed alone: all its other definitions resolve without further modules, and only
  // the ones hung under parents that another module defines are listed, in this order.
  const std::vector<Case> cases = {
      {"ietf/IF-MIB.txt", {"linkDown (IF-MIB) under snmpTraps", "linkUp (IF-MIB) under snmpTraps"}},
      {"ietf/DISMAN-EVENT-MIB.txt", {"sysUpTimeInstance (DISMAN-EVENT-MIB) under sysUpTime"}},
      {"ietf/SNMP-USM-AES-MIB.txt", {"usmAesCfb128Protocol (SNMP-USM-AES-MIB) under snmpPrivProtocols"}},
      {"ietf/SNMP-USER-BASED-SM-MIB.txt",
       {"usmNoAuthProtocol (SNMP-USER-BASED-SM-MIB) under snmpAuthProtocols",
        "usmHMACMD5AuthProtocol (SNMP-USER-BASED-SM-MIB) under snmpAuthProtocols",
        "usmHMACSHAAuthProtocol (SNMP-USER-BASED-SM-MIB) under snmpAuthProtocols",
        "usmNoPrivProtocol (SNMP-USER-BASED-SM-MIB) under snmpPrivProtocols",
        "usmDESPrivProtocol (SNMP-USER-BASED-SM-MIB) under snmpPrivProtocols"}},
      {"net-snmp/NET-SNMP-MONITOR-MIB.txt",
       {"netSnmpMonitorMIB (NET-SNMP-MONITOR-MIB) under netSnmpModuleIDs",
        "nsProcess (NET-SNMP-MONITOR-MIB) under netSnmpObjects", "nsDisk (NET-SNMP-MONITOR-MIB) under netSnmpObjects",
        "nsFile (NET-SNMP-MONITOR-MIB) under netSnmpObjects", "nsLog (NET-SNMP-MONITOR-MIB) under netSnmpObjects"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(corpus_unresolved(parse_mib_files(corpus_files({c.file}))), c.unresolved) << c.file;
  }
}

TEST(MibCorpus, WellKnownObjectsGetTheirOids) {
  struct Case {
    std::string name;
    std::string module;
    std::string oid;
    std::string kind;
  };
  // sysUpTimeInstance is an OBJECT IDENTIFIER, hence a node, with arc 0 under sysUpTime:
  // 1.3.6.1.2.1.1.3 plus 0. ifEntry is a row because its OBJECT-TYPE has an INDEX, and ifDescr, a
  // scalar directly below a row, becomes a column.
  const std::vector<Case> cases = {
      {"sysDescr", "SNMPv2-MIB", "1.3.6.1.2.1.1.1", "scalar"},
      {"sysUpTime", "SNMPv2-MIB", "1.3.6.1.2.1.1.3", "scalar"},
      {"sysUpTimeInstance", "DISMAN-EVENT-MIB", "1.3.6.1.2.1.1.3.0", "node"},
      {"ifTable", "IF-MIB", "1.3.6.1.2.1.2.2", "table"},
      {"ifEntry", "IF-MIB", "1.3.6.1.2.1.2.2.1", "row"},
      {"ifDescr", "IF-MIB", "1.3.6.1.2.1.2.2.1.2", "column"},
      {"ifXTable", "IF-MIB", "1.3.6.1.2.1.31.1.1", "table"},
      {"ifXEntry", "IF-MIB", "1.3.6.1.2.1.31.1.1.1", "row"},
      {"ifHCInOctets", "IF-MIB", "1.3.6.1.2.1.31.1.1.1.6", "column"},
      {"linkDown", "IF-MIB", "1.3.6.1.6.3.1.1.5.3", "notification"},
      {"snmpTrapOID", "SNMPv2-MIB", "1.3.6.1.6.3.1.1.4.1", "scalar"},
      {"ipAdEntAddr", "IP-MIB", "1.3.6.1.2.1.4.20.1.1", "column"},
      {"hrStorageUsed", "HOST-RESOURCES-MIB", "1.3.6.1.2.1.25.2.3.1.6", "column"},
      {"entPhysicalDescr", "ENTITY-MIB", "1.3.6.1.2.1.47.1.1.1.1.2", "column"},
      {"dot1dBasePort", "BRIDGE-MIB", "1.3.6.1.2.1.17.1.4.1.1", "column"},
      {"usmHMACMD5AuthProtocol", "SNMP-USER-BASED-SM-MIB", "1.3.6.1.6.3.10.1.1.2", "node"},
      {"memTotalReal", "UCD-SNMP-MIB", "1.3.6.1.4.1.2021.4.5", "scalar"},
      {"laLoad", "UCD-SNMP-MIB", "1.3.6.1.4.1.2021.10.1.3", "column"},
      {"netSnmpAgentOIDs", "NET-SNMP-MIB", "1.3.6.1.4.1.8072.3.2", "node"},
      {"vrrpInstanceState", "KEEPALIVED-MIB", "1.3.6.1.4.1.9586.100.5.2.3.1.4", "column"},
      {"openBSD", "OPENBSD-BASE-MIB", "1.3.6.1.4.1.30155", "node"},
      {"ibr", "TUBS-SMI", "1.3.6.1.4.1.1575.1", "node"},
  };
  const MibSet& set = whole_corpus();
  for (const Case& c : cases) {
    // Names repeat across modules, so the search matches on both name and module.
    const auto it = std::find_if(set.objects.begin(), set.objects.end(),
                                 [&](const MibObject& o) { return o.name == c.name && o.module == c.module; });
    // ASSERT ends the test when the object is missing, so the end iterator is never dereferenced
    // below.
    ASSERT_NE(it, set.objects.end()) << c.name;
    EXPECT_EQ(it->oid, c.oid) << c.name;
    EXPECT_EQ(kind_name(it->kind), c.kind) << c.name;
  }
}

// Names that two modules of the corpus both define: each object has the
// OID of its own module's definition, as Net-SNMP gives them.
TEST(MibCorpus, NamesOfTwoModulesKeepTheirOwnOids) {
  struct Case {
    std::string name;
    std::string module;
    std::string oid;
  };
  // version exists in both UCD-SNMP-MIB and KEEPALIVED-MIB; versionTag shows that a child follows
  // its own module's parent: 1.3.6.1.4.1.2021.100 plus 2.
  const std::vector<Case> cases = {
      {"version", "UCD-SNMP-MIB", "1.3.6.1.4.1.2021.100"},
      {"version", "KEEPALIVED-MIB", "1.3.6.1.4.1.9586.100.5.1.1"},
      {"versionTag", "UCD-SNMP-MIB", "1.3.6.1.4.1.2021.100.2"},
      {"hpux9", "NET-SNMP-TC", "1.3.6.1.4.1.8072.3.2.1"},
      {"hpux9", "UCD-SNMP-MIB", "1.3.6.1.4.1.2021.250.1"},
      {"linux", "NET-SNMP-TC", "1.3.6.1.4.1.8072.3.2.10"},
      {"linux", "UCD-SNMP-MIB", "1.3.6.1.4.1.2021.250.10"},
      {"snmpCommunityGroup", "SNMPv2-MIB", "1.3.6.1.6.3.1.2.2.9"},
      {"snmpCommunityGroup", "SNMP-COMMUNITY-MIB", "1.3.6.1.6.3.18.2.2.1"},
  };
  const MibSet& set = whole_corpus();
  for (const Case& c : cases) {
    const auto it = std::find_if(set.objects.begin(), set.objects.end(),
                                 [&](const MibObject& o) { return o.name == c.name && o.module == c.module; });
    ASSERT_NE(it, set.objects.end()) << c.module << "::" << c.name;
    EXPECT_EQ(it->oid, c.oid) << c.module << "::" << c.name;
  }
}

TEST(MibCorpus, IfXEntryCarriesTheIndexOfIfEntry) {
  const MibSet& set = whole_corpus();
  for (const MibObject& o : set.objects) {
    if (o.module == "IF-MIB" && (o.name == "ifXEntry" || o.name == "ifEntry")) {
      // ifXEntry has no INDEX of its own; assign_rows_and_columns copies the index of ifEntry, the
      // row its AUGMENTS clause names.
      EXPECT_EQ(o.index, Lines{"ifIndex"}) << o.name;
    }
  }
}

// The IF-MIB with the modules it imports, as a user would give them.
TEST(MibCorpus, RendersTheTelegrafOptionsOfIfTable) {
  // These six files together define every parent IF-MIB needs, including snmpTraps, which leaves
  // linkUp and linkDown unresolved when IF-MIB is parsed alone.
  const MibSet set =
      parse_mib_files(corpus_files({"ietf/SNMPv2-SMI.txt", "ietf/SNMPv2-TC.txt", "ietf/SNMPv2-CONF.txt",
                                    "ietf/SNMPv2-MIB.txt", "ietf/IANAifType-MIB.txt", "ietf/IF-MIB.txt"}));
  EXPECT_EQ(corpus_unresolved(set), Lines{});
  // Compared byte for byte with a golden file, so any change to the rendered TOML for this
  // selection must update that file as well.
  EXPECT_EQ(render_telegraf_snmp_toml(set, {"sysUpTime", "ifTable", "ifXTable"}, "inputs.snmp"),
            testing::read_file(std::string(QM_TESTDATA_DIR) + "/mib/if-mib-telegraf.toml"));
}

}  // namespace
}  // namespace qm::mib
