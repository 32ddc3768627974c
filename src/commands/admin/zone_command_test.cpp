/*
 * Runs the zone command end to end against a fake transport. Each test queues canned replies,
 * feeds the command words to run_outcome, and checks the requests sent, the printed output and any
 * error. The tests cover label parsing in create, delete by CIDR or id in both output modes, and
 * the list table.
 */
#include "commands/admin/zone_command.h"

#include "commands/testing/command_runs.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using testing::json;
using testing::Outcome;
using testing::parse_error;
using testing::run_outcome;
using testing::TestContext;

TEST(ZoneCommand, CreateParsesTheLabelsFirst) {
  TestContext t;
  t.transport->reply(HttpMethod::Post, "/api/v1/network-zones", 201, R"({"cidr":"10.0.0.0/8","id":"z1"})");
  Outcome create = run_outcome(kZoneCommand, {"zone", "create", "10.0.0.0/8", "site=ber", "tier=a", "site=muc"}, t);
  EXPECT_EQ(create.status, 0) << create.error;
  // site=muc replaces site=ber, because the later value of a repeated key is kept.
  EXPECT_EQ(*t.transport->requests().at(0).body, R"({"cidr":"10.0.0.0/8","labels":{"site":"muc","tier":"a"}})");
  EXPECT_EQ(create.out, "created zone 10.0.0.0/8 (z1)\n");

  TestContext wrong;
  Outcome refused = run_outcome(kZoneCommand, {"zone", "create", "10.0.0.0/8", "site"}, wrong);
  EXPECT_EQ(refused.error, "expected KEY=VALUE, got \"site\"");
  EXPECT_TRUE(refused.usage);
  // The bad label is refused while parsing, so the fake transport sees no request.
  EXPECT_TRUE(refused.requests.empty());
  // No labels at all is a parse error of kind Invalid, because the labels argument is required.
  EXPECT_EQ(parse_error(kZoneCommand, {"zone", "create", "10.0.0.0/8"}).kind(), CliParseError::Kind::Invalid);
}

TEST(ZoneCommand, DeleteByCidrOrIdShowsTheId) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> requests;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"zone", "delete", "10.0.0.0/8"},
       {"GET /api/v1/network-zones", "DELETE /api/v1/network-zones/z1"},
       "deleted zone z1\n"},
      {{"zone", "delete", "7C9E6679742540DE944BE07FC1F90AE7"},
       {"DELETE /api/v1/network-zones/7C9E6679742540DE944BE07FC1F90AE7"},
       "deleted zone 7C9E6679742540DE944BE07FC1F90AE7\n"},
  };
  for (const Case& c : cases) {
    for (bool json_mode : {false, true}) {
      TestContext t;
      t.ctx.json = json_mode;
      t.transport->reply_json(HttpMethod::Get, "/api/v1/network-zones", 200,
                              json(R"({"items":[{"cidr":"10.0.0.0/08","id":"z0"},{"cidr":"10.0.0.0/8","id":"z1"}]})"));
      // Both DELETE replies are queued in every run; the requests check shows which path was used.
      // The long id goes straight to DELETE without a GET.
      for (const char* path : {"/api/v1/network-zones/z1", "/api/v1/network-zones/7C9E6679742540DE944BE07FC1F90AE7"}) {
        t.transport->reply(HttpMethod::Delete, path, 200, R"({"deleted":1})");
      }
      Outcome deleted = run_outcome(kZoneCommand, c.args, t);
      EXPECT_EQ(deleted.status, 0) << deleted.error;
      EXPECT_EQ(deleted.requests, c.requests);
      // Delete passes no reply to print_done, so JSON mode prints {"ok": true} in place of the
      // message.
      EXPECT_EQ(deleted.out, json_mode ? "{\n  \"ok\": true\n}\n" : c.out);
    }
  }
  TestContext written_differently;
  written_differently.transport->reply_json(HttpMethod::Get, "/api/v1/network-zones", 200,
                                            json(R"({"items":[{"cidr":"10.0.0.0/8","id":"z1"}]})"));
  // The reverse case: a CIDR written differently from the server's finds nothing. The error names
  // the typed text and the endpoint.
  Outcome unknown = run_outcome(kZoneCommand, {"zone", "delete", "10.0.0.0/08"}, written_differently);
  EXPECT_EQ(unknown.error, "no \"10.0.0.0/08\" in /api/v1/network-zones");
}

TEST(ZoneCommand, List) {
  TestContext zones;
  zones.transport->reply(HttpMethod::Get, "/api/v1/network-zones", 200,
                         R"({"items":[{"id":"z1","cidr":"10.0.0.0/8","labels":{"tier":"a","site":"ber"}}]})");
  Outcome list = run_outcome(kZoneCommand, {"zone", "list"}, zones);
  EXPECT_EQ(list.status, 0) << list.error;
  // The labels object prints as KEY=VALUE pairs joined by commas, site before tier, although the
  // reply lists tier first.
  EXPECT_EQ(list.out,
            "ID  CIDR        LABELS\n"
            "z1  10.0.0.0/8  site=ber,tier=a\n");
}

}  // namespace
}  // namespace qm::commands
