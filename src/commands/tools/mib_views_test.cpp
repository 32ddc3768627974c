/*
 * Checks the MIB views against two hand-built objects: a row with every field set (its units an
 * empty string) and a bare node with only name, module and OID, whose kind is left at its default
 * and prints as "node". The table test passes the objects in reverse order to show that rows
 * follow the list. The JSON tests compare compact output, whose expected texts list keys in
 * alphabetical order.
 */
#include "commands/tools/mib_views.h"

#include <gtest/gtest.h>

#include "core/json.h"

namespace qm::commands {
namespace {

using core::Json;

// Units is set to an empty string. In JSON an empty value still counts as present, while the table
// shows it as an empty cell, just like a missing value.
mib::MibObject full_row() {
  mib::MibObject object;
  object.name = "ifEntry";
  object.module = "IF-MIB";
  object.oid = "1.3.6.1.2.1.2.2.1";
  object.index = {"ifIndex", "ifType"};
  object.syntax = "IfEntry";
  object.access = "not-accessible";
  object.units = "";
  object.description = "An entry.";
  object.kind = mib::MibObjectKind::Row;
  return object;
}

// Syntax, access, units, index and description stay unset, and kind keeps its default.
mib::MibObject bare_node() {
  mib::MibObject object;
  object.name = "ifMIBObjects";
  object.module = "IF-MIB";
  object.oid = "1.3.6.1.2.1.31.1";
  return object;
}

TEST(MibViews, TableRowsKeepListOrderAndLeaveMissingValuesEmpty) {
  const mib::MibObject row = full_row();
  const mib::MibObject node = bare_node();
  EXPECT_EQ(build_mib_objects({&node, &row}),
            (std::vector<TableRowView>{{"ifMIBObjects", "1.3.6.1.2.1.31.1", "node", "", "", ""},
                                       {"ifEntry", "1.3.6.1.2.1.2.2.1", "row", "IfEntry", "not-accessible", ""}}));
  // An empty list still prints the header line, with two spaces between columns.
  EXPECT_EQ(render_table(mib_object_headers(), build_mib_objects({})), "NAME  OID  KIND  SYNTAX  ACCESS  UNITS\n");
}

TEST(MibViews, JsonFormsLeaveOutWhatAnObjectLacks) {
  // An empty units text is a value and is kept; an empty index is not.
  EXPECT_EQ(core::to_compact_json(mib_object_json(full_row())),
            R"({"access":"not-accessible","description":"An entry.","index":["ifIndex","ifType"],"kind":"row",)"
            R"("module":"IF-MIB","name":"ifEntry","oid":"1.3.6.1.2.1.2.2.1","syntax":"IfEntry","units":""})");
  EXPECT_EQ(core::to_compact_json(mib_object_json(bare_node())),
            R"({"kind":"node","module":"IF-MIB","name":"ifMIBObjects","oid":"1.3.6.1.2.1.31.1"})");
  EXPECT_EQ(core::to_compact_json(unresolved_object_json({"linkUp", "IF-MIB", "snmpTraps"})),
            R"({"module":"IF-MIB","name":"linkUp","parent":"snmpTraps"})");
}

TEST(MibViews, TheDocumentHoldsTelegrafOnlyWhenGiven) {
  mib::MibSet set;
  // Duplicate module names are not merged: the document lists the set's modules exactly as given.
  set.modules = {"IF-MIB", "IF-MIB"};
  set.objects = {bare_node()};
  set.unresolved = {{"linkUp", "IF-MIB", "snmpTraps"}};
  EXPECT_EQ(core::to_compact_json(mib_document_json(set, {}, std::nullopt)),
            R"({"modules":["IF-MIB","IF-MIB"],"objects":[],"unresolved":[{"module":"IF-MIB","name":"linkUp",)"
            R"("parent":"snmpTraps"}]})");
  // The selected objects need not come from the set. Here an empty set with one selected object
  // still lists it under objects, while unresolved stays empty.
  EXPECT_EQ(core::to_compact_json(mib_document_json(mib::MibSet{}, {&set.objects[0]}, std::string("x = 1\n"))),
            R"({"modules":[],"objects":[{"kind":"node","module":"IF-MIB","name":"ifMIBObjects",)"
            R"("oid":"1.3.6.1.2.1.31.1"}],"telegraf":"x = 1\n","unresolved":[]})");
}

}  // namespace
}  // namespace qm::commands
