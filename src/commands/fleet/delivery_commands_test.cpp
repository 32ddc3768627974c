/*
 * Tests of the placements and releases commands against a scripted transport. They check the
 * single GET, the table printed from each reply, the pretty JSON form, and the parse errors for
 * extra input.
 */
#include "commands/fleet/delivery_commands.h"

#include "commands/testing/command_runs.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using testing::json;
using testing::parse_error;
using testing::run_words;
using testing::TestContext;

TEST(DeliveryCommands, Placements) {
  // edge has two spread groups, empty has none, and lonely has one group with no hosts list and no
  // owner or label.
  const Json reply = json(R"({"items":[
      {"name":"edge","owner":"sre","label":"zone","groups":[
        {"spread_value":"eu","count":5,"hosts":["a","b","c"]},{"spread_value":"us","count":2,"hosts":["d","e","f"]}]},
      {"name":"empty","groups":[]},
      {"name":"lonely","groups":[{"spread_value":"x","count":3}]}],"other":1})");
  TestContext t;
  t.transport->reply_json(HttpMethod::Get, "/api/v1/placements", 200, reply);
  EXPECT_EQ(run_words(kPlacementsCommand, {"placements"}, t.ctx), 0);
  EXPECT_EQ(t.transport->request_lines(), std::vector<std::string>{"GET /api/v1/placements"});
  // One row per group, so empty prints no row. PICKED is hosts found over count, and SHORTFALL is
  // count minus picked, never below 0: eu has 3 of 5, giving 2, and us has 3 of 2, giving 0. A
  // missing owner, label or hosts prints -.
  EXPECT_EQ(t.out->text,
            "PLACEMENT  OWNER  LABEL  SPREAD  PICKED  SHORTFALL  HOSTS\n"
            "edge       sre    zone   eu      3/5     2          a,b,c\n"
            "edge       sre    zone   us      3/2     0          d,e,f\n"
            "lonely     -      -      x       0/3     3          -\n");
  TestContext j;
  j.ctx.json = true;
  j.transport->reply_json(HttpMethod::Get, "/api/v1/placements", 200, reply);
  EXPECT_EQ(run_words(kPlacementsCommand, {"placements"}, j.ctx), 0);
  // JSON mode prints the whole reply pretty, other member included.
  EXPECT_EQ(j.out->text, core::to_pretty_json(reply) + "\n");
}

TEST(DeliveryCommands, Releases) {
  TestContext t;
  t.transport->reply_json(HttpMethod::Get, "/api/v1/releases", 200, json(R"({"items":[
      {"agent_kind":"vector","revision":12,"rollout_id":"ro-4","set_at":"2024-05-01T10:00:00.999999Z"},
      {"agent_kind":"telegraf","revision":11}]})"));
  EXPECT_EQ(run_words(kReleasesCommand, {"releases"}, t.ctx), 0);
  // The table drops the fraction of set_at; a release without rollout_id or set_at prints - for
  // them.
  EXPECT_EQ(t.out->text,
            "AGENT KIND  REVISION  ROLLOUT  SET\n"
            "vector      12        ro-4     2024-05-01T10:00:00Z\n"
            "telegraf    11        -        -\n");
  // Neither command takes a positional word or an option.
  EXPECT_EQ(parse_error(kReleasesCommand, {"releases", "extra"}).kind(), CliParseError::Kind::Invalid);
  EXPECT_EQ(parse_error(kPlacementsCommand, {"placements", "--all"}).kind(), CliParseError::Kind::Invalid);
}

}  // namespace
}  // namespace qm::commands
