/*
 * Binds each settings record to a RecordTable that lists its members with their Json keys. The
 * read_into and serialize_* functions work by handing that table to read_record or write_record.
 * The table is the single description of a record: its entry order sets the positional array order
 * and the order in which unknown-field errors list accepted keys. Its first argument is the struct
 * name shown in type and length errors. Nested records such as Heartbeat are read and written
 * through their own tables via the matching read_into and write_value overloads.
 */
#include "spec/settings_records.h"

#include "spec/record_table.h"

namespace qm::spec {
namespace {

// Write rule for list fields: paired with kOptional, an empty list is left out of the written
// Json, so {"projectedLabels": []} writes back as {}.
constexpr WriteRule kNonEmpty = WriteRule::NonEmpty;

// clang-format off
constexpr RecordTable kHeartbeat{"Heartbeat", std::array{
    record_field<&Heartbeat::interval>("interval"),
    record_field<&Heartbeat::log_level>("logLevel"),
    record_field<&Heartbeat::log_limit>("logLimit"),
}};
// clang-format on

// clang-format off
constexpr RecordTable kHeartbeatStatus{"HeartbeatStatus", std::array{
    record_field<&HeartbeatStatus::fail>("fail"),
    record_field<&HeartbeatStatus::warn>("warn"),
}};
// clang-format on

// clang-format off
constexpr RecordTable kVectorTelemetry{"VectorTelemetry", std::array{
    record_field<&VectorTelemetry::enabled>("enabled"),
    record_field<&VectorTelemetry::interval>("interval"),
    record_field<&VectorTelemetry::selector>("selector"),
}};
// clang-format on

// clang-format off
constexpr RecordTable kTelegraf{"TelegrafSettings", std::array{
    record_field<&TelegrafSettings::render_level>("renderLevel"),
    record_field<&TelegrafSettings::watch_interval>("watchInterval"),
    record_field<&TelegrafSettings::heartbeat>("heartbeat"),
    record_field<&TelegrafSettings::status>("status"),
    record_field<&TelegrafSettings::projected_labels>("projectedLabels", kOptional, kNonEmpty),
}};
// clang-format on

// clang-format off
constexpr RecordTable kElastic{"ElasticSettings", std::array{
    record_field<&ElasticSettings::render_level>("renderLevel"),
    record_field<&ElasticSettings::poll_timeout>("pollTimeout"),
    record_field<&ElasticSettings::projected_labels>("projectedLabels", kOptional, kNonEmpty),
    record_field<&ElasticSettings::upgrade_source_uri>("upgradeSourceUri"),
}};
// clang-format on

// clang-format off
constexpr RecordTable kVector{"VectorSettings", std::array{
    record_field<&VectorSettings::render_level>("renderLevel"),
    record_field<&VectorSettings::poll_interval>("pollInterval"),
    record_field<&VectorSettings::heartbeat>("heartbeat"),
    record_field<&VectorSettings::projected_labels>("projectedLabels", kOptional, kNonEmpty),
    record_field<&VectorSettings::telemetry>("telemetry"),
}};
// clang-format on

// clang-format off
constexpr RecordTable kJourneys{"JourneySettings", std::array{
    record_field<&JourneySettings::render_level>("renderLevel"),
    record_field<&JourneySettings::metric_labels>("metricLabels", kOptional, kNonEmpty),
    record_field<&JourneySettings::failed_runs_kept>("failedRunsKept"),
    record_field<&JourneySettings::passed_runs_kept>("passedRunsKept"),
}};
// clang-format on

// clang-format off
constexpr RecordTable kRetention{"RetentionSettings", std::array{
    record_field<&RetentionSettings::status_events>("statusEvents"),
    record_field<&RetentionSettings::agent_logs>("agentLogs"),
    record_field<&RetentionSettings::secret_deliveries>("secretDeliveries"),
    record_field<&RetentionSettings::artifacts_unreferenced>("artifactsUnreferenced"),
    record_field<&RetentionSettings::silent_agents>("silentAgents"),
    record_field<&RetentionSettings::diagnostics>("diagnostics"),
}};
// clang-format on

// clang-format off
constexpr RecordTable kAssistant{"AssistantSettings", std::array{
    record_field<&AssistantSettings::default_model>("defaultModel"),
    record_field<&AssistantSettings::prompt_addendum>("promptAddendum"),
}};
// clang-format on

// clang-format off
constexpr RecordTable kAlerting{"AlertingSettings", std::array{
    record_field<&AlertingSettings::labels>("labels", kOptional, kNonEmpty),
    record_field<&AlertingSettings::required_tags>("requiredTags", kOptional, kNonEmpty),
    record_field<&AlertingSettings::required_any_tags>("requiredAnyTags", kOptional, kNonEmpty),
    record_field<&AlertingSettings::forbidden_tags>("forbiddenTags", kOptional, kNonEmpty),
    record_field<&AlertingSettings::forbidden_alert_labels>("forbiddenAlertLabels", kOptional, kNonEmpty),
}};
// clang-format on

}  // namespace

// Each reader accepts either a keyed table, where any key not in the table is an error, or an
// array filled in table order. For Heartbeat, ["1m"] sets interval only, and four elements are too
// many.
void read_into(core::ValueReader& reader, Heartbeat& out) { read_record(kHeartbeat, reader, out); }
void read_into(core::ValueReader& reader, HeartbeatStatus& out) { read_record(kHeartbeatStatus, reader, out); }
void read_into(core::ValueReader& reader, VectorTelemetry& out) { read_record(kVectorTelemetry, reader, out); }
// TelegrafSettings reads its nested heartbeat and status through the Heartbeat and HeartbeatStatus
// overloads above, so their errors carry a heartbeat. or status. prefix.
void read_into(core::ValueReader& reader, TelegrafSettings& out) { read_record(kTelegraf, reader, out); }
void read_into(core::ValueReader& reader, ElasticSettings& out) { read_record(kElastic, reader, out); }
// VectorSettings shares the Heartbeat table with Telegraf, so the same bad logLimit gives the same
// message under either kind.
void read_into(core::ValueReader& reader, VectorSettings& out) { read_record(kVector, reader, out); }
void read_into(core::ValueReader& reader, JourneySettings& out) { read_record(kJourneys, reader, out); }
// Retention durations are read as strings; a number such as 86400 is a type error.
void read_into(core::ValueReader& reader, RetentionSettings& out) { read_record(kRetention, reader, out); }
void read_into(core::ValueReader& reader, AssistantSettings& out) { read_record(kAssistant, reader, out); }
// AlertingSettings has five list fields, so a six-element array is rejected.
void read_into(core::ValueReader& reader, AlertingSettings& out) { read_record(kAlerting, reader, out); }

// Writers emit present optionals even when empty, so a read {"heartbeat": {}} writes back as
// {"heartbeat": {}}. Plain members such as VectorTelemetry::enabled are written at their default
// value.
Json serialize_heartbeat(const Heartbeat& v) { return write_record(kHeartbeat, v); }
Json serialize_heartbeat_status(const HeartbeatStatus& v) { return write_record(kHeartbeatStatus, v); }
Json serialize_vector_telemetry(const VectorTelemetry& v) { return write_record(kVectorTelemetry, v); }
Json serialize_telegraf_settings(const TelegrafSettings& v) { return write_record(kTelegraf, v); }
Json serialize_elastic_settings(const ElasticSettings& v) { return write_record(kElastic, v); }
Json serialize_vector_settings(const VectorSettings& v) { return write_record(kVector, v); }
Json serialize_journey_settings(const JourneySettings& v) { return write_record(kJourneys, v); }
Json serialize_retention_settings(const RetentionSettings& v) { return write_record(kRetention, v); }
Json serialize_assistant_settings(const AssistantSettings& v) { return write_record(kAssistant, v); }
// Every AlertingSettings member is a list under the non-empty rule, so a default record writes as
// {}.
Json serialize_alerting_settings(const AlertingSettings& v) { return write_record(kAlerting, v); }

}  // namespace qm::spec
