/*
 * Checks how `tenant show` lays out a tenant reply, and that the bare group needs a subcommand.
 */
#include "commands/admin/tenant_command.h"

#include "commands/testing/command_runs.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using testing::Outcome;
using testing::parse_error;
using testing::run_outcome;
using testing::TestContext;

TEST(TenantCommand, LimitsAndUsage) {
  struct Case {
    const char* name;
    std::string reply;
    std::string out;
  };
  // In the first reply "agents" has a null limit and "users" has no usage, so each shows "-" on
  // that side. In the second, usage is an array and is ignored, and the missing slug, name and
  // state each print "-".
  const std::vector<Case> cases = {
      {"usage names first, then limits alone",
       R"({"slug":"acme","display_name":"Acme Co","state":"active","usage":{"hosts":12,"agents":30},
           "limits":{"hosts":100,"users":50,"agents":null}})",
       "tenant: acme (Acme Co)\n"
       "state:  active\n"
       "agents: 30 / -\n"
       "hosts:  12 / 100\n"
       "users:  - / 50\n"},
      {"no slug or name, usage not an object", R"({"usage":[1],"limits":{"hosts":1}})",
       "tenant: - (-)\n"
       "state:  -\n"
       "hosts:  - / 1\n"},
  };
  // Each case gets a fresh context, so only its own reply is scripted.
  for (const Case& c : cases) {
    TestContext t;
    t.transport->reply(HttpMethod::Get, "/api/v1/tenant", 200, c.reply);
    Outcome show = run_outcome(kTenantCommand, {"tenant", "show"}, t);
    EXPECT_EQ(show.status, 0) << c.name << show.error;
    EXPECT_EQ(show.requests, std::vector<std::string>{"GET /api/v1/tenant"}) << c.name;
    EXPECT_EQ(show.out, c.out) << c.name;
  }
}

TEST(TenantCommand, TheGroupNeedsASubcommand) {
  EXPECT_EQ(parse_error(kTenantCommand, {"tenant"}).kind(), CliParseError::Kind::HelpOnBare);
}

}  // namespace
}  // namespace qm::commands
