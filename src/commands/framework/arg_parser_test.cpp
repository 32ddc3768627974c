/*
 * Exercises parse_command_line against small hand-built command trees. Each test checks either the
 * Matches it returns or the exact text, kind and exit code of the CliParseError it throws. Three
 * builders return a fresh CommandSpec on every call. Each builder has a failure helper that runs
 * the parse and returns the caught error, recording a test failure if the parse succeeded instead.
 * Successful parses are read through take_one, take_all, flag and take_subcommand: each subcommand
 * level has its own nested Matches, while global options stay in the root's. The last tests call
 * parse_int64, checked_int64 and jaro_similarity directly.
 */
#include "commands/framework/arg_parser.h"

#include <gtest/gtest.h>

#include "commands/framework/value_checks.h"
#include "platform/testing/fakes.h"

namespace qm::commands {
namespace {

using FakeVariables = platform::testing::FakeEnvironment;

// A tree shaped like the families' commands: globals on the root, a command
// with options and an optional subcommand, nested groups, positionals.
CommandSpec sample_tree() {
  CommandSpec root;
  root.name = "quillctl";
  root.version = "9.9";
  root.about = "Root about";
  // The root is a group, so a bare line shows its help and any other line must name a subcommand.
  root.group();
  // Global, so it is accepted at any depth and read from the root's matches. The help and error
  // texts below expect its value list to print as "table, json".
  root.add(ArgSpec::option("output", "output", "OUTPUT", "Output format")
               .short_form('o')
               .value_list(kOutputFormatNames)
               .default_to("table")
               .global_arg());
  root.add(ArgSpec::flag("no_wait", "no-wait", "Do not wait").global_arg());

  CommandSpec agents;
  agents.name = "agents";
  agents.about = "Agent instances";
  // A single-value option limited to kAgentKindNames; giving it twice is a usage error.
  agents.add(ArgSpec::option("kind", "kind", "KIND", "Agent kind").value_list(kAgentKindNames));
  // Append keeps every --label value in order. With an empty help, its help line holds only the
  // display form.
  agents.add(ArgSpec::option("label", "label", "KEY=VALUE", "").append());
  // Accepts only a non-empty run of ASCII digits, so "x1" and "" are refused. The returned reason
  // is printed after a colon in the error.
  agents.add(ArgSpec::option("limit", "limit", "N", "").checked([](std::string_view v) -> std::optional<std::string> {
    if (v.empty() || v.find_first_not_of("0123456789") != std::string_view::npos)
      return "invalid digit found in string";
    return std::nullopt;
  }));
  // Optional because agents is not a group, so the usage shows "[COMMAND]" rather than
  // "<COMMAND>".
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
  // Required, so the usage ends in "<HOST>" and a line without it fails.
  request.add(ArgSpec::positional_arg("host", "HOST", "Host name").require());
  // Only reason declares the conflict; the error then names '--reason <TEXT>' first.
  request.add(ArgSpec::option("reason", "reason", "TEXT", "Why").conflicts("quiet"));
  request.add(ArgSpec::flag("quiet", "quiet", "Say less"));
  diagnostics.add(std::move(request));
  agent.add(std::move(diagnostics));
  root.add(std::move(agent));

  CommandSpec validate;
  validate.name = "validate";
  validate.about = "Check";
  // Takes every remaining word and may hold non-UTF-8 bytes. It is not required, so "validate"
  // alone yields an empty list.
  validate.add(ArgSpec::positional_arg("paths", "PATHS", "Files").take_all().path_value());
  root.add(std::move(validate));
  return root;
}

// Returns the error thrown by parsing args against a fresh sample_tree. If the parse succeeds, it
// records a failure and returns an empty Invalid error so the caller's checks still run.
CliParseError parse_failure(const std::vector<std::string>& args) {
  try {
    parse_command_line(sample_tree(), args);
  } catch (const CliParseError& error) {
    return error;
  }
  ADD_FAILURE() << "parsed";
  return CliParseError(CliParseError::Kind::Invalid, "");
}

// Global options may come before, between or after subcommand names, in spaced, "=" and attached
// short ("-ojson") forms.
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
    // Each take_subcommand step returns the chosen name and that level's own Matches.
    auto [name, agent] = m.take_subcommand();
    EXPECT_EQ(name, "agent");
    auto [diag_name, diagnostics] = agent.take_subcommand();
    auto [request_name, request] = diagnostics.take_subcommand();
    EXPECT_EQ(request_name, "request");
    EXPECT_EQ(request.take_required("host"), "web-1");
  }
}

