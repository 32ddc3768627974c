/*
 * Checks that headers upper-case keys, including non-ASCII letters such as ß becoming SS, and that
 * cells show "-" for a key the group lacks.
 */
#include "commands/output/group_table.h"

#include <gtest/gtest.h>

namespace qm::commands {
namespace {

using core::Json;

TEST(GroupCells, HeadersUpperCasedAndKeyCells) {
  EXPECT_EQ(group_headers({"version", "env",
                           "stra\xC3\x9F"
                           "e",
                           "\xC3\xA9tat"}),
            (std::vector<std::string>{"VERSION", "ENV", "STRASSE", "\xC3\x89TAT"}));
  EXPECT_EQ(group_key_cells({"version", "env", "flag"}, Json::parse(R"({"key":{"version":"1.2","flag":false}})")),
            (TableRow{"1.2", "-", "no"}));
  // A group with no "key" object gives "-" for every key.
  EXPECT_EQ(group_key_cells({"version"}, Json::parse(R"({"count":3})")), (TableRow{"-"}));
}

}  // namespace
}  // namespace qm::commands
