#include "commands/journey/journey_args.h"

#include <gtest/gtest.h>

#include "commands/framework/arg_parser.h"
#include "commands/journey/journey_command.h"
#include "commands/testing/command_runs.h"

namespace qm::commands {
namespace {

// A grammar that holds the journey command alone, as the root grammar adds it.
CommandSpec journey_only_root() { return testing::grammar_of(kJourneyCommand); }

JourneyCommand parse(std::vector<std::string> args) {
  args.insert(args.begin(), "journey");
  Matches matches = parse_command_line(journey_only_root(), args);
  auto [name, sub] = matches.take_subcommand();
  EXPECT_EQ(name, "journey");
  return journey_command_from_matches(sub);
}

ExploreCommand parse_explore(std::vector<std::string> args) {
  args.insert(args.begin(), "explore");
  return std::get<journey::Explore>(parse(std::move(args))).command;
}

CliParseError failure(std::vector<std::string> args) {
  try {
    parse(std::move(args));
  } catch (const CliParseError& error) {
    return error;
  }
  ADD_FAILURE() << "parsed " << ::testing::PrintToString(args);
  return CliParseError(CliParseError::Kind::Invalid, "");
}

// The first line of a parse error.
std::string first_line(const CliParseError& error) { return error.text().substr(0, error.text().find('\n')); }

TEST(JourneyArgs, EverySubcommandIsReadIntoItsAlternative) {
  using namespace journey;
  EXPECT_EQ(std::get<List>(parse({"list"})).status, std::nullopt);
  EXPECT_EQ(std::get<List>(parse({"list", "--status", "failed"})).status, "failed");
  EXPECT_EQ(std::get<Show>(parse({"show", "shop checkout"})).name, "shop checkout");
  journey::Run run = std::get<journey::Run>(parse({"run", "login", "--runner", "web-1"}));
  EXPECT_EQ(run.name, "login");
  EXPECT_EQ(run.runner, "web-1");
  EXPECT_EQ(std::get<journey::Run>(parse({"run", "login"})).runner, std::nullopt);
  EXPECT_FALSE(std::get<Runs>(parse({"runs", "login"})).all);
  EXPECT_TRUE(std::get<Runs>(parse({"runs", "login", "--all"})).all);
  RunShow run_show = std::get<RunShow>(parse({"run-show", "r-1", "--evidence", "ev"}));
  EXPECT_EQ(run_show.run, "r-1");
  EXPECT_EQ(run_show.evidence, "ev");
  Try tried = std::get<Try>(parse({"try", "journeys/login.toml", "--out", "out", "--runner", "lab"}));
  EXPECT_EQ(tried.file, "journeys/login.toml");
  EXPECT_EQ(tried.out, "out");
  EXPECT_EQ(tried.runner, "lab");
  ImportChrome import = std::get<ImportChrome>(parse({"import-chrome", "login", "rec.json", "--owner", "web",
                                                      "--selector", "role=synthetic-runner", "--interval", "10m"}));
  EXPECT_EQ(import.name, "login");
  EXPECT_EQ(import.file, "rec.json");
  EXPECT_EQ(import.owner, "web");
  EXPECT_EQ(import.selector, "role=synthetic-runner");
  EXPECT_EQ(import.interval, "10m");
  ImportChrome bare = std::get<ImportChrome>(parse({"import-chrome", "login", "rec.json"}));
  EXPECT_EQ(bare.owner, std::nullopt);
  EXPECT_EQ(bare.selector, std::nullopt);
  EXPECT_EQ(bare.interval, std::nullopt);
}

TEST(JourneyArgs, ExploreSubcommands) {
  using namespace explore;
  Start start = std::get<Start>(
      parse_explore({"start", "https://shop.example/", "--journey", "j.toml", "--allow", "a.example", "--allow",
                     "*.b.example", "--viewport", "800x600", "--runner", "lab", "--screenshot", "s.png"}));
  EXPECT_EQ(start.url, "https://shop.example/");
  EXPECT_EQ(start.app, std::nullopt);
  EXPECT_EQ(start.journey, "j.toml");
  EXPECT_EQ(start.allow, (std::vector<std::string>{"a.example", "*.b.example"}));
  EXPECT_EQ(start.viewport, "800x600");
  EXPECT_EQ(start.runner, "lab");
  EXPECT_EQ(start.screenshot, "s.png");
  Start app = std::get<Start>(parse_explore({"start", "--app", "notepad"}));
  EXPECT_EQ(app.app, "notepad");
  EXPECT_TRUE(app.allow.empty());

  Do fragment = std::get<Do>(parse_explore({"do", "app.click({ text: \"Go\" })", "--session", "s-1"}));
  EXPECT_EQ(fragment.script, "app.click({ text: \"Go\" })");
  EXPECT_EQ(fragment.file, std::nullopt);
  EXPECT_EQ(fragment.session, "s-1");
  // Both are read; the handler refuses the pair.
  Do both = std::get<Do>(parse_explore({"do", "x", "--file", "f.js", "--screenshot", "a.png"}));
  EXPECT_EQ(both.file, "f.js");
  EXPECT_EQ(both.screenshot, "a.png");
  EXPECT_EQ(std::get<Do>(parse_explore({"do", ""})).script, "");

  Snapshot snapshot = std::get<Snapshot>(parse_explore({"snapshot", "--screenshot", "a.png", "--session", "s"}));
  EXPECT_EQ(snapshot.screenshot, "a.png");
  EXPECT_EQ(snapshot.session, "s");
  EXPECT_EQ(std::get<Stop>(parse_explore({"stop"})).session, std::nullopt);
  EXPECT_TRUE(std::holds_alternative<List>(parse_explore({"list"})));
  EXPECT_TRUE(std::holds_alternative<Runners>(parse_explore({"runners"})));
  EXPECT_TRUE(std::holds_alternative<Pair>(parse_explore({"pair"})));
}

TEST(JourneyArgs, WrongUseIsAParseError) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string first_line;
  };
  const Case cases[] = {
      {"show without a name", {"show"}, "error: the following required arguments were not provided:"},
      {"URL with --app",
       {"explore", "start", "https://a.example/", "--app", "x"},
       "error: the argument '[URL]' cannot be used with '--app <APP>'"},
      {"empty --out",
       {"try", "j.toml", "--out", ""},
       "error: invalid value '' for '--out <OUT>': a path must not be empty"},
      {"empty FILE", {"try", ""}, "error: invalid value '' for '<FILE>': a path must not be empty"},
      {"empty --evidence",
       {"run-show", "r", "--evidence", ""},
       "error: invalid value '' for '--evidence <EVIDENCE>': a path must not be empty"},
      {"empty --screenshot",
       {"explore", "snapshot", "--screenshot", ""},
       "error: invalid value '' for '--screenshot <FILE>': a path must not be empty"},
      {"empty recording",
       {"import-chrome", "login", ""},
       "error: invalid value '' for '<FILE>': a path must not be empty"},
      {"--runner twice",
       {"run", "a", "--runner", "x", "--runner", "y"},
       "error: the argument '--runner <RUNNER>' cannot be used multiple times"},
  };
  for (const Case& c : cases) {
    CliParseError error = failure(c.args);
    EXPECT_EQ(error.exit_code(), 2) << c.name;
    EXPECT_EQ(first_line(error), c.first_line) << c.name;
  }
}

TEST(JourneyArgs, AGroupAloneShowsItsHelpAsAUsageError) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"explore"}}) {
    CliParseError error = failure(args);
    EXPECT_EQ(error.kind(), CliParseError::Kind::HelpOnBare) << ::testing::PrintToString(args);
    EXPECT_EQ(error.exit_code(), 2);
  }
  EXPECT_NE(failure({"explore"}).text().find("Usage: quillctl journey explore [OPTIONS] <COMMAND>"), std::string::npos)
      << failure({"explore"}).text();
}

}  // namespace
}  // namespace qm::commands