TEST(ParseCommandLine, DefaultsValuesBeginningWithDashAndLists) {
  // "-x=1" is stored as a value even though it starts with a dash, because --label expects one.
  Matches m = parse_command_line(sample_tree(), {"agents", "--label", "-x=1", "--label", "b=2", "--kind", "vector"});
  // Neither global is given: output falls back to its default and the flag reads false.
  EXPECT_EQ(m.take_one("output"), "table");
  EXPECT_FALSE(m.flag("no_wait"));
  auto [name, agents] = m.take_subcommand();
  EXPECT_EQ(agents.take_all("label"), (std::vector<std::string>{"-x=1", "b=2"}));
  EXPECT_EQ(agents.take_one("kind"), "vector");
  // No subcommand was named, and summary is optional, so the list is empty.
  EXPECT_TRUE(agents.subcommand.empty());

  // "--" ends option parsing: "-b.toml" becomes a plain value, and the separator itself is not
  // stored.
  Matches v = parse_command_line(sample_tree(), {"validate", "a.toml", "--", "-b.toml", "c"});
  auto [vname, validate] = v.take_subcommand();
  EXPECT_EQ(validate.take_all("paths"), (std::vector<std::string>{"a.toml", "-b.toml", "c"}));
  Matches none = parse_command_line(sample_tree(), {"validate"});
  // subcommand[0] holds validate's matches.
  EXPECT_TRUE(none.subcommand[0].take_all("paths").empty());
}

