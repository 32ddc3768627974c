#include "commands/connections/connection_args.h"

#include <gtest/gtest.h>

#include "commands/connections/connection_command.h"
#include "commands/framework/arg_parser.h"
#include "commands/testing/command_runs.h"

namespace qm::commands {
namespace {

// A grammar that holds the connection command alone, as the root grammar
// adds it.
CommandSpec connection_only_root() { return testing::grammar_of(kConnectionCommand); }

ConnectionCommand parse(std::vector<std::string> args) {
  args.insert(args.begin(), "connection");
  Matches matches = parse_command_line(connection_only_root(), args);
  auto [name, sub] = matches.take_subcommand();
  EXPECT_EQ(name, "connection");
  return connection_command_from_matches(sub);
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

TEST(ConnectionArgs, EverySubcommandIsReadIntoItsAlternative) {
  using namespace connection;
  EXPECT_TRUE(std::holds_alternative<List>(parse({"list"})));
  EXPECT_EQ(std::get<Show>(parse({"show", "ldap main"})).connection, "ldap main");
  EXPECT_EQ(std::get<Create>(parse({"create", "defs/new.json"})).file, "defs/new.json");
  Update update = std::get<Update>(parse({"update", "ldap", "/abs/up.json"}));
  EXPECT_EQ(update.connection, "ldap");
  EXPECT_EQ(update.file, "/abs/up.json");
  EXPECT_EQ(std::get<Delete>(parse({"delete", "ldap"})).connection, "ldap");
  EXPECT_EQ(std::get<Runs>(parse({"runs", "ldap"})).connection, "ldap");
  EXPECT_EQ(std::get<connection::Run>(parse({"run", "ldap"})).connection, "ldap");
  Apply apply = std::get<Apply>(parse({"apply", "ldap", "run-7"}));
  EXPECT_EQ(apply.connection, "ldap");
  EXPECT_EQ(apply.run, "run-7");
  Discard discard = std::get<Discard>(parse({"discard", "ldap", "run-8"}));
  EXPECT_EQ(discard.connection, "ldap");
  EXPECT_EQ(discard.run, "run-8");
  EXPECT_EQ(std::get<CloudSetup>(parse({"cloud-setup", "gc"})).connection, "gc");
  EXPECT_EQ(std::get<CloudDiscover>(parse({"cloud-discover", "-"})).file, "-");
  CloudManage manage = std::get<CloudManage>(parse({"cloud-manage", "gc", "renew"}));
  EXPECT_EQ(manage.connection, "gc");
  EXPECT_EQ(manage.action, "renew");
  EXPECT_EQ(manage.resource, std::nullopt);
  CloudUse use = std::get<CloudUse>(parse({"cloud-use", "gc", "use.json"}));
  EXPECT_EQ(use.connection, "gc");
  EXPECT_EQ(use.file, "use.json");
  CloudUsage usage = std::get<CloudUsage>(parse({"cloud-usage", "gc", "layers/web"}));
  EXPECT_EQ(usage.connection, "gc");
  EXPECT_EQ(usage.usage, "layers/web");
  CloudUsageManage usage_manage = std::get<CloudUsageManage>(parse({"cloud-usage-manage", "gc", "web", "rotate"}));
  EXPECT_EQ(usage_manage.usage, "web");
  EXPECT_EQ(usage_manage.action, "rotate");
  CloudDraft draft = std::get<CloudDraft>(parse({"cloud-draft", "gc", "web", "exports"}));
  EXPECT_EQ(draft.usage, "web");
  EXPECT_EQ(draft.phase, "exports");
  CloudCheck check = std::get<CloudCheck>(parse({"cloud-check", "gc", "web", "logs"}));
  EXPECT_EQ(check.connection, "gc");
  EXPECT_EQ(check.usage, "web");
  EXPECT_EQ(check.signal, "logs");
}

TEST(ConnectionArgs, ResourceOptionAnywhereAfterTheSubcommand) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"cloud-manage", "--resource", "r-1", "gc", "check"},
                                                                {"cloud-manage", "gc", "--resource", "r-1", "check"},
                                                                {"cloud-manage", "gc", "check", "--resource=r-1"}}) {
    auto manage = std::get<connection::CloudManage>(parse(args));
    EXPECT_EQ(manage.connection, "gc") << ::testing::PrintToString(args);
    EXPECT_EQ(manage.action, "check");
    EXPECT_EQ(manage.resource, "r-1");
  }
}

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
    EXPECT_EQ(error.text().substr(0, c.message.size()), c.message) << c.name << "\n" << error.text();
  }
}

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
    EXPECT_EQ(error.text().substr(0, error.text().find('\n')), c.first_line) << c.name << "\n" << error.text();
  }
}

TEST(ConnectionArgs, BareCommandShowsItsHelpAsAFailure) {
  CliParseError bare = failure({});
  EXPECT_EQ(bare.kind(), CliParseError::Kind::HelpOnBare);
  EXPECT_EQ(bare.exit_code(), 2);
  EXPECT_EQ(bare.text().substr(0, 50), "Connections to outside systems that write labels\n\n");
}

TEST(ConnectionArgs, HelpListsTheSubcommandsInOrder) {
  CliParseError help = failure({"--help"});
  EXPECT_EQ(help.kind(), CliParseError::Kind::HelpRequested);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"list", "Connections with their last and held runs"},
      {"show", "One connection"},
      {"create", "Create a connection from a JSON file (name, kind, config, credential, label_keys, limits)"},
      {"update", "Update a connection from a JSON file (config, credential, label_keys, limits, enabled)"},
      {"delete", "Delete a connection with the labels it wrote"},
      {"runs", "Runs, newest first"},
      {"run", "Run a pulled connection now (directory: a team sync) and wait for it"},
      {"apply", "Apply a held run"},
      {"discard", "Discard a held run"},
      {"cloud-setup", "Inspect a linked Grafana Cloud stack and its usages (tenant admin)"},
      {"cloud-discover", "Preview discovered endpoints with a management CAP JSON request (use - for stdin)"},
      {"cloud-manage", "Check, renew, retire or disconnect connection management credentials"},
      {"cloud-use", "Configure a Layer export from a JSON request (use - for stdin)"},
      {"cloud-usage", "Inspect a Layer's Grafana export setup"},
      {"cloud-usage-manage", "Provision or rotate a Layer's writer"},
      {"cloud-draft", "Create or resume a reviewed Layer export grant or output draft"},
      {"cloud-check", "Send one synthetic writer check from the control plane"},
      {"help", "Print this message or the help of the given subcommand(s)"},
  };
  std::size_t at = 0;
  for (const auto& [name, about] : expected) {
    std::size_t line = help.text().find("\n  " + name + " ", at);
    ASSERT_NE(line, std::string::npos) << name << "\n" << help.text();
    std::size_t end = help.text().find('\n', line + 1);
    std::string text = help.text().substr(line + 1, end - line - 1);
    EXPECT_EQ(text.substr(text.find_first_not_of(' ', name.size() + 2)), about) << name;
    at = end;
  }
}

}  // namespace
}  // namespace qm::commands
