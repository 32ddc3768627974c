/*
 * Tests the journey views by their exact table text and by expect_json_mode, which checks each
 * view's output in JSON mode. The lists run from one table of cases, while the detail and pairing
 * views have tests of their own.
 */
#include "commands/journey/journey_views.h"

#include "commands/output/view_test_support.h"

namespace qm::commands {
namespace {

using core::Json;
using testing::expect_json_mode;
using testing::json;
using testing::table_text;

using View = void (*)(CommandContext&, const Json&);

// Nested columns show "-" when the parent member is not an object, as with the runners "x" of
// "bare" and a runner given as a plain string. Booleans print as yes and no, and timestamps lose
// their fractional seconds.
TEST(JourneyViews, Lists) {
  struct Case {
    View view;
    std::string items;
    std::string text;
  };
  const std::vector<Case> cases = {
      {[](CommandContext& ctx, const Json& reply) { print_list_reply(ctx, reply, journeys_view()); },
       R"([{"name":"login","owner":"web","interval":"5m","runners":{"total":3,"passed":2,"failed":1,"error":0,
            "stale":0},"last_run_at":"2024-05-01T10:00:00.5Z"},{"name":"bare","runners":"x"}])",
       "NAME   OWNER  INTERVAL  RUNNERS  PASSED  FAILED  ERROR  STALE  LAST RUN\n"
       "login  web    5m        3        2       1       0      0      2024-05-01T10:00:00Z\n"
       "bare   -      -         -        -       -       -      -      -\n"},
      {print_journey_run_results,
       R"([{"runner":{"name":"eu-1"},"result":"passed","duration_ms":812,"run_id":"jr1"},
           {"runner":"eu-2","result":"failed","message":"timeout"}])",
       "RUNNER  RESULT  MS   RUN  MESSAGE\n"
       "eu-1    passed  812  jr1  -\n"
       "-       failed  -    -    timeout\n"},
      {[](CommandContext& ctx, const Json& reply) { print_list_reply(ctx, reply, journey_runs_view()); },
       R"([{"id":"jr1","runner":"eu-2","result":"error","started_at":"2024-05-01T10:00:00.5Z","duration_ms":5}])",
       "RUN  RUNNER  RESULT  STARTED               MS  MESSAGE\n"
       "jr1  eu-2    error   2024-05-01T10:00:00Z  5   -\n"},
      {print_explore_runners,
       R"([{"name":"laptop","paired":true,"online":false,"open_sessions":1,"sessions":2,
            "last_seen_at":"2024-05-01T10:00:00.5Z"}])",
       "RUNNER  PAIRED  ONLINE  SESSIONS  MAX  LAST SEEN\n"
       "laptop  yes     no      1         2    2024-05-01T10:00:00Z\n"},
      {print_explore_sessions,
       R"([{"id":"s1","runner":{"name":"laptop"},"start_url":"https://app","expires_at":"2024-05-01T11:00:00.5Z"},
           {"id":"s2","runner":"laptop"}])",
       "SESSION  RUNNER  START URL    UNTIL\n"
       "s1       laptop  https://app  2024-05-01T11:00:00Z\n"
       "s2       -       -            -\n"},
  };
  // Every case is checked three ways: with its items, with an empty reply, and in JSON mode.
  for (const Case& c : cases) {
    // Each list view reads its rows from the reply's "items".
    Json reply = {{"items", json(c.items)}};
    EXPECT_EQ(table_text([&](CommandContext& ctx) { c.view(ctx, reply); }), c.text) << c.items;
    std::string bare = table_text([&](CommandContext& ctx) { c.view(ctx, json("{}")); });
    // With an empty reply each list prints only its header, so the text has exactly one newline,
    // at its end.
    EXPECT_EQ(bare.find('\n'), bare.size() - 1) << bare;
    expect_json_mode(reply, [&](CommandContext& ctx) { c.view(ctx, reply); });
  }
}

TEST(JourneyViews, JourneyDetail) {
  // The detail fields every case shares: the selector shows its display_name, and the runners are
  // joined with commas.
  const std::string fields =
      "name:     login\n"
      "owner:    web\n"
      "path:     journeys/login.toml\n"
      "interval: 5m\n"
      "timeout:  30s\n"
      "selector: site=eu\n"
      "runners:  eu-1,eu-2\n"
      "last run: 2024-05-01T10:00:00Z\n";
  // The base's last_run_at has milliseconds, which the expected "last run" line drops.
  const std::string base =
      R"("name":"login","owner":"web","path":"journeys/login.toml","interval":"5m","timeout":"30s",)"
      R"("selector":{"matchLabels":{"site":"eu"},"display_name":"site=eu"},"runners":["eu-1","eu-2"],)"
      R"("last_run_at":"2024-05-01T10:00:00.123Z")";
  struct Case {
    std::string extra;
    std::string tail;
  };
  // The extra members decide the tail. A string reason adds an "unplaced" line, and a non-empty
  // runner_states adds a blank line and a table. A null or numeric reason, an empty array and an
  // object add nothing.
  const std::vector<Case> cases = {
      {"", ""},
      {R"(,"unplaced_reason":"no runner matches","runner_states":[])", "unplaced: no runner matches\n"},
      {R"(,"unplaced_reason":null,"runner_states":[{"runner":"eu-1","result":"passed","stale":false,
           "started_at":"2024-05-01T09:59:00.5Z"}])",
       "\nRUNNER  RESULT  STALE  LAST RUN              MESSAGE\n"
       "eu-1    passed  no     2024-05-01T09:59:00Z  -\n"},
      {R"(,"unplaced_reason":3,"runner_states":{"runner":"x"})", ""},
      // The server's text cannot reach the terminal as control characters.
      {R"(,"unplaced_reason":"a\u001b[2J\nforged: line")", "unplaced: a\\x1b[2J\\x0aforged: line\n"},
  };
  for (const Case& c : cases) {
    Json journey = json("{" + base + c.extra + "}");
    EXPECT_EQ(table_text([&](CommandContext& ctx) { print_journey(ctx, journey); }), fields + c.tail) << c.extra;
    expect_json_mode(journey, [&](CommandContext& ctx) { print_journey(ctx, journey); });
  }
  // Without a display_name, the selector's own pairs are joined as key=value with commas, numbers
  // as well as strings.
  EXPECT_EQ(
      table_text([&](CommandContext& ctx) { print_journey(ctx, json(R"({"selector":{"env":"prod","tier":1}})")); }),
      "name:     -\nowner:    -\npath:     -\ninterval: -\ntimeout:  -\nselector: env=prod,tier=1\n"
      "runners:  -\nlast run: -\n");
}

// The pairing time keeps its fractional seconds, unlike the time columns of the lists.
TEST(JourneyViews, RunnerPairing) {
  Json pairing = json(R"({"expires_at":"2024-05-01T10:15:00.5Z","command":"qm-runner pair ABCD"})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_runner_pairing(ctx, pairing); }),
            "Run on the computer to lend (until 2024-05-01T10:15:00.5Z; the code works once):\n"
            "\n"
            "  qm-runner pair ABCD\n"
            "\n"
            "It serves your exploration sessions until stopped with Ctrl-C.\n");
  // An empty pairing reply still prints the whole message, with "-" for the time and the command.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_runner_pairing(ctx, json("{}")); }),
            "Run on the computer to lend (until -; the code works once):\n\n  -\n\n"
            "It serves your exploration sessions until stopped with Ctrl-C.\n");
  expect_json_mode(pairing, [&](CommandContext& ctx) { print_runner_pairing(ctx, pairing); });
}

}  // namespace
}  // namespace qm::commands