TEST(ParseCommandLine, HelpAndVersion) {
  struct Case {
    std::vector<std::string> args;
    CliParseError::Kind kind;
    std::string starts_with;
  };
  // A bare root or group gives HelpOnBare. -h, --help or the word "help" at any depth gives
  // HelpRequested for the command it names. -V and --version print the root's name and version.
  const std::vector<Case> cases = {
      {{}, CliParseError::Kind::HelpOnBare, "Root about\n\nUsage: quillctl [OPTIONS] <COMMAND>\n"},
      {{"agent"}, CliParseError::Kind::HelpOnBare, "One agent instance\n\nUsage: quillctl agent [OPTIONS] <COMMAND>\n"},
      {{"--help"}, CliParseError::Kind::HelpRequested, "Root about\n"},
      {{"agent", "diagnostics", "request", "-h"},
       CliParseError::Kind::HelpRequested,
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
    // Any error sent to stdout must exit 0, and any other must exit 2; which kinds go to stdout is
    // not fixed here.
    EXPECT_EQ(error.exit_code(), error.to_stdout() ? 0 : 2);
  }
}

// Pins the full layout. The implicit help subcommand is listed after summary. Options are padded
// to one column, and an entry too long for it keeps the column empty. A default prints before the
// possible values. The command's own options come first, then the inherited globals, then -h.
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
  // Every usage error ends with this line, after a blank line.
  const std::string more = "\nFor more information, try '--help'.\n";
  // Bad values get no Usage line, while unknown, missing, repeated and conflicting arguments do.
  // Matching is case-sensitive, so "JSON" fails and gets no tip. "-V" is accepted only at the
  // root, so under agents it is an unexpected argument. A tip appears when a close name exists, as
  // 'quillmesh' is to 'quillmesh-agent'.
  const std::vector<Case> cases = {
      {{"-o", "yaml", "agents"},
       "error: invalid value 'yaml' for '--output <OUTPUT>'\n  [possible values: table, json]\n" + more},
      {{"agents", "--kind", "quillmesh"},
       "error: invalid value 'quillmesh' for '--kind <KIND>'\n"
       "  [possible values: telegraf, elastic-agent, quillmesh-agent, vector]\n\n"
       "  tip: a similar value exists: 'quillmesh-agent'\n" +
           more},
      {{"-o", "JSON", "agents"},
       "error: invalid value 'JSON' for '--output <OUTPUT>'\n  [possible values: table, json]\n" + more},
      {{"agents", "--limit", "x1"},
       "error: invalid value 'x1' for '--limit <N>': invalid digit found in string\n" + more},
      {{"-o", "json"},
       "error: 'quillctl' requires a subcommand but one was not provided\n"
       "  [subcommands: agents, agent, validate, help]\n\nUsage: quillctl [OPTIONS] <COMMAND>\n" +
           more},
      {{"agent", "diagnostics", "request"},
       "error: the following required arguments were not provided:\n  <HOST>\n\n"
       "Usage: quillctl agent diagnostics request [OPTIONS] <HOST>\n" +
           more},
      {{"agnets"},
       "error: unrecognized subcommand 'agnets'\n\n  tip: a similar subcommand exists: 'agents'\n\n"
       "Usage: quillctl [OPTIONS] <COMMAND>\n" +
           more},
      {{"agents", "--kinds", "x"},
       "error: unexpected argument '--kinds' found\n\n  tip: a similar argument exists: '--kind'\n\n"
       "Usage: quillctl agents [OPTIONS] [COMMAND]\n" +
           more},
      {{"agents", "-z"},
       "error: unexpected argument '-z' found\n\n  tip: to pass '-z' as a value, use '-- -z'\n\n"
       "Usage: quillctl agents [OPTIONS] [COMMAND]\n" +
           more},
      {{"agents", "--kind"},
       "error: a value is required for '--kind <KIND>' but none was supplied\n"
       "  [possible values: telegraf, elastic-agent, quillmesh-agent, vector]\n" +
           more},
      {{"agents", "--kind", "vector", "--kind", "telegraf"},
       "error: the argument '--kind <KIND>' cannot be used multiple times\n\n"
       "Usage: quillctl agents [OPTIONS] [COMMAND]\n" +
           more},
      {{"agents", "--no-wait=yes"},
       "error: unexpected value 'yes' for '--no-wait' found; no more were expected\n\n"
       "Usage: quillctl agents [OPTIONS] [COMMAND]\n" +
           more},
      {{"agent", "diagnostics", "request", "h", "--reason", "r", "--quiet"},
       "error: the argument '--reason <TEXT>' cannot be used with '--quiet'\n\n"
       "Usage: quillctl agent diagnostics request [OPTIONS] <HOST>\n" +
           more},
      {{"agent", "diagnostics", "request", "h", "extra"},
       "error: unexpected argument 'extra' found\n\nUsage: quillctl agent diagnostics request [OPTIONS] <HOST>\n" +
           more},
      {{"agents", "-V"},
       "error: unexpected argument '-V' found\n\n  tip: to pass '-V' as a value, use '-- -V'\n\n"
       "Usage: quillctl agents [OPTIONS] [COMMAND]\n" +
           more},
  };
  // Every case must be Invalid with exactly the given text.
  for (const Case& c : cases) {
    CliParseError error = parse_failure(c.args);
    EXPECT_EQ(error.kind(), CliParseError::Kind::Invalid) << ::testing::PrintToString(c.args);
    EXPECT_EQ(error.text(), c.text) << ::testing::PrintToString(c.args);
  }
}

TEST(ParseCommandLine, InvalidUtf8ValueIsShownReplaced) {
  // A value checked against a list fails as an invalid value, not with the UTF-8 refusal, and the
  // bad byte is printed replaced.
  CliParseError error = parse_failure({"agents", "--kind", "tele\xFFgraf"});
  const std::string expected = "error: invalid value 'tele\xEF\xBF\xBDgraf' for '--kind <KIND>'\n";
  EXPECT_EQ(error.text().substr(0, expected.size()), expected);
}

// Text values reach requests, JSON output and messages, so bytes that are not
// UTF-8 are refused there; a file path may hold them.
TEST(ParseCommandLine, ValuesThatAreNotUtf8) {
  // Only this first line is compared.
  const std::string refused = "error: invalid UTF-8 was detected in one or more arguments\n";
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"agents", "--label", "a=\xFF"},
                                             {"agents", "--limit", "\xC3"},
                                             {"agent", "diagnostics", "request", "web\xFE"}}) {
    CliParseError error = parse_failure(args);
    EXPECT_EQ(error.text().substr(0, refused.size()), refused) << args.back();
  }
  // The same kind of byte is accepted in a path_value positional and kept unchanged.
  Matches matches = parse_command_line(sample_tree(), {"validate", "spec/\xFF.toml"});
  auto [name, validate] = matches.take_subcommand();
  EXPECT_EQ(validate.take_all("paths"), std::vector<std::string>{"spec/\xFF.toml"});
}

