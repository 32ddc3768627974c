#include "spec/settings_records.h"

#include "spec/record_table.h"

namespace qm::spec {
namespace {

constexpr WriteRule kNonEmpty = WriteRule::NonEmpty;

const RecordTable kHeartbeat{"Heartbeat",
                             {
                                 field<&Heartbeat::interval>("interval"),
                                 field<&Heartbeat::log_level>("logLevel"),
                                 field<&Heartbeat::log_limit>("logLimit"),
                             }};

const RecordTable kHeartbeatStatus{"HeartbeatStatus",
                                   {
                                       field<&HeartbeatStatus::fail>("fail"),
                                       field<&HeartbeatStatus::warn>("warn"),
                                   }};

const RecordTable kVectorTelemetry{"VectorTelemetry",
                                   {
                                       field<&VectorTelemetry::enabled>("enabled"),
                                       field<&VectorTelemetry::interval>("interval"),
                                       field<&VectorTelemetry::selector>("selector"),
                                   }};

const RecordTable kTelegraf{
    "TelegrafSettings",
    {
        field<&TelegrafSettings::render_level>("renderLevel"),
        field<&TelegrafSettings::watch_interval>("watchInterval"),
        field<&TelegrafSettings::heartbeat>("heartbeat"),
        field<&TelegrafSettings::status>("status"),
        field<&TelegrafSettings::projected_labels>("projectedLabels", kOptional, kNonEmpty),
    }};

const RecordTable kElastic{
    "ElasticSettings",
    {
        field<&ElasticSettings::render_level>("renderLevel"),
        field<&ElasticSettings::poll_timeout>("pollTimeout"),
        field<&ElasticSettings::projected_labels>("projectedLabels", kOptional, kNonEmpty),
        field<&ElasticSettings::upgrade_source_uri>("upgradeSourceUri"),
    }};

const RecordTable kVector{
    "VectorSettings",
    {
        field<&VectorSettings::render_level>("renderLevel"),
        field<&VectorSettings::poll_interval>("pollInterval"),
        field<&VectorSettings::heartbeat>("heartbeat"),
        field<&VectorSettings::projected_labels>("projectedLabels", kOptional, kNonEmpty),
        field<&VectorSettings::telemetry>("telemetry"),
    }};

const RecordTable kJourneys{
    "JourneySettings",
    {
        field<&JourneySettings::render_level>("renderLevel"),
        field<&JourneySettings::metric_labels>("metricLabels", kOptional, kNonEmpty),
        field<&JourneySettings::failed_runs_kept>("failedRunsKept"),
        field<&JourneySettings::passed_runs_kept>("passedRunsKept"),
    }};

const RecordTable kRetention{
    "RetentionSettings",
    {
        field<&RetentionSettings::status_events>("statusEvents"),
        field<&RetentionSettings::agent_logs>("agentLogs"),
        field<&RetentionSettings::secret_deliveries>("secretDeliveries"),
        field<&RetentionSettings::artifacts_unreferenced>("artifactsUnreferenced"),
        field<&RetentionSettings::silent_agents>("silentAgents"),
        field<&RetentionSettings::diagnostics>("diagnostics"),
    }};

const RecordTable kAssistant{"AssistantSettings",
                             {
                                 field<&AssistantSettings::default_model>("defaultModel"),
                                 field<&AssistantSettings::prompt_addendum>("promptAddendum"),
                             }};

const RecordTable kAlerting{
    "AlertingSettings",
    {
        field<&AlertingSettings::labels>("labels", kOptional, kNonEmpty),
        field<&AlertingSettings::required_tags>("requiredTags", kOptional, kNonEmpty),
        field<&AlertingSettings::required_any_tags>("requiredAnyTags", kOptional, kNonEmpty),
        field<&AlertingSettings::forbidden_tags>("forbiddenTags", kOptional, kNonEmpty),
        field<&AlertingSettings::forbidden_alert_labels>("forbiddenAlertLabels", kOptional,
                                                         kNonEmpty),
    }};

}  // namespace

void read_value(const Json& value, ReadPath& path, Heartbeat& out) {
  read_record(kHeartbeat, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, HeartbeatStatus& out) {
  read_record(kHeartbeatStatus, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, VectorTelemetry& out) {
  read_record(kVectorTelemetry, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, TelegrafSettings& out) {
  read_record(kTelegraf, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, ElasticSettings& out) {
  read_record(kElastic, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, VectorSettings& out) {
  read_record(kVector, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, JourneySettings& out) {
  read_record(kJourneys, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, RetentionSettings& out) {
  read_record(kRetention, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, AssistantSettings& out) {
  read_record(kAssistant, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, AlertingSettings& out) {
  read_record(kAlerting, value, path, &out);
}

Json serialize_heartbeat(const Heartbeat& v) { return write_record(kHeartbeat, &v); }
Json serialize_heartbeat_status(const HeartbeatStatus& v) {
  return write_record(kHeartbeatStatus, &v);
}
Json serialize_vector_telemetry(const VectorTelemetry& v) {
  return write_record(kVectorTelemetry, &v);
}
Json serialize_telegraf_settings(const TelegrafSettings& v) { return write_record(kTelegraf, &v); }
Json serialize_elastic_settings(const ElasticSettings& v) { return write_record(kElastic, &v); }
Json serialize_vector_settings(const VectorSettings& v) { return write_record(kVector, &v); }
Json serialize_journey_settings(const JourneySettings& v) { return write_record(kJourneys, &v); }
Json serialize_retention_settings(const RetentionSettings& v) {
  return write_record(kRetention, &v);
}
Json serialize_assistant_settings(const AssistantSettings& v) {
  return write_record(kAssistant, &v);
}
Json serialize_alerting_settings(const AlertingSettings& v) { return write_record(kAlerting, &v); }

}  // namespace qm::spec
