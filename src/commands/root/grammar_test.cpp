/*
 * Tests the grammar through parse_cli and through the trees it builds. A single FakeEnvironment is
 * shared by all tests and cleared in SetUp, so a variable set by one test does not reach the next.
 * Help, version and usage outcomes all arrive as a thrown CliParseError, which failure() catches
 * and returns. The central test turns each line into an outcome string and requires the narrowed
 * tree from build_cli_command_for to give the same outcome as the whole tree. Further tests check
 * which commands are built whole and that every argument id named by another argument is declared.
 */
#include "commands/root/grammar.h"

#include <gtest/gtest.h>

#include <set>

#include "commands/root/command_table.h"
#include "commands/root/commands_cmd.h"
#include "commands/testing/command_runs.h"
#include "platform/testing/fakes.h"

namespace qm::commands {
namespace {

// It lives at namespace scope so that parse and outcome can read it; SetUp clears it.
platform::testing::FakeEnvironment environment;

// The version text adds a suffix after kGrammarVersion, so -V shows the value passed here rather
// than the grammar's own.
Cli parse(const std::vector<std::string>& args) { return parse_cli(args, "1.0.0-rc.4 (3be4a69d8abc)", environment); }

// If the line parses, failure() records a test failure and returns an empty Invalid error so the
// caller still has a value.
CliParseError failure(const std::vector<std::string>& args) {
  try {
    parse(args);
  } catch (const CliParseError& error) {
    return error;
  }
  ADD_FAILURE() << "parsed " << ::testing::PrintToString(args);
  return CliParseError(CliParseError::Kind::Invalid, "");
}

class GrammarTest : public ::testing::Test {
 protected:
  void SetUp() override { environment.values.clear(); }
};

TEST_F(GrammarTest, RootSettings) {
  CommandSpec root = build_cli_command();
  EXPECT_EQ(root.name, "quillctl");
  EXPECT_EQ(root.version, "1.0.0-rc.4");
  EXPECT_EQ(root.about, "Command-line client of the Quillmesh management API");
  EXPECT_TRUE(root.subcommand_required);
  EXPECT_TRUE(root.help_when_bare);
  std::vector<std::string> globals;
  // Each global id is collected, with a note added when it is not marked global.
  for (const ArgSpec& arg : root.args) globals.push_back(arg.id + (arg.global ? "" : " (not global)"));
  EXPECT_EQ(globals, (std::vector<std::string>{"output", "no_wait", "context"}));
  std::vector<std::string> names;
  for (const CommandSpec& sub : root.subcommands) names.push_back(sub.name);
  std::vector<std::string> rows;
  for (const CommandRecord* record : command_records()) rows.emplace_back(record->name);
  EXPECT_EQ(names, rows);
  EXPECT_EQ(output_format_default(), "table");
  EXPECT_EQ(root.args[0].default_value, "table");
}

TEST_F(GrammarTest, VersionAndHelpOutcomes) {
  // -V ends the parse as a CliParseError whose text goes to stdout.
  CliParseError version = failure({"-V"});
  EXPECT_EQ(version.text(), "quillctl 1.0.0-rc.4 (3be4a69d8abc)\n");
  EXPECT_TRUE(version.to_stdout());
  EXPECT_EQ(failure({"--version"}).text(), version.text());
  CliParseError bare = failure({});
  EXPECT_FALSE(bare.to_stdout());
  // The 89 characters are the 51-character about line, two newlines, and the 36-character usage
  // line with its newline.
  EXPECT_EQ(bare.text().substr(0, 89),
            "Command-line client of the Quillmesh management API\n\nUsage: quillctl [OPTIONS] <COMMAND>\n");
  CliParseError context = failure({"context"});
  // A bare group ends with its help, as kind HelpOnBare.
  EXPECT_EQ(context.kind(), CliParseError::Kind::HelpOnBare);
  EXPECT_EQ(context.text().substr(0, 23), "List or switch contexts");
}

TEST_F(GrammarTest, GlobalOptions) {
  Cli plain = parse({"context", "list"});
  EXPECT_EQ(plain.global.output, OutputFormat::Table);
  EXPECT_FALSE(plain.global.no_wait);
  EXPECT_EQ(plain.global.context, std::nullopt);
  // -o is global, so it works before the command, after it, or between its words.
  for (const auto& args : std::vector<std::vector<std::string>>{{"-o", "json", "context", "list"},
                                                                {"context", "list", "--output", "json"},
                                                                {"context", "-o", "json", "list"}}) {
    Cli cli = parse(args);
    EXPECT_EQ(cli.global.output, OutputFormat::Json) << ::testing::PrintToString(args);
    EXPECT_EQ(cli.command.name, "context");
  }
  Cli no_wait = parse({"context", "list", "--no-wait"});
  EXPECT_TRUE(no_wait.global.no_wait);
  // The error text lists the possible values taken from kOutputFormatNames.
  EXPECT_EQ(failure({"-o", "yaml", "context", "list"}).text(),
            "error: invalid value 'yaml' for '--output <OUTPUT>'\n  [possible values: table, json]\n\n"
            "For more information, try '--help'.\n");
}

TEST_F(GrammarTest, ContextFallsBackToTheEnvironment) {
  environment.values["QUILLCTL_CONTEXT"] = "staging";
  EXPECT_EQ(parse({"context", "list"}).global.context, "staging");
  EXPECT_EQ(parse({"--context", "prod", "context", "list"}).global.context, "prod");
  // An empty variable counts as unset.
  environment.values["QUILLCTL_CONTEXT"] = "";
  EXPECT_EQ(parse({"context", "list"}).global.context, std::nullopt);
}

TEST_F(GrammarTest, LoginArgs) {
  Cli cli = parse({"login", "--server", "https://qm.example"});
  const auto& args = std::get<LoginArgs>(cli.command.command);
  EXPECT_EQ(args.server, "https://qm.example");
  EXPECT_EQ(args.name, std::nullopt);
  EXPECT_EQ(args.ca_cert, std::nullopt);
  // "-prod" is taken as the value of --name even though it starts with a dash.
  Cli full = parse({"login", "--ca-cert", "ca.pem", "--name", "-prod", "--server", "http://x"});
  const auto& all = std::get<LoginArgs>(full.command.command);
  EXPECT_EQ(all.name, "-prod");
  EXPECT_EQ(all.ca_cert, "ca.pem");
  CliParseError missing = failure({"login"});
  EXPECT_EQ(missing.text(),
            "error: the following required arguments were not provided:\n  --server <SERVER>\n\n"
            "Usage: quillctl login [OPTIONS] --server <SERVER>\n\nFor more information, try '--help'.\n");
}

TEST_F(GrammarTest, ContextCommands) {
  EXPECT_TRUE(
      std::holds_alternative<ContextList>(std::get<ContextCommand>(parse({"context", "list"}).command.command)));
  Cli use = parse({"context", "use", "prod"});
  EXPECT_EQ(std::get<ContextUse>(std::get<ContextCommand>(use.command.command)).name, "prod");
  EXPECT_EQ(failure({"context", "use"}).exit_code(), 2);
}

// How a line ends against a tree: the command it runs with the global
// options, or the parse error's kind and text.
std::string outcome(CommandSpec root, const std::vector<std::string>& args) {
  // The tree gets the same version and environment that parse_cli would give it. Success and
  // failure both become one string, so the outcomes of two trees can be compared with EXPECT_EQ.
  root.version = "1.0.0-rc.4 (3be4a69d8abc)";
  read_environment(root, environment);
  try {
    Cli cli = parse_cli_matches(parse_command_line(root, args));
    return "runs " + cli.command.name + " output " + std::string(output_format_name(cli.global.output)) +
           (cli.global.no_wait ? " no-wait" : "") + " context " + cli.global.context.value_or("-");
  } catch (const CliParseError& error) {
    return "kind " + std::to_string(int(error.kind())) + "\n" + error.text();
  }
}

TEST_F(GrammarTest, ALineParsesAgainstTheTreeItNeedsAsAgainstTheWholeOne) {
  // With a context set, the outcome also shows whether the environment fallback was applied.
  environment.values["QUILLCTL_CONTEXT"] = "staging";
  const CommandSpec whole = build_cli_command();
  const std::vector<std::vector<std::string>> lines = {
      // The root alone: its help, its version, its usage errors.
      {},
      {"--version"},
      {"-V"},
      {"--help"},
      {"-h"},
      {"help"},
      {"--no-wait"},
      {"-o", "yaml"},
      {"--outptu", "json"},
      {"-x"},
      {"--", "hosts"},
      // Mistyped commands: the suggestion comes from the names alone.
      {"hsots"},
      {"agnet", "list"},
      {"comands"},
      {"nothing-like-it"},
      {"help", "hsots"},
      // Lines that reach a command, or its help.
      {"hosts"},
      {"hosts", "--help"},
      {"hosts", "--no-such-option"},
      {"help", "hosts"},
      {"help", "agent", "enroll"},
      {"agent"},
      {"agent", "enrol"},
      {"agent", "help", "enroll"},
      {"-o", "json", "--no-wait", "agents"},
      {"context", "use"},
      {"context", "list", "--context", "prod"},
      {"login"},
      {"commands", "--json"},
      {"--version", "hosts"},
      {"hosts", "--version"},
      // A command's name as the value of an option, then another command.
      {"--context", "hosts", "agents"},
      {"--context", "hosts"},
  };
  for (const std::vector<std::string>& line : lines) {
    // The narrowed tree is built from the same line it then parses.
    EXPECT_EQ(outcome(build_cli_command_for(line), line), outcome(whole, line)) << ::testing::PrintToString(line);
  }
}

TEST_F(GrammarTest, OnlyTheCommandsALineNamesAreBuiltWhole) {
  const CommandSpec whole = build_cli_command();
  // Only "agent" and "hosts" name top-level commands here: "list" is a row of agent, and "hosts"
  // is the value of --context.
  const CommandSpec needed = build_cli_command_for({"-o", "json", "agent", "list", "--context", "hosts"});
  EXPECT_EQ(needed.args.size(), whole.args.size());
  ASSERT_EQ(needed.subcommands.size(), whole.subcommands.size());
  for (std::size_t i = 0; i < whole.subcommands.size(); ++i) {
    const CommandSpec& built = needed.subcommands[i];
    const CommandSpec& full = whole.subcommands[i];
    SCOPED_TRACE(full.name);
    EXPECT_EQ(built.name, full.name);
    EXPECT_EQ(built.about, full.about);
    // A listed command must still match the whole one on its shape flags and its assistant mark.
    EXPECT_EQ(built.subcommand_required, full.subcommand_required);
    EXPECT_EQ(built.help_when_bare, full.help_when_bare);
    EXPECT_EQ(built.kept_from_assistant, full.kept_from_assistant);
    const bool named = full.name == "agent" || full.name == "hosts";
    EXPECT_EQ(built.args.size(), named ? full.args.size() : 0u);
    EXPECT_EQ(built.subcommands.size(), named ? full.subcommands.size() : 0u);
  }
}

// Arguments name others by id (conflicts, requirements): a misspelt id would
// silently never apply, so each must name an argument of the same command or
// a global one; ids are unique within a command.
void expect_ids_declared(const CommandSpec& command, const std::vector<ArgSpec>& globals, const std::string& path) {
  std::set<std::string> ids;
  // The globals seed the set. Global-marked arguments inside a command are skipped, because they
  // repeat the root's.
  for (const ArgSpec& arg : globals) ids.insert(arg.id);
  for (const ArgSpec& arg : command.args) {
    if (arg.global) continue;
    // insert().second is false when an id is already in the set, which flags a duplicate.
    EXPECT_TRUE(ids.insert(arg.id).second) << path << ": " << arg.id << " declared twice";
  }
  for (const ArgSpec& arg : command.args) {
    // Every id named by conflicts, requires or required-unless must be in the set.
    for (const auto* named : {&arg.conflicts_with, &arg.requires_ids, &arg.required_unless_ids}) {
      for (const std::string& id : *named) EXPECT_TRUE(ids.count(id)) << path << ": " << arg.id << " names " << id;
    }
  }
  // The recursion keeps the same globals, and the path grows with each subcommand name.
  for (const CommandSpec& sub : command.subcommands) expect_ids_declared(sub, globals, path + " " + sub.name);
}

TEST_F(GrammarTest, EveryArgumentNamedByAnotherIsDeclared) {
  const CommandSpec root = build_cli_command();
  expect_ids_declared(root, root.args, "quillctl");
}

TEST_F(GrammarTest, CommandsArguments) {
  testing::TestContext t;
  EXPECT_EQ(testing::run_words(kCommandsCommand, {"commands", "--assistant", "--json"}, t.ctx), 0);
  // With --assistant and --json together, the document names the assistant's program.
  EXPECT_EQ(core::Json::parse(t.out->text)["program"], "qm");
}

}  // namespace
}  // namespace qm::commands
