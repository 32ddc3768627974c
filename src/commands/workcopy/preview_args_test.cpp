/*
 * Builds a root spec holding only a validate subcommand and parses a command line with it. It then
 * checks that paths keeps the order it was typed in, and that the parsed spec marks paths as
 * multiple, not required and with its help text.
 */
#include "commands/workcopy/preview_args.h"

#include <gtest/gtest.h>

#include "commands/framework/arg_parser.h"

namespace qm::commands {
namespace {

TEST(PreviewArgs, ValidateTakesAnyNumberOfPaths) {
  CommandSpec root;
  root.name = "quillctl";
  CommandSpec validate;
  validate.name = "validate";
  root.add(augment_validate_args(std::move(validate)));

  Matches v = parse_command_line(root, {"validate", "b.toml", "a.toml"});
  // The order b.toml then a.toml shows that no sorting happens at parse time.
  EXPECT_EQ(v.subcommand[0].take_all("paths"), (std::vector<std::string>{"b.toml", "a.toml"}));
  const ArgSpec* paths = root.subcommands[0].find_arg("paths");
  ASSERT_TRUE(paths);
  EXPECT_TRUE(paths->multiple());
  EXPECT_FALSE(paths->required);
  EXPECT_EQ(paths->help, "Only report diagnostics of these files");
}

}  // namespace
}  // namespace qm::commands
