// Every record type: a full value reads, writes back to the same JSON, and
// the written JSON reads to the same record.
#include <gtest/gtest.h>

#include "spec/metadata.h"
#include "spec/policy_records.h"
#include "spec/secret_journey_records.h"
#include "spec/settings_records.h"
#include "spec/template_records.h"
#include "spec/test_support.h"

namespace qm::spec {
namespace {

using core::Json;

// Each type in RecordTypes needs a specialization; the primary template is only declared, so a
// missing sample stops compilation.
template <class T>
struct Sample;

// Defines Sample<Type>::value(), which parses the JSON text again on every call.
#define QM_SAMPLE(Type, text)                           \
  template <>                                           \
  struct Sample<Type> {                                 \
    static Json value() { return testing::json(text); } \
  }

// Each sample must already be in the writer's output form, because the test compares the written
// JSON with it: a field the writer would leave out must be absent here, and one it writes must be
// present.
QM_SAMPLE(Metadata, R"({"name": "a", "owner": "t", "description": "d", "labels": {"k": "v"}})");
QM_SAMPLE(Use, R"({"template": "t", "with": {"p": [1, {"label": "zone"}]}, "tags": {"a": "1"},
                   "alertLabels": {"b": "2"}, "notes": "n"})");
// Only two members are given, so for the comparison to hold, the writer must leave out every other
// field of UseDefaults as read from this sample.
QM_SAMPLE(UseDefaults, R"({"tags": {"a": "1"}, "alertLabels": {"b": "2"}})");
QM_SAMPLE(ForEach, R"({"param": "ports", "tag": "port"})");
QM_SAMPLE(Param, R"({"type": "duration", "required": true, "default": "5s", "values": ["5s"],
                     "alert": true, "description": "d"})");
QM_SAMPLE(Alert, R"({"expr": "up", "absent": "x", "window": "5m", "for": "1m", "summary": "s",
                     "description": "d", "labels": {"severity": "page"}})");
QM_SAMPLE(AppliesTo, R"({"agentKinds": ["telegraf", "elastic-agent", "quillmesh-agent", "vector"]})");
QM_SAMPLE(Window, R"({"days": ["Sat"], "from": "01:00", "to": "05:00", "timeZone": "UTC"})");
QM_SAMPLE(Stage, R"({"name": "s", "selector": {"matchLabels": {"ring": "0"}}, "bakeTime": "1h",
                     "windows": [{"days": [], "from": "a", "to": "b", "timeZone": "UTC"}],
                     "approval": true})");
// The zero in maxHealthRegression is expected back in the written JSON, so that field is written
// even at zero.
QM_SAMPLE(Guardrails, R"({"minInSyncRatio": 0.9, "maxHealthRegression": 0.0, "maxNotReporting": 1.0})");
QM_SAMPLE(RolloutPolicy, R"({"appliesTo": {"agentKinds": ["vector"]},
                             "stages": [{"name": "all", "selector": {}}],
                             "guardrails": {"minInSyncRatio": 0.5}})");
QM_SAMPLE(ApprovalPolicy, R"({"anyHost": {"matchExpressions": [{"key": "env", "operator": "In",
                              "values": ["prod"]}]}, "requireExternalRef": true,
                              "externalRefPattern": "^X"})");
QM_SAMPLE(Placement, R"({"among": {}, "count": 2, "spread": "zone", "label": {"p": "1"},
                         "grace": "5m"})");
QM_SAMPLE(SecretSource, R"({"connection": "c", "path": "p", "key": "k"})");
// maxLength 0 is expected back; kSecretConstraints gives both of its fields the Always rule.
QM_SAMPLE(SecretConstraints, R"({"charset": "printable", "maxLength": 0})");
// source lacks key, the optional third field of SecretSource, so the test expects the writer to
// leave an unset key out.
QM_SAMPLE(Secret, R"({"minAssurance": "high", "grant": {}, "constraints": {"charset": "any"},
                      "source": {"connection": "c", "path": "p"}})");
