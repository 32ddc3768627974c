#include "commands/framework/arg_parser.h"

#include <gtest/gtest.h>

namespace qm::commands {
namespace {

// A tree shaped like the families' commands: globals on the root, a command
// with options and an optional subcommand, nested groups, positionals.
CommandSpec sample_tree() {
  CommandSpec root;
  root.name = "quillctl";
  root.version = "9.9";
  root.about = "Root about";
  root.group();
  root.add(ArgSpec::option("output", "output", "OUTPUT", "Output format").short_form('o')
               .value_list(kOutputFormatNames).default_to("table").global_arg());
  root.add(ArgSpec::flag("no_wait", "no-wait", "Do not wait").global_arg());

  CommandSpec agents;
  agents.name = "agents";
  agents.about = "Agent instances";
  agents.add(ArgSpec::option("kind", "kind", "KIND", "Agent kind").value_list(kAgentKindNames));
  agents.add(ArgSpec::option("label", "label", "KEY=VALUE", "").append());
  agents.add(ArgSpec::option("limit", "limit", "N", "").checked([](std::string_view v) -> std::optional<std::string> {
    if (v.empty() || v.find_first_not_of("0123456789") != std::string_view::npos) return "invalid digit found in string";
    return std::nullopt;
  }));
  CommandSpec summary;
  summary.name = "summary";
  summary.about = "Counts";
  agents.add(std::move(summary));
  root.add(std::move(agents));

  CommandSpec agent;
  agent.name = "agent";
  agent.about = "One agent instance";
  agent.group();
  CommandSpec diagnostics;
  diagnostics.name = "diagnostics";
  diagnostics.about = "Diagnostics bundles";
  diagnostics.group();
  CommandSpec request;
  request.name = "request";
  request.about = "Ask for a bundle";
  request.add(ArgSpec::positional_arg("host", "HOST", "Host name").require());
  request.add(ArgSpec::option("reason", "reason", "TEXT", "Why").conflicts("quiet"));
  request.add(ArgSpec::flag("quiet", "quiet", "Say less"));
  diagnostics.add(std::move(request));
  agent.add(std::move(diagnostics));
  root.add(std::move(agent));

  CommandSpec validate;
  validate.name = "validate";
  validate.about = "Check";
  validate.add(ArgSpec::positional_arg("paths", "PATHS", "Files").take_all().path_value());
  root.add(std::move(validate));
  return root;
}

CliParseError parse_failure(const std::vector<std::string>& args) {
  try {
    parse_command_line(sample_tree(), args);
  } catch (const CliParseError& error) {
    return error;
  }
  ADD_FAILURE() << "parsed";
  return CliParseError(CliParseError::Kind::Invalid, "");
}

TEST(ParseCommandLine, GlobalOptionsAnywhere) {
  const std::vector<std::vector<std::string>> lines = {
      {"-o", "json", "--no-wait", "agent", "diagnostics", "request", "web-1"},
      {"agent", "diagnostics", "request", "web-1", "--output=json", "--no-wait"},
      {"agent", "--no-wait", "diagnostics", "-ojson", "request", "web-1"},
  };
  for (const auto& line : lines) {
    Matches m = parse_command_line(sample_tree(), line);
    EXPECT_EQ(m.take_one("output"), "json");
    EXPECT_TRUE(m.flag("no_wait"));
    auto [name, agent] = m.take_subcommand();
    EXPECT_EQ(name, "agent");
    auto [diag_name, diagnostics] = agent.take_subcommand();
    auto [request_name, request] = diagnostics.take_subcommand();
    EXPECT_EQ(request_name, "request");
    EXPECT_EQ(request.take_required("host"), "web-1");
  }
}

TEST(ParseCommandLine, DefaultsValuesBeginningWithDashAndLists) {
  Matches m = parse_command_line(sample_tree(), {"agents", "--label", "-x=1", "--label", "b=2", "--kind", "vector"});
  EXPECT_EQ(m.take_one("output"), "table");
  EXPECT_FALSE(m.flag("no_wait"));
  auto [name, agents] = m.take_subcommand();
  EXPECT_EQ(agents.take_all("label"), (std::vector<std::string>{"-x=1", "b=2"}));
  EXPECT_EQ(agents.take_one("kind"), "vector");
  EXPECT_TRUE(agents.subcommand.empty());

  Matches v = parse_command_line(sample_tree(), {"validate", "a.toml", "--", "-b.toml", "c"});
  auto [vname, validate] = v.take_subcommand();
  EXPECT_EQ(validate.take_all("paths"), (std::vector<std::string>{"a.toml", "-b.toml", "c"}));
  Matches none = parse_command_line(sample_tree(), {"validate"});
  EXPECT_TRUE(none.subcommand[0].take_all("paths").empty());
}

TEST(ParseCommandLine, HelpAndVersion) {
  struct Case {
    std::vector<std::string> args;
    CliParseError::Kind kind;
    std::string starts_with;
  };
  const std::vector<Case> cases = {
      {{}, CliParseError::Kind::HelpOnBare, "Root about\n\nUsage: quillctl [OPTIONS] <COMMAND>\n"},
      {{"agent"}, CliParseError::Kind::HelpOnBare, "One agent instance\n\nUsage: quillctl agent [OPTIONS] <COMMAND>\n"},
      {{"--help"}, CliParseError::Kind::HelpRequested, "Root about\n"},
      {{"agent", "diagnostics", "request", "-h"}, CliParseError::Kind::HelpRequested,
       "Ask for a bundle\n\nUsage: quillctl agent diagnostics request [OPTIONS] <HOST>\n"},
      {{"help", "agent", "diagnostics"}, CliParseError::Kind::HelpRequested, "Diagnostics bundles\n"},
      {{"agent", "help", "diagnostics"}, CliParseError::Kind::HelpRequested, "Diagnostics bundles\n"},
      {{"agent", "help"}, CliParseError::Kind::HelpRequested, "One agent instance\n"},
      {{"-V"}, CliParseError::Kind::VersionRequested, "quillctl 9.9\n"},
      {{"--version"}, CliParseError::Kind::VersionRequested, "quillctl 9.9\n"},
  };
  for (const Case& c : cases) {
    CliParseError error = parse_failure(c.args);
    EXPECT_EQ(error.kind(), c.kind) << ::testing::PrintToString(c.args);
    EXPECT_EQ(error.text().substr(0, c.starts_with.size()), c.starts_with) << error.text();
    EXPECT_EQ(error.exit_code(), error.to_stdout() ? 0 : 2);
  }
}

TEST(ParseCommandLine, HelpShowsDefaultsValuesAndGlobals) {
  EXPECT_EQ(parse_failure({"agents", "--help"}).text(),
            "Agent instances\n"
            "\n"
            "Usage: quillctl agents [OPTIONS] [COMMAND]\n"
            "\n"
            "Commands:\n"
            "  summary                Counts\n"
            "  help                   Print this message or the help of the given subcommand(s)\n"
            "\n"
            "Options:\n"
            "      --kind <KIND>      Agent kind [possible values: telegraf, elastic-agent, quillmesh-agent, vector]\n"
            "      --label <KEY=VALUE>\n"
            "      --limit <N>\n"
            "  -o, --output <OUTPUT>  Output format [default: table] [possible values: table, json]\n"
            "      --no-wait          Do not wait\n"
            "  -h, --help             Print help\n");
}

TEST(ParseCommandLine, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string text;
  };
  const std::string more = "\nFor more information, try '--help'.\n";
  const std::vector<Case> cases = {
      {{"-o", "yaml", "agents"},
       "error: invalid value 'yaml' for '--output <OUTPUT>'\n  [possible values: table, json]\n" + more},
      {{"agents", "--kind", "quillmesh"},
       "error: invalid value 'quillmesh' for '--kind <KIND>'\n"
       "  [possible values: telegraf, elastic-agent, quillmesh-agent, vector]\n\n"
       "  tip: a similar value exists: 'quillmesh-agent'\n" + more},
      {{"-o", "JSON", "agents"},
       "error: invalid value 'JSON' for '--output <OUTPUT>'\n  [possible values: table, json]\n" + more},
      {{"agents", "--limit", "x1"}, "error: invalid value 'x1' for '--limit <N>': invalid digit found in string\n" + more},
      {{"-o", "json"},
       "error: 'quillctl' requires a subcommand but one was not provided\n"
       "  [subcommands: agents, agent, validate, help]\n\nUsage: quillctl [OPTIONS] <COMMAND>\n" + more},
      {{"agent", "diagnostics", "request"},
       "error: the following required arguments were not provided:\n  <HOST>\n\n"
       "Usage: quillctl agent diagnostics request [OPTIONS] <HOST>\n" + more},
      {{"agnets"},
       "error: unrecognized subcommand 'agnets'\n\n  tip: a similar subcommand exists: 'agents'\n\n"
       "Usage: quillctl [OPTIONS] <COMMAND>\n" + more},
      {{"agents", "--kinds", "x"},
       "error: unexpected argument '--kinds' found\n\n  tip: a similar argument exists: '--kind'\n\n"
       "Usage: quillctl agents [OPTIONS] [COMMAND]\n" + more},
      {{"agents", "-z"},
       "error: unexpected argument '-z' found\n\n  tip: to pass '-z' as a value, use '-- -z'\n\n"
       "Usage: quillctl agents [OPTIONS] [COMMAND]\n" + more},
      {{"agents", "--kind"},
       "error: a value is required for '--kind <KIND>' but none was supplied\n"
       "  [possible values: telegraf, elastic-agent, quillmesh-agent, vector]\n" + more},
      {{"agents", "--kind", "vector", "--kind", "telegraf"},
       "error: the argument '--kind <KIND>' cannot be used multiple times\n\n"
       "Usage: quillctl agents [OPTIONS] [COMMAND]\n" + more},
      {{"agents", "--no-wait=yes"}, "error: unexpected value 'yes' for '--no-wait' found; no more were expected\n\n"
                                    "Usage: quillctl agents [OPTIONS] [COMMAND]\n" + more},
      {{"agent", "diagnostics", "request", "h", "--reason", "r", "--quiet"},
       "error: the argument '--reason <TEXT>' cannot be used with '--quiet'\n\n"
       "Usage: quillctl agent diagnostics request [OPTIONS] <HOST>\n" + more},
      {{"agent", "diagnostics", "request", "h", "extra"},
       "error: unexpected argument 'extra' found\n\nUsage: quillctl agent diagnostics request [OPTIONS] <HOST>\n" + more},
      {{"agents", "-V"}, "error: unexpected argument '-V' found\n\n  tip: to pass '-V' as a value, use '-- -V'\n\n"
                         "Usage: quillctl agents [OPTIONS] [COMMAND]\n" + more},
  };
  for (const Case& c : cases) {
    CliParseError error = parse_failure(c.args);
    EXPECT_EQ(error.kind(), CliParseError::Kind::Invalid) << ::testing::PrintToString(c.args);
    EXPECT_EQ(error.text(), c.text) << ::testing::PrintToString(c.args);
  }
}

TEST(ParseCommandLine, InvalidUtf8ValueIsShownReplaced) {
  CliParseError error = parse_failure({"agents", "--kind", "tele\xFFgraf"});
  const std::string expected = "error: invalid value 'tele\xEF\xBF\xBDgraf' for '--kind <KIND>'\n";
  EXPECT_EQ(error.text().substr(0, expected.size()), expected);
}

// Text values reach requests, JSON output and messages, so bytes that are not
// UTF-8 are refused there; a file path may hold them.
TEST(ParseCommandLine, ValuesThatAreNotUtf8) {
  const std::string refused = "error: invalid UTF-8 was detected in one or more arguments\n";
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"agents", "--label", "a=\xFF"},
           {"agents", "--limit", "\xC3"},
           {"agent", "diagnostics", "request", "web\xFE"}}) {
    CliParseError error = parse_failure(args);
    EXPECT_EQ(error.text().substr(0, refused.size()), refused) << args.back();
  }
  Matches matches = parse_command_line(sample_tree(), {"validate", "spec/\xFF.toml"});
  auto [name, validate] = matches.take_subcommand();
  EXPECT_EQ(validate.take_all("paths"), std::vector<std::string>{"spec/\xFF.toml"});
}