// A command with a greedy option and an integer option.
CommandSpec review_tree() {
  // Output is global here without a value list, so any text passes.
  CommandSpec root;
  root.name = "quillctl";
  root.group();
  root.add(ArgSpec::option("output", "output", "OUTPUT", "Output format").short_form('o').global_arg());
  CommandSpec review;
  review.name = "review";
  review.about = "Review";
  // Two required positionals, filled in order: CS first, then DECISION.
  review.add(ArgSpec::positional_arg("cs", "CS", "").require());
  review.add(ArgSpec::positional_arg("decision", "DECISION", "").require());
  // Greedy: each --as takes every following word up to the next option-like word.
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
  // "--as=c" still goes on to take "d". "-o" ends the run, and the positionals before the first
  // --as stay positionals.
  Matches m = parse_command_line(
      review_tree(), {"review", "12", "approve", "--as", "a", "b", "--as=c", "d", "-o", "json", "--as", "e"});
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
  // The "=" form lets a negative number through as a value. The check only validates, so take_one
  // returns the text "-3".
  Matches m = parse_command_line(review_tree(), {"review", "1", "approve", "--rev=-3"});
  auto [name, review] = m.take_subcommand();
  EXPECT_EQ(review.take_one("rev"), "-3");
  // A failed check prints its reason after the display form, with no Usage line.
  EXPECT_EQ(review_failure({"review", "1", "approve", "--rev", "x1"}).text(),
            "error: invalid value 'x1' for '--rev <REV>': invalid digit found in string\n\n"
            "For more information, try '--help'.\n");
}

// The forms a fleet command needs: kinds split at commas, an option that
// needs another, a token whose variable is named but never shown, typed
// numbers, and a listing whose options shut out its subcommand.
CommandSpec typed_tree() {
  CommandSpec root;
  root.name = "quillctl";
  root.group();
  root.add(ArgSpec::option("output", "output", "OUTPUT", "")
               .value_list(kOutputFormatNames)
               .default_to("table")
               .global_arg());
  CommandSpec agents;
  agents.name = "agents";
  // Once agents' own options or a global follow its name, "summary" is no longer taken as a
  // subcommand.
  agents.args_conflict_with_subcommands = true;
  // Each --kind value is split at commas, and each piece is checked against the list on its own.
  agents.add(ArgSpec::option("kind", "kind", "KIND", "").value_list(kAgentKindNames).append().split_at(','));
  CommandSpec summary;
  summary.name = "summary";
  // Empty pieces are kept, so "health," yields "health" and "".
  summary.add(ArgSpec::option("by", "by", "BY", "").append().split_at(',').require());
  agents.add(std::move(summary));
  root.add(std::move(agents));
  CommandSpec enroll;
  enroll.name = "enroll";
  // Required, but a value read from QM_TOKEN satisfies it. The help names the variable and never
  // prints its value.
  enroll.add(ArgSpec::option("token", "token", "TOKEN", "Token").require().env("QM_TOKEN").hidden_env_value());
  // cert and key each require the other, so either one alone reports the other as missing.
  enroll.add(ArgSpec::option("cert", "cert", "CERT", "").requires_arg("key"));
  enroll.add(ArgSpec::option("key", "key", "KEY", "").requires_arg("cert"));
  enroll.add(ArgSpec::option("url", "url", "URL", "Where").env("QM_URL"));
  enroll.add(ArgSpec::option("to", "to", "TO", "").checked(int64_value()));
  // Inclusive range from 5 to 60, default "15"; out-of-range values fail with "N is not in
  // 5..=60".
  enroll.add(ArgSpec::option("minutes", "minutes", "MINUTES", "").checked(int64_in_range(5, 60)).default_to("15"));
  root.add(std::move(enroll));
  CommandSpec owner;
  owner.name = "owner";
  // Team is required unless --none is given, and --none conflicts with team.
  owner.add(ArgSpec::option("team", "team", "TEAM", "").require_unless("none"));
  owner.add(ArgSpec::flag("none", "none", "").conflicts("team"));
  root.add(std::move(owner));
  return root;
}

