/*
 * Checks all seven Settings kinds through one table of type-erased helpers, so each test loops
 * over kinds by name instead of repeating itself per type. Every kind must read an empty table or
 * empty array as its defaults and write {} back. Every kind must also round-trip a fully filled
 * document unchanged and produce an exact error text for each malformed case. WriteRules pins down
 * which defaults are written and which are dropped, and covers the positional Heartbeat form.
 */
#include "spec/settings_records.h"

#include <functional>

#include <gtest/gtest.h>

#include "spec/test_support.h"

namespace qm::spec {
namespace {

using core::Json;
using testing::json;
using testing::read_error;

// Reads a value as the record and writes it back.
template <class T>
Json round_trip(const Json& value) {
  // Reads the Json as T and writes it back through the write_value overload for T, so the result
  // shows exactly what the writer keeps.
  return write_value(read_typed<T>(value));
}

// Pairs a kind name with a round trip and an error reader bound to one record type, so one vector
// can hold kinds of different types.
struct SettingsKind {
  std::string name;
  std::function<Json(const Json&)> round_trip;
  std::function<std::string(const std::string&)> error;
};

template <class T>
SettingsKind settings_kind(std::string name) {
  // Both lambdas capture nothing; the record type is fixed by the template argument T.
  return {std::move(name), [](const Json& v) { return round_trip<T>(v); },
          [](const std::string& text) { return read_error<T>(text); }};
}

const std::vector<SettingsKind>& all_settings() {
  // Built once on first call. The order here must match the case order in FullRecordsRoundTrip,
  // which asserts both the count and each name.
  static const std::vector<SettingsKind> kinds = {
      settings_kind<TelegrafSettings>("telegraf"),   settings_kind<ElasticSettings>("elastic-agent"),
      settings_kind<VectorSettings>("vector"),       settings_kind<JourneySettings>("journeys"),
      settings_kind<RetentionSettings>("retention"), settings_kind<AssistantSettings>("assistant"),
      settings_kind<AlertingSettings>("alerting"),
  };
  return kinds;
}

TEST(SettingsTest, EmptyTablesAndArraysReadAsDefaults) {
  for (const SettingsKind& kind : all_settings()) {
    // Both an empty table and an empty array give a record whose every field is absent or empty,
    // so nothing is written.
    EXPECT_EQ(kind.round_trip(json("{}")), json("{}")) << kind.name;
    EXPECT_EQ(kind.round_trip(json("[]")), json("{}")) << kind.name;
  }
}

TEST(SettingsTest, FullRecordsRoundTrip) {
  // Each document sets every key of its kind and uses edge values: the u32 maximum and 0, empty
  // strings, duplicate list entries and an empty nested heartbeat. All of these must survive
  // unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"telegraf", R"({"renderLevel": 2, "watchInterval": "30s",
                       "heartbeat": {"interval": "1m", "logLevel": "info", "logLimit": 100},
                       "status": {"fail": "x", "warn": ""}, "projectedLabels": ["site"]})"},
      {"elastic-agent", R"({"renderLevel": 0, "pollTimeout": "5m", "projectedLabels": ["a", "a"],
                            "upgradeSourceUri": "https://artifacts.example.com"})"},
      {"vector", R"({"renderLevel": 4294967295, "pollInterval": "15s", "heartbeat": {},
                     "projectedLabels": ["dc"],
                     "telemetry": {"enabled": true, "interval": "30s",
                                   "selector": {"matchLabels": {"env": "prod"}}}})"},
      {"journeys", R"({"renderLevel": 1, "metricLabels": ["site"], "failedRunsKept": 50,
                       "passedRunsKept": 0})"},
      {"retention", R"({"statusEvents": "30d", "agentLogs": "7d", "secretDeliveries": "90d",
                        "artifactsUnreferenced": "14d", "silentAgents": "2d",
                        "diagnostics": "3d"})"},
      {"assistant", R"({"defaultModel": "m", "promptAddendum": ""})"},
      {"alerting", R"({"labels": ["team", "team"], "requiredTags": ["env"],
                       "requiredAnyTags": ["a", "b"], "forbiddenTags": ["host"],
                       "forbiddenAlertLabels": ["severity"]})"},
  };
  ASSERT_EQ(cases.size(), all_settings().size());
  // Index i pairs a case with the kind at the same position; the name check stops a silent
  // mismatch if either list is reordered.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const SettingsKind& kind = all_settings()[i];
    ASSERT_EQ(kind.name, cases[i].first);
    Json full = json(cases[i].second);
    EXPECT_EQ(kind.round_trip(full), full) << kind.name;
  }
}