QM_SAMPLE(Viewport, R"({"width": 1, "height": 2})");
QM_SAMPLE(Browser, R"({"startUrl": "https://x", "allowHosts": ["x"], "viewport": {"width": 1,
                       "height": 2}})");
QM_SAMPLE(Desktop, R"({"app": "a.exe"})");
QM_SAMPLE(SecretRef, R"({"secretRef": "S"})");
// browser is absent and evidence false is present: kJourney writes evidence with the Always rule,
// while secrets, written only when non-empty, has one entry here.
QM_SAMPLE(Journey, R"({"interval": "1m", "timeout": "10s", "selector": {}, "desktop": {"app": "a"},
                       "secrets": {"s": {"secretRef": "S"}}, "script": "x", "evidence": false})");
QM_SAMPLE(Heartbeat, R"({"interval": "1m", "logLevel": "info", "logLimit": 5})");
QM_SAMPLE(HeartbeatStatus, R"({"fail": "f", "warn": "w"})");
QM_SAMPLE(VectorTelemetry, R"({"enabled": true, "interval": "15s", "selector": {}})");
// An empty heartbeat object and an empty fail string are expected back unchanged.
QM_SAMPLE(TelegrafSettings, R"({"renderLevel": 1, "watchInterval": "1s", "heartbeat": {},
                                "status": {"fail": ""}, "projectedLabels": ["a"]})");
QM_SAMPLE(ElasticSettings, R"({"renderLevel": 1, "pollTimeout": "1s", "projectedLabels": ["a"],
                               "upgradeSourceUri": "https://u"})");
QM_SAMPLE(VectorSettings, R"({"renderLevel": 1, "pollInterval": "1s", "heartbeat": {"logLimit": 1},
                              "projectedLabels": ["a"], "telemetry": {"enabled": false}})");
QM_SAMPLE(JourneySettings, R"({"renderLevel": 1, "metricLabels": ["a"], "failedRunsKept": 1,
                               "passedRunsKept": 2})");
QM_SAMPLE(RetentionSettings, R"({"statusEvents": "1d", "agentLogs": "1d", "secretDeliveries": "1d",
                                 "artifactsUnreferenced": "1d", "silentAgents": "1d",
                                 "diagnostics": "1d"})");
QM_SAMPLE(AssistantSettings, R"({"defaultModel": "m", "promptAddendum": "p"})");
QM_SAMPLE(AlertingSettings, R"({"labels": ["a"], "requiredTags": ["b"], "requiredAnyTags": ["c"],
                                "forbiddenTags": ["d"], "forbiddenAlertLabels": ["e"]})");

// Empty fixture; TYPED_TEST_SUITE instantiates each test once per type in RecordTypes.
template <class T>
class RecordRoundTripTest : public ::testing::Test {};

using RecordTypes =
    ::testing::Types<Metadata, Use, UseDefaults, ForEach, Param, Alert, AppliesTo, Window, Stage, Guardrails,
                     RolloutPolicy, ApprovalPolicy, Placement, SecretSource, SecretConstraints, Secret, Viewport,
                     Browser, Desktop, SecretRef, Journey, Heartbeat, HeartbeatStatus, VectorTelemetry,
                     TelegrafSettings, ElasticSettings, VectorSettings, JourneySettings, RetentionSettings,
                     AssistantSettings, AlertingSettings>;
TYPED_TEST_SUITE(RecordRoundTripTest, RecordTypes);

TYPED_TEST(RecordRoundTripTest, ReadWriteRead) {
  Json sample = Sample<TypeParam>::value();
  TypeParam first = read_typed<TypeParam>(sample);
  Json written = write_value(first);
  // The written JSON must equal the sample exactly, so the samples pin down key names and which
  // fields are written.
  EXPECT_EQ(written, sample);
  // Reading the written JSON must give an equal record, which needs operator== on every record
  // type.
  EXPECT_EQ(read_typed<TypeParam>(written), first);
}

}  // namespace
}  // namespace qm::spec