// Like parse_failure, but also prints the arguments of an unexpected success.
CliParseError typed_failure(const std::vector<std::string>& args) {
  try {
    parse_command_line(typed_tree(), args);
  } catch (const CliParseError& error) {
    return error;
  }
  ADD_FAILURE() << "parsed " << ::testing::PrintToString(args);
  return CliParseError(CliParseError::Kind::Invalid, "");
}

TEST(ParseCommandLine, ValuesSplitAtADelimiter) {
  // Splitting and appending combine in order, and duplicates are kept, giving three values.
  Matches m = parse_command_line(typed_tree(), {"agents", "--kind", "vector,telegraf", "--kind", "telegraf"});
  auto [name, agents] = m.take_subcommand();
  EXPECT_EQ(agents.take_all("kind"), (std::vector<std::string>{"vector", "telegraf", "telegraf"}));
  // "Telegraf" fails on case, and the error names the failing piece rather than the whole word.
  // The 51 characters are the expected text's length.
  EXPECT_EQ(typed_failure({"agents", "--kind", "vector,Telegraf"}).text().substr(0, 51),
            "error: invalid value 'Telegraf' for '--kind <KIND>'");
  Matches by = parse_command_line(typed_tree(), {"agents", "summary", "--by", "health,", "--by", "sync"});
  EXPECT_EQ(by.subcommand[0].subcommand[0].take_all("by"), (std::vector<std::string>{"health", "", "sync"}));
}

TEST(ParseCommandLine, OptionsShutOutTheSubcommand) {
  const std::string more = "\nFor more information, try '--help'.\n";
  // Both agents' own --kind and the global --output shut out summary once they follow "agents".
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"agents", "--kind", "vector", "summary", "--by", "health"},
                                             {"agents", "--output", "json", "summary", "--by", "health"}}) {
    EXPECT_EQ(typed_failure(args).text(),
              "error: unexpected argument 'summary' found\n\nUsage: quillctl agents [OPTIONS] [COMMAND]\n" + more);
  }
  // After summary, --kind is no longer accepted: it belongs to agents, not summary.
  EXPECT_EQ(typed_failure({"agents", "summary", "--by", "health", "--kind", "vector"}).text().substr(0, 42),
            "error: unexpected argument '--kind' found\n");
  // A global before "agents" or after the subcommand's own options does not shut it out.
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"--output", "json", "agents", "summary", "--by", "health"},
                                             {"agents", "summary", "--by", "health", "--output", "json"}}) {
    Matches m = parse_command_line(typed_tree(), args);
    EXPECT_EQ(m.take_one("output"), "json");
    EXPECT_EQ(m.subcommand[0].subcommand[0].take_all("by"), std::vector<std::string>{"health"});
  }
}

TEST(ParseCommandLine, RequiredCompanionsAndHiddenVariableValues) {
  const std::string more = "\nFor more information, try '--help'.\n";
  // A missing companion is reported like a missing required argument. The usage lists only the
  // always-required --token.
  EXPECT_EQ(typed_failure({"enroll", "--token", "t", "--cert", "c.pem"}).text(),
            "error: the following required arguments were not provided:\n  --key <KEY>\n\n"
            "Usage: quillctl enroll [OPTIONS] --token <TOKEN>\n" +
                more);
  EXPECT_EQ(typed_failure({"enroll", "--token", "t", "--key", "k.pem"}).text(),
            "error: the following required arguments were not provided:\n  --cert <CERT>\n\n"
            "Usage: quillctl enroll [OPTIONS] --token <TOKEN>\n" +
                more);
  Matches both = parse_command_line(typed_tree(), {"enroll", "--token", "t", "--cert", "c", "--key", "k"});
  EXPECT_EQ(both.subcommand[0].take_one("key"), "k");

  // read_environment must run on the tree before parsing; without it, "enroll" alone would fail
  // for lack of --token.
  CommandSpec root = typed_tree();
  FakeVariables env({{"QM_TOKEN", "qmn_secret"}, {"QM_URL", "https://agents"}});
  read_environment(root, env);
  Matches from_env = parse_command_line(root, {"enroll"});
  EXPECT_EQ(from_env.subcommand[0].take_one("token"), "qmn_secret");
  std::string help;
  try {
    parse_command_line(root, {"enroll", "--help"});
  } catch (const CliParseError& error) {
    help = error.text();
  }
  // A hidden value shows "[env: NAME]" only, and the token text must not appear anywhere in the
  // help. A visible one shows "NAME=value".
  EXPECT_NE(help.find("Token [env: QM_TOKEN]\n"), std::string::npos) << help;
  EXPECT_EQ(help.find("qmn_secret"), std::string::npos) << help;
  EXPECT_NE(help.find("Where [env: QM_URL=https://agents]\n"), std::string::npos) << help;
}

