// `quillctl commands` run as a program: the registry of the grammar that
// the binary was built with, as a table or as JSON, with no server and no
// configuration file.
#include <gtest/gtest.h>

#include "api/testing/program_runs.h"
#include "commands/output/table.h"
#include "commands/root/commands_cmd.h"

namespace qm::cli {
namespace {

using api::testing::RunResult;

// The program runs with HOME and XDG_CONFIG_HOME inside a fresh ProgramHome, so no configuration
// file of the user running the tests is read or written.
RunResult run(const std::vector<std::string>& args) {
  api::testing::ProgramHome home;
  api::testing::RunOptions options;
  options.env = {{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", (home.path() / "config").string()}};
  return api::testing::run_quillctl(args, options);
}

// The expected table comes from the same registry functions the command uses, so the test checks
// selection and rendering rather than a copied list; true selects the assistant entries.
std::string table(bool assistant) {
  std::vector<commands::CommandEntry> entries =
      assistant ? commands::assistant_entries() : commands::registry_entries();
  return commands::render_table({"COMMAND", "EFFECT", "PURPOSE"}, commands::commands_table_rows(entries));
}

TEST(CommandsProgram, PrintsTheRegistryOfTheGrammar) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Only --json switches to JSON, whose expected text is the pretty JSON plus one newline;
  // "--output json" and "-o json" still print the table, and "--no-wait" leaves the output
  // unchanged.
  const std::vector<Case> cases = {
      {{"commands"}, table(false)},
      {{"commands", "--assistant"}, table(true)},
      {{"--output", "json", "commands"}, table(false)},
      {{"commands", "-o", "json", "--no-wait"}, table(false)},
      {{"commands", "--json"}, core::to_pretty_json(commands::registry_json(false)) + "\n"},
      {{"commands", "--assistant", "--json"}, core::to_pretty_json(commands::registry_json(true)) + "\n"},
  };
  for (const Case& c : cases) {
    RunResult result = run(c.args);
    EXPECT_EQ(result.status, 0) << ::testing::PrintToString(c.args) << result.err;
    EXPECT_EQ(result.out, c.out) << ::testing::PrintToString(c.args);
    EXPECT_EQ(result.err, "");
  }
}

TEST(CommandsProgram, TheCommandsThatExistNow) {
  RunResult result = run({"commands"});
  std::vector<std::string> first_words;
  // Each line is cut at its first double space, which keeps the COMMAND column, so a two-word
  // command such as "context list" stays whole.
  for (std::size_t start = 0; start < result.out.size();) {
    std::size_t end = result.out.find('\n', start);
    std::string line = result.out.substr(start, end - start);
    first_words.push_back(line.substr(0, line.find("  ")));
    start = end + 1;
  }
  // Only the header and the first four commands are pinned, so further rows may follow without
  // failing the test.
  ASSERT_GE(first_words.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(first_words.begin(), first_words.begin() + 5),
            (std::vector<std::string>{"COMMAND", "login", "context list", "context use", "commands"}));

  // The assistant JSON must name the program "qm" and list only entries marked for the assistant,
  // none of them with the effect "remote-write".
  std::optional<core::Json> document = core::parse_json(run({"commands", "--json", "--assistant"}).out);
  ASSERT_TRUE(document);
  EXPECT_EQ((*document)["program"], "qm");
  for (const core::Json& entry : (*document)["commands"]) {
    EXPECT_EQ(entry["assistant"], true);
    EXPECT_NE(entry["effect"], "remote-write");
  }
}

// Exit status 2 marks a usage error, and nothing is printed to stdout; the message quotes the
// unknown argument.
TEST(CommandsProgram, UnknownArgumentsAreUsageErrors) {
  RunResult result = run({"commands", "--yaml"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("'--yaml'"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace qm::cli
