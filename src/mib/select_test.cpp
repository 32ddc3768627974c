/*
 * Tests object selection against the MINI-MIB fixture and a small inline module: subtree
 * selection, ordering, repeats, the empty request, unknown names and names shared by several
 * objects.
 */
#include "mib/select.h"

#include <gtest/gtest.h>

#include "mib/test_support.h"

namespace qm::mib {
namespace {

using Names = std::vector<std::string>;

Names names_of(const std::vector<const MibObject*>& objects) {
  Names names;
  for (const MibObject* o : objects) names.push_back(o->name);
  return names;
}

class SelectMibObjects : public ::testing::Test {
 protected:
  const MibSet set = parse_mib_files({testing::fixture_source("MINI-MIB")});
};

TEST_F(SelectMibObjects, PicksNamedObjectsAndEverythingBelowThem) {
  struct Case {
    Names requested;
    Names selected;
  };
  // Results follow set order, not request order: asking for ifDescr before sysUpTime still lists
  // sysUpTime first, and a repeated request adds no object twice.
  const std::vector<Case> cases = {
      {{"ifTable"}, {"ifTable", "ifEntry", "ifIndex", "ifDescr", "ifPhysAddress", "ifInOctets"}},
      {{"ifTable", "ifTable"}, {"ifTable", "ifEntry", "ifIndex", "ifDescr", "ifPhysAddress", "ifInOctets"}},
      {{"ifDescr", "sysUpTime"}, {"sysUpTime", "ifDescr"}},
      {{"miniTraps"}, {"miniTraps", "linkDown"}},
  };
  for (const Case& c : cases) {
    // The first requested name labels a failing case.
    EXPECT_EQ(names_of(select_mib_objects(set, c.requested)), c.selected) << c.requested[0];
  }
  // An empty request means every object, and the pointers point into the set itself rather than
  // into copies.
  EXPECT_EQ(select_mib_objects(set, {}).size(), set.objects.size());
  EXPECT_EQ(select_mib_objects(set, {}).front(), &set.objects.front());
}

TEST_F(SelectMibObjects, FailsWithEveryUnknownName) {
  try {
    // The unknown names must stay as given, repeat included, and the known ifTable must be left
    // out of the list.
    select_mib_objects(set, {"ifTabl", "ifTable", "nope", "ifTabl"});
    FAIL() << "no error";
  } catch (const UnknownObjects& e) {
    EXPECT_EQ(e.names(), (Names{"ifTabl", "nope", "ifTabl"}));
    EXPECT_STREQ(e.what(), "unknown object(s): ifTabl, nope, ifTabl");
    // The exception must also be catchable as a generic usage error.
    EXPECT_NE(dynamic_cast<const core::UsageError*>(&e), nullptr);
  }
  EXPECT_EQ(format_unknown_objects({"ifTabl"}), "unknown object(s): ifTabl");
}

TEST(SelectMibObjectsShared, ASharedNameSelectsByItsFirstObject) {
  const MibSet set = parse_mib_files({{"s",
                                       "a OBJECT IDENTIFIER ::= { mib-2 5 }\n"
                                       "a OBJECT IDENTIFIER ::= { mib-2 3 }\n"
                                       "x OBJECT IDENTIFIER ::= { mib-2 3 1 }\n"}});
  // Each a keeps its own OID; the first in set order is at 1.3.6.1.2.1.3,
  // where x lies below it (x's parent is the last a of its module).
  EXPECT_EQ(names_of(select_mib_objects(set, {"a"})), (Names{"a", "x"}));
}

}  // namespace
}  // namespace qm::mib