TEST(ParseCommandLine, RequiredUnlessAnotherIsGiven) {
  const std::string more = "\nFor more information, try '--help'.\n";
  EXPECT_EQ(typed_failure({"owner"}).text(),
            "error: the following required arguments were not provided:\n  --team <TEAM>\n\n"
            "Usage: quillctl owner [OPTIONS]\n" +
                more);
  // As with reason and quiet, the error first names the argument that declares the conflict.
  EXPECT_EQ(typed_failure({"owner", "--team", "sre", "--none"}).text(),
            "error: the argument '--none' cannot be used with '--team <TEAM>'\n\n"
            "Usage: quillctl owner [OPTIONS]\n" +
                more);
  EXPECT_TRUE(parse_command_line(typed_tree(), {"owner", "--none"}).subcommand[0].flag("none"));
  EXPECT_EQ(parse_command_line(typed_tree(), {"owner", "--team", "sre"}).subcommand[0].take_one("team"), "sre");
}

TEST(ParseCommandLine, TypedNumbers) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;  // empty: accepted
  };
  // An empty reason means the value is accepted. The cases cover both int64 limits, a leading "+",
  // overflow in each direction, a fraction, a lone "-", and an empty string, which has its own
  // message.
  const std::vector<Case> cases = {
      {{"--to", "-9223372036854775808"}, ""},
      {{"--to", "+12"}, ""},
      {{"--to", "9223372036854775808"},
       "'9223372036854775808' for '--to <TO>': number too large to fit in target type"},
      {{"--to", "-9223372036854775809"},
       "'-9223372036854775809' for '--to <TO>': number too small to fit in target type"},
      {{"--to", "1.5"}, "'1.5' for '--to <TO>': invalid digit found in string"},
      {{"--to", "-"}, "'-' for '--to <TO>': invalid digit found in string"},
      {{"--to", ""}, "'' for '--to <TO>': cannot parse integer from empty string"},
      {{"--minutes", "5"}, ""},
      {{"--minutes", "60"}, ""},
      {{"--minutes", "4"}, "'4' for '--minutes <MINUTES>': 4 is not in 5..=60"},
      {{"--minutes", "61"}, "'61' for '--minutes <MINUTES>': 61 is not in 5..=60"},
      {{"--minutes", "7.5"}, "'7.5' for '--minutes <MINUTES>': invalid digit found in string"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"enroll", "--token", "t"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.reason.empty()) {
      Matches m = parse_command_line(typed_tree(), args);
      // The option name minus its "--" is the id ("--to" gives "to"). The stored text must read
      // back to the same number as the original argument.
      EXPECT_EQ(checked_int64(*m.subcommand[0].take_one(c.args[0].substr(2))), *parse_int64(c.args[1]));
    } else {
      EXPECT_EQ(typed_failure(args).text(),
                "error: invalid value " + c.reason + "\n\nFor more information, try '--help'.\n");
    }
  }
  EXPECT_EQ(parse_int64("-42"), -42);
  // Leading zeros are accepted; an inner space makes the whole text fail.
  EXPECT_EQ(parse_int64("0042"), 42);
  EXPECT_EQ(parse_int64("4 2"), std::nullopt);
}

TEST(JaroSimilarity, KnownScores) {
  EXPECT_DOUBLE_EQ(jaro_similarity("abc", "abc"), 1.0);
  EXPECT_DOUBLE_EQ(jaro_similarity("", "x"), 0.0);
  // Eight of the twelve letters match in order: MART and A align directly, and HT against TH
  // counts one transposition. The score is (6/6 + 6/6 + 5/6) / 3, which is about 0.9444.
  EXPECT_NEAR(jaro_similarity("MARTHA", "MARHTA"), 0.9444, 1e-4);
  // These two pairs fall on either side of 0.7.
  EXPECT_LT(jaro_similarity("yaml", "table"), 0.7);
  EXPECT_GT(jaro_similarity("approved", "approve"), 0.7);
}

}  // namespace
}  // namespace qm::commands
