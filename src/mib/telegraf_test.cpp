/*
 * Tests the Telegraf rendering by comparing whole output texts. The tests cover a scalar and a
 * table rendered in full, how kind, access and request order pick the fields, and the scalars
 * taken below a node. They also check index columns, the quoting of the instance key and of
 * comments, failure on unknown names, and the quoting of TOML strings.
 */
#include "mib/telegraf.h"

#include <gtest/gtest.h>

#include "mib/select.h"
#include "mib/test_support.h"

namespace qm::mib {
namespace {

using Names = std::vector<std::string>;

// The fixture is parsed on the first call only and then shared, unchanged, by every test that
// calls mini().
const MibSet& mini() {
  static const MibSet set = parse_mib_files({testing::fixture_source("MINI-MIB")});
  return set;
}

TEST(RenderTelegrafSnmpToml, ScalarAndTableWithTheirColumns) {
  // Scalars come before tables, and the scalar oid gains .0 while the columns keep their own OIDs,
  // in set order. ifDescr is tagged because its base type is DisplayString, and ifInOctets joins
  // its syntax and units with "; ".
  EXPECT_EQ(render_telegraf_snmp_toml(mini(), {"sysUpTime", "ifTable"}, "inputs.snmp"),
            R"([[spec.instances."inputs.snmp".options.field]]
name = "sysUpTime"
oid = "1.3.6.1.2.1.1.3.0"
# TimeTicks

[[spec.instances."inputs.snmp".options.table]]
name = "ifTable"
oid = "1.3.6.1.2.1.2.2"
index_as_tag = true

[[spec.instances."inputs.snmp".options.table.field]]
name = "ifIndex"
oid = "1.3.6.1.2.1.2.2.1.1"
# InterfaceIndex

[[spec.instances."inputs.snmp".options.table.field]]
name = "ifDescr"
oid = "1.3.6.1.2.1.2.2.1.2"
is_tag = true
# DisplayString (SIZE (0..255))

[[spec.instances."inputs.snmp".options.table.field]]
name = "ifPhysAddress"
oid = "1.3.6.1.2.1.2.2.1.6"
conversion = "hwaddr"
# PhysAddress

[[spec.instances."inputs.snmp".options.table.field]]
name = "ifInOctets"
oid = "1.3.6.1.2.1.2.2.1.10"
# Counter32; units: octets

)");
}

TEST(RenderTelegrafSnmpToml, ChoosesFieldsByKindAccessAndOrder) {
  struct Case {
    const char* name;
    Names requested;
    std::string expected;
  };
  // key is the header prefix that each case shares; each case appends the section it expects.
  const std::string key = "[[spec.instances.\"k\".options";
  // Each case checks one rule. A not-accessible scalar named directly is still rendered, and a
  // DisplayString scalar never gets is_tag. Repeats render once, and a row yields its table with
  // its readable columns. Tables come out in name order whatever the request order. A column named
  // after its table narrows the table, while the table named again afterwards restores every
  // column. Notifications, conformance groups and a node that holds only notifications render
  // nothing.
  const std::vector<Case> cases = {
      {"not-accessible scalar named directly is rendered",
       {"sysSecret"},
       key + ".field]]\nname = \"sysSecret\"\noid = \"1.3.6.1.2.1.1.50.0\"\n# Integer32\n\n"},
      {"IpAddress scalar converts, DisplayString scalar is no tag",
       {"sysAgentAddress", "sysDescr"},
       key +
           ".field]]\nname = \"sysAgentAddress\"\noid = \"1.3.6.1.2.1.1.51.0\"\nconversion = \"ipaddr\"\n# "
           "IpAddress\n\n" +
           key + ".field]]\nname = \"sysDescr\"\noid = \"1.3.6.1.2.1.1.1.0\"\n# DisplayString (SIZE (0..255))\n\n"},
      {"same scalar twice renders once",
       {"sysSecret", "sysSecret"},
       key + ".field]]\nname = \"sysSecret\"\noid = \"1.3.6.1.2.1.1.50.0\"\n# Integer32\n\n"},
      // Columns that are not readable are left out: ifHidden.
      {"row gives its table; admin strings tag, look-alikes do not",
       {"ifXEntry"},
       key + ".table]]\nname = \"ifXTable\"\noid = \"1.3.6.1.2.1.999.1.1\"\nindex_as_tag = true\n\n" + key +
           ".table.field]]\nname = \"ifName\"\noid = \"1.3.6.1.2.1.999.1.1.1.1\"\nis_tag = true\n"
           "# SnmpAdminString (SIZE (0..32))\n\n" +
           key + ".table.field]]\nname = \"ifAlias\"\noid = \"1.3.6.1.2.1.999.1.1.1.18\"\n# DisplayStringX\n\n"},
      {"tables in name order whatever the request order; node covers its tables",
       {"ifMIBObjects", "ifTable"},
       key + ".table]]\nname = \"ifTable\"\noid = \"1.3.6.1.2.1.2.2\"\nindex_as_tag = true\n\n" + key +
           ".table.field]]\nname = \"ifIndex\"\noid = \"1.3.6.1.2.1.2.2.1.1\"\n# InterfaceIndex\n\n" + key +
           ".table.field]]\nname = \"ifDescr\"\noid = \"1.3.6.1.2.1.2.2.1.2\"\nis_tag = true\n# DisplayString (SIZE "
           "(0..255))\n\n" +
           key +
           ".table.field]]\nname = \"ifPhysAddress\"\noid = \"1.3.6.1.2.1.2.2.1.6\"\nconversion = \"hwaddr\"\n# "
           "PhysAddress\n\n" +
           key +
           ".table.field]]\nname = \"ifInOctets\"\noid = \"1.3.6.1.2.1.2.2.1.10\"\n# Counter32; units: octets\n\n" +
           key + ".table]]\nname = \"ifXTable\"\noid = \"1.3.6.1.2.1.999.1.1\"\nindex_as_tag = true\n\n" + key +
           ".table.field]]\nname = \"ifName\"\noid = \"1.3.6.1.2.1.999.1.1.1.1\"\nis_tag = true\n# SnmpAdminString "
           "(SIZE (0..32))\n\n" +
           key + ".table.field]]\nname = \"ifAlias\"\noid = \"1.3.6.1.2.1.999.1.1.1.18\"\n# DisplayStringX\n\n"},
      {"table then column: only the column",
       {"ifTable", "ifDescr"},
       key + ".table]]\nname = \"ifTable\"\noid = \"1.3.6.1.2.1.2.2\"\nindex_as_tag = true\n\n" + key +
           ".table.field]]\nname = \"ifDescr\"\noid = \"1.3.6.1.2.1.2.2.1.2\"\nis_tag = true\n# DisplayString (SIZE "
           "(0..255))\n\n"},
      {"column then table: every column",
       {"ifInOctets", "ifXTable", "ifName", "ifXTable"},
       key + ".table]]\nname = \"ifTable\"\noid = \"1.3.6.1.2.1.2.2\"\nindex_as_tag = true\n\n" + key +
           ".table.field]]\nname = \"ifInOctets\"\noid = \"1.3.6.1.2.1.2.2.1.10\"\n# Counter32; units: octets\n\n" +
           key + ".table]]\nname = \"ifXTable\"\noid = \"1.3.6.1.2.1.999.1.1\"\nindex_as_tag = true\n\n" + key +
           ".table.field]]\nname = \"ifName\"\noid = \"1.3.6.1.2.1.999.1.1.1.1\"\nis_tag = true\n# SnmpAdminString "
           "(SIZE (0..32))\n\n" +
           key + ".table.field]]\nname = \"ifAlias\"\noid = \"1.3.6.1.2.1.999.1.1.1.18\"\n# DisplayStringX\n\n"},
      {"notifications and conformance give nothing", {"linkDown", "miniGroup"}, ""},
      {"node of notifications only gives nothing", {"miniTraps"}, ""},
  };
  for (const Case& c : cases) {
    // The case name labels any failure.
    EXPECT_EQ(render_telegraf_snmp_toml(mini(), c.requested, "k"), c.expected) << c.name;
  }
}

TEST(RenderTelegrafSnmpToml, NodeTakesOnlyReadableScalarsOnce) {
  // grp holds scalars with each form of access, with missing syntax and with empty units. It also
  // holds orphan, which has an INDEX but no table above it, and a child of orphan.
  const MibSet set = parse_mib_files({{"s",
                                       "grp OBJECT IDENTIFIER ::= { enterprises 7 }\n"
                                       "hidden OBJECT-TYPE SYNTAX Integer32 MAX-ACCESS not-accessible ::= { grp 1 }\n"
                                       "load OBJECT-TYPE SYNTAX Gauge32 ::= { grp 2 }\n"
                                       "mac OBJECT-TYPE SYNTAX MacAddress MAX-ACCESS read-only ::= { grp 3 }\n"
                                       "bare OBJECT-TYPE ::= { grp 4 }\n"
                                       "empty OBJECT-TYPE UNITS \"\" SYNTAX ::= { grp 5 }\n"
                                       "orphan OBJECT-TYPE SYNTAX Integer32 INDEX { x } ::= { grp 6 }\n"
                                       "orphanColumn OBJECT-TYPE SYNTAX Integer32 ::= { orphan 1 }\n"}});
  // load comes first and only once: it is named before grp, and the node adds it again, which the
  // renderer drops. hidden is left out because it is found under the node rather than named.
  const std::string h = "[[spec.instances.\"inputs.snmp\".options.field]]\n";
  // bare: no syntax, no comment; empty: empty syntax and empty units.
  // orphan and orphanColumn lie in no table and give nothing.
  EXPECT_EQ(render_telegraf_snmp_toml(set, {"load", "grp", "orphan", "orphanColumn"}, "inputs.snmp"),
            h + "name = \"load\"\noid = \"1.3.6.1.4.1.7.2.0\"\n# Gauge32\n\n" + h +
                "name = \"mac\"\noid = \"1.3.6.1.4.1.7.3.0\"\nconversion = \"hwaddr\"\n# MacAddress\n\n" + h +
                "name = \"bare\"\noid = \"1.3.6.1.4.1.7.4.0\"\n\n" + h +
                "name = \"empty\"\noid = \"1.3.6.1.4.1.7.5.0\"\n# units: \n\n");
}

TEST(RenderTelegrafSnmpToml, IndexColumnsThatCannotBeReadAreLeftOut) {
  // Table t has a not-accessible index column idx and a readable column addr, which uses the older
  // ACCESS clause.
  const MibSet set = parse_mib_files({{"s",
                                       "t OBJECT-TYPE SYNTAX SEQUENCE OF E ::= { enterprises 3 }\n"
                                       "e OBJECT-TYPE SYNTAX E INDEX { idx } ::= { t 1 }\n"
                                       "idx OBJECT-TYPE SYNTAX Integer32 MAX-ACCESS not-accessible ::= { e 1 }\n"
                                       "addr OBJECT-TYPE SYNTAX IpAddress ACCESS read-only ::= { e 2 }\n"}});
  // Naming the index column itself selects nothing readable.
  const std::string table =
      "[[spec.instances.\"k\".options.table]]\nname = \"t\"\noid = \"1.3.6.1.4.1.3\"\nindex_as_tag = true\n\n";
  // Naming idx selects just that column; since idx is unreadable, only the table header is left.
  EXPECT_EQ(render_telegraf_snmp_toml(set, {"idx"}, "k"), table);
  // Naming t takes every column; only addr is readable, and its IpAddress type gives the ipaddr
  // conversion.
  EXPECT_EQ(render_telegraf_snmp_toml(set, {"t"}, "k"),
            table +
                "[[spec.instances.\"k\".options.table.field]]\nname = \"addr\"\noid = \"1.3.6.1.4.1.3.1.2\"\n"
                "conversion = \"ipaddr\"\n# IpAddress\n\n");
}

// The instance key holds a quote and a backslash, and both are escaped in the header. The oid is x
// at mib-2 1, plus .0 for a scalar.
TEST(RenderTelegrafSnmpToml, EscapesTheInstanceKeyAndKeepsCommentsOnOneLine) {
  // Each control character in the units becomes one space, so "a\nevil = 1\r" is rendered as "a
  // evil = 1 ".
  const MibSet set =
      parse_mib_files({{"s", "x OBJECT-TYPE SYNTAX Counter32 UNITS \"a\nevil = 1\r\" ::= { mib-2 1 }\n"}});
  // A line break inside a MIB text must not start a new line of configuration.
  EXPECT_EQ(render_telegraf_snmp_toml(set, {"x"}, "in\"puts\\x"),
            "[[spec.instances.\"in\\\"puts\\\\x\".options.field]]\nname = \"x\"\noid = \"1.3.6.1.2.1.1.0\"\n"
            "# Counter32; units: a evil = 1 \n\n");
}

TEST(RenderTelegrafSnmpToml, FailsWithEveryUnknownNameAndRendersNothing) {
  try {
    // ifTable is known and is left out of the message, while the other two names keep request
    // order. sysUptime differs from sysUpTime only by case, so the match is case-sensitive.
    render_telegraf_snmp_toml(mini(), {"ifTable", "ifTabl", "sysUptime"}, "inputs.snmp");
    FAIL() << "no error";
  } catch (const UnknownObjects& e) {
    EXPECT_STREQ(e.what(), "unknown object(s): ifTabl, sysUptime");
  }
}

TEST(QuoteTomlString, EscapesWhatTomlAndJsonNeed) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "\"plain\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\x01\x1f", 2) + std::string(1, '\0'), "\"\\u0001\\u001f\\u0000\""},
      // TOML allows no raw DEL in a basic string.
      {"\x7f caf\u00e9", "\"\\u007f caf\u00e9\""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(quote_toml_string(text), quoted);
}

}  // namespace
}  // namespace qm::mib