TEST(SettingsTest, WriteRules) {
  // Nested records with a value stay, even when empty; empty lists go.
  EXPECT_EQ(round_trip<VectorSettings>(json(R"({"telemetry": {}})")), json(R"({"telemetry": {"enabled": false}})"));
  EXPECT_EQ(round_trip<TelegrafSettings>(json(R"({"heartbeat": {}, "status": {}})")),
            json(R"({"heartbeat": {}, "status": {}})"));
  EXPECT_EQ(round_trip<TelegrafSettings>(json(R"({"projectedLabels": []})")), json("{}"));
  // A zero renderLevel is a present optional, so it is written back, unlike an empty list.
  EXPECT_EQ(round_trip<TelegrafSettings>(json(R"({"renderLevel": 0})")), json(R"({"renderLevel": 0})"));
  VectorTelemetry empty = read_typed<VectorTelemetry>(json("{}"));
  EXPECT_EQ(empty, VectorTelemetry{});
  // An empty selector table gives a selector that is set yet empty.
  VectorTelemetry all_hosts = read_typed<VectorTelemetry>(json(R"({"selector": {}})"));
  ASSERT_TRUE(all_hosts.selector);
  EXPECT_TRUE(all_hosts.selector->empty());
  // Positional heartbeats.
  EXPECT_EQ(read_typed<Heartbeat>(json(R"(["1m", "debug", 100])")), (Heartbeat{"1m", "debug", 100}));
  // Trailing positional elements may be left off; ["1m"] leaves logLevel and logLimit unset.
  EXPECT_EQ(read_typed<Heartbeat>(json(R"(["1m"])")), (Heartbeat{"1m", std::nullopt, std::nullopt}));
}

TEST(SettingsTest, Errors) {
  // Each case names the kind to test, the input text and the full expected message.
  struct Case {
    std::string kind;
    std::string text;
    std::string message;
  };
  // Messages prefix the field path, with [i] for an array element as in heartbeat[2], and an
  // unknown-field message lists the keys in table order.
  const std::vector<Case> cases = {
      {"telegraf", R"({"heartbeat": {"logLimit": -1}})",
       "heartbeat.logLimit: invalid value: integer `-1`, expected u32"},
      {"vector", R"({"heartbeat": {"logLimit": -1}})", "heartbeat.logLimit: invalid value: integer `-1`, expected u32"},
      {"telegraf", R"({"watchinterval": "1m"})",
       "watchinterval: unknown field `watchinterval`, expected one of `renderLevel`, "
       "`watchInterval`, `heartbeat`, `status`, `projectedLabels`"},
      {"telegraf", R"({"pollInterval": "1m"})",
       "pollInterval: unknown field `pollInterval`, expected one of `renderLevel`, "
       "`watchInterval`, `heartbeat`, `status`, `projectedLabels`"},
      {"vector", R"({"telemetry": {"selector": "env=prod"}})", "telemetry.selector: selector must be a table"},
      {"vector", R"({"telemetry": {"enabled": "true"}})",
       R"(telemetry.enabled: invalid type: string "true", expected a boolean)"},
      {"vector", R"({"telemetry": {"on": true}})",
       "telemetry.on: unknown field `on`, expected one of `enabled`, `interval`, `selector`"},
      {"telegraf", R"({"renderLevel": 4294967296})", "renderLevel: invalid value: integer `4294967296`, expected u32"},
      {"telegraf", R"({"renderLevel": -1})", "renderLevel: invalid value: integer `-1`, expected u32"},
      {"telegraf", R"({"renderLevel": "2"})", R"(renderLevel: invalid type: string "2", expected u32)"},
      {"telegraf", R"({"renderLevel": 2.0})", "renderLevel: invalid type: floating point `2.0`, expected u32"},
      {"telegraf", R"({"heartbeat": ["1m", "info", 100, 1]})",
       "heartbeat: invalid length 4, expected fewer elements in array"},
      {"telegraf", R"({"heartbeat": ["1m", "info", -1]})", "heartbeat[2]: invalid value: integer `-1`, expected u32"},
      {"telegraf", R"({"heartbeat": {"level": "x"}})",
       "heartbeat.level: unknown field `level`, expected one of `interval`, `logLevel`, "
       "`logLimit`"},
      {"telegraf", R"({"status": {"ok": "x"}})", "status.ok: unknown field `ok`, expected `fail` or `warn`"},
      {"telegraf", R"({"projectedLabels": ["a", 1]})",
       "projectedLabels[1]: invalid type: integer `1`, expected a string"},
      {"assistant", R"({"model": "m"})", "model: unknown field `model`, expected `defaultModel` or `promptAddendum`"},
      {"elastic-agent", R"({"upgradeSourceUri": 1})", "upgradeSourceUri: invalid type: integer `1`, expected a string"},
      {"journeys", R"({"failedRunsKept": true})", "failedRunsKept: invalid type: boolean `true`, expected u32"},
      {"retention", R"({"silentAgents": 86400})", "silentAgents: invalid type: integer `86400`, expected a string"},
      {"alerting", R"({"labels": "team"})", R"(labels: invalid type: string "team", expected a sequence)"},
      {"alerting", R"([[], [], [], [], [], []])", "invalid length 6, expected fewer elements in array"},
      {"retention", R"("30d")", R"(invalid type: string "30d", expected struct RetentionSettings)"},
  };
  for (const Case& c : cases) {
    // Looks the kind up by name; ASSERT_NE stops the test if a case names a kind that all_settings
    // lacks.
    auto kind = std::find_if(all_settings().begin(), all_settings().end(),
                             [&](const SettingsKind& k) { return k.name == c.kind; });
    ASSERT_NE(kind, all_settings().end());
    EXPECT_EQ(kind->error(c.text), c.message) << c.kind << " " << c.text;
  }
}

}  // namespace
}  // namespace qm::spec
