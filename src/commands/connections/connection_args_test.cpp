/*
 * Checks how the parser of `quillctl connection` reads its words, apart from what the handlers do:
 * where the --resource option may stand, which fixed value lists each subcommand takes, how
 * missing, surplus or repeated words fail, and what a bare `connection` prints. Each case puts the
 * group word "connection" in front and then either runs the command against a scripted transport
 * or collects the parse error. The message checks compare only a prefix or the first line, so
 * later text such as usage lines can change without breaking them.
 */
#include "commands/connections/connection_args.h"

#include <gtest/gtest.h>

#include "commands/connections/connection_command.h"
#include "commands/framework/arg_parser.h"
#include "commands/testing/command_runs.h"

namespace qm::commands {
namespace {

// Puts the group word in front so each case lists only the subcommand and its words, then returns
// the error the parser raises; an empty list therefore parses the bare group.
CliParseError failure(std::vector<std::string> args) {
  args.insert(args.begin(), "connection");
  return testing::parse_error(kConnectionCommand, args);
}

// The three orders put --resource before the connection, between the positionals, and after them
// in the --name=value form. Each must give the same single request, whose body carries the action
// and the resource as resource_id.
TEST(ConnectionArgs, ResourceOptionAnywhereAfterTheSubcommand) {
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"cloud-manage", "--resource", "r-1", "gc", "check"},
                                             {"cloud-manage", "gc", "--resource", "r-1", "check"},
                                             {"cloud-manage", "gc", "check", "--resource=r-1"}}) {
    // A fresh context for each order, so the request count checked below covers only that order.
    testing::TestContext t;
    t.transport->reply_json(api::HttpMethod::Post, "/api/v1/connections/gc/grafana-cloud/manage", 200,
                            core::Json::object());
    args.insert(args.begin(), "connection");
    const testing::Outcome outcome = testing::run_outcome(kConnectionCommand, args, t);
    EXPECT_EQ(outcome.status, 0) << outcome.error;
    ASSERT_EQ(t.transport->requests().size(), 1u) << ::testing::PrintToString(args);
    EXPECT_EQ(testing::body_json(t.transport->requests()[0]), (core::Json{{"action", "check"}, {"resource_id", "r-1"}}))
        << ::testing::PrintToString(args);
  }
}

// Values must match exactly, case included, and each subcommand takes only its own list: "retire"
// and "rotate" are valid words, but in the other subcommand's list. The message names the value
// placeholder and gives the possible values in the order of the kCloud... arrays.
TEST(ConnectionArgs, ValueListsAreExactAndBelongToTheirSubcommand) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"case matters",
       {"cloud-manage", "gc", "Renew"},
       "error: invalid value 'Renew' for '<ACTION>'\n  [possible values: check, renew, retire, disconnect]\n"},
      {"retire is no writer action",
       {"cloud-usage-manage", "gc", "web", "retire"},
       "error: invalid value 'retire' for '<ACTION>'\n  [possible values: provision, rotate]\n"},
      {"rotate is no credential action",
       {"cloud-manage", "gc", "rotate"},
       "error: invalid value 'rotate' for '<ACTION>'\n  [possible values: check, renew, retire, disconnect]\n"},
      {"phase",
       {"cloud-draft", "gc", "web", "grants"},
       "error: invalid value 'grants' for '<PHASE>'\n  [possible values: secrets, exports]\n"},
      {"signal",
       {"cloud-check", "gc", "web", "traces"},
       "error: invalid value 'traces' for '<SIGNAL>'\n  [possible values: metrics, logs]\n"},
  };
  for (const Case& c : cases) {
    CliParseError error = failure(c.args);
    EXPECT_EQ(error.kind(), CliParseError::Kind::Invalid) << c.name;
    // Only the prefix is compared, so any text after the line of possible values may change.
    EXPECT_EQ(error.text().substr(0, c.message.size()), c.message) << c.name << "\n" << error.text();
  }
}

// Every case here fails with exit code 2. In the cloud-discover case only FILE is taken, so "gc"
// fills FILE and "-" is a surplus word, not standard input.
TEST(ConnectionArgs, MissingAndSurplusValuesAreUsageErrors) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string first_line;
  } cases[] = {
      {"apply without its run", {"apply", "ldap"}, "error: the following required arguments were not provided:"},
      {"show without a connection", {"show"}, "error: the following required arguments were not provided:"},
      {"a word after list", {"list", "extra"}, "error: unexpected argument 'extra' found"},
      {"discover names no connection", {"cloud-discover", "gc", "-"}, "error: unexpected argument '-' found"},
      {"resource without a value",
       {"cloud-manage", "gc", "check", "--resource"},
       "error: a value is required for '--resource <RESOURCE>' but none was supplied"},
      {"resource twice",
       {"cloud-manage", "gc", "check", "--resource", "a", "--resource", "b"},
       "error: the argument '--resource <RESOURCE>' cannot be used multiple times"},
      {"no such subcommand", {"sync", "ldap"}, "error: unrecognized subcommand 'sync'"},
  };
  for (const Case& c : cases) {
    CliParseError error = failure(c.args);
    EXPECT_EQ(error.exit_code(), 2) << c.name;
    // Compares the text up to the first line break; a text with no line break is compared whole,
    // because find gives npos.
    EXPECT_EQ(error.text().substr(0, error.text().find('\n')), c.first_line) << c.name << "\n" << error.text();
  }
}

// With no subcommand, the group's help goes out as an error of kind HelpOnBare with status 2. Its
// first 50 characters are the 48-character about text of kConnectionCommand followed by a blank
// line.
TEST(ConnectionArgs, BareCommandShowsItsHelpAsAFailure) {
  CliParseError bare = failure({});
  EXPECT_EQ(bare.kind(), CliParseError::Kind::HelpOnBare);
  EXPECT_EQ(bare.exit_code(), 2);
  EXPECT_EQ(bare.text().substr(0, 50), "Connections to outside systems that write labels\n\n");
}

}  // namespace
}  // namespace qm::commands