// A command with a greedy option and an integer option.
CommandSpec review_tree() {
  CommandSpec root;
  root.name = "quillctl";
  root.group();
  root.add(ArgSpec::option("output", "output", "OUTPUT", "Output format").short_form('o').global_arg());
  CommandSpec review;
  review.name = "review";
  review.about = "Review";
  review.add(ArgSpec::positional_arg("cs", "CS", "").require());
  review.add(ArgSpec::positional_arg("decision", "DECISION", "").require());
  review.add(ArgSpec::option("acting_as", "as", "ACTING_AS", "Teams").greedy_values());
  review.add(ArgSpec::option("rev", "rev", "REV", "").int64_value());
  root.add(std::move(review));
  return root;
}

CliParseError review_failure(const std::vector<std::string>& args) {
  try {
    parse_command_line(review_tree(), args);
  } catch (const CliParseError& error) {
    return error;
  }
  ADD_FAILURE() << "parsed";
  return CliParseError(CliParseError::Kind::Invalid, "");
}

TEST(ParseCommandLine, GreedyOptionsTakeWordsUpToTheNextOption) {
  Matches m = parse_command_line(review_tree(), {"review", "12", "approve", "--as", "a", "b", "--as=c", "d", "-o",
                                                 "json", "--as", "e"});
  auto [name, review] = m.take_subcommand();
  EXPECT_EQ(review.take_all("acting_as"), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(review.take_one("cs"), "12");
  EXPECT_EQ(m.take_one("output"), "json");

  // The words after --as are its values, so the positionals go missing.
  CliParseError error = review_failure({"review", "--as", "team-a", "12", "approve"});
  EXPECT_EQ(error.text(),
            "error: the following required arguments were not provided:\n  <CS>\n  <DECISION>\n\n"
            "Usage: quillctl review [OPTIONS] <CS> <DECISION>\n\nFor more information, try '--help'.\n");
}

TEST(ParseCommandLine, IntegerValues) {
  Matches m = parse_command_line(review_tree(), {"review", "1", "approve", "--rev=-3"});
  auto [name, review] = m.take_subcommand();
  EXPECT_EQ(review.take_one("rev"), "-3");
  EXPECT_EQ(review_failure({"review", "1", "approve", "--rev", "x1"}).text(),
            "error: invalid value 'x1' for '--rev <REV>': invalid digit found in string\n\n"
            "For more information, try '--help'.\n");
}

TEST(JaroSimilarity, KnownScores) {
  EXPECT_DOUBLE_EQ(jaro_similarity("abc", "abc"), 1.0);
  EXPECT_DOUBLE_EQ(jaro_similarity("", "x"), 0.0);
  EXPECT_NEAR(jaro_similarity("MARTHA", "MARHTA"), 0.9444, 1e-4);
  EXPECT_LT(jaro_similarity("yaml", "table"), 0.7);
  EXPECT_GT(jaro_similarity("approved", "approve"), 0.7);
}

}  // namespace
}  // namespace qm::commands
