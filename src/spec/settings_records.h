/*
 * Declares the plain records that hold the seven Settings kinds and the Heartbeat, HeartbeatStatus
 * and VectorTelemetry records nested in them. It also declares their reader, serializer and
 * write_value overloads, which settings_records.cpp binds to tables. Absence is modelled two ways:
 * std::optional for scalars and nested records, and an empty vector for lists, which the writer
 * leaves out. The trailing comment on each kind gives the name the tests use to select it.
 * Defaulted equality lets tests compare a read record with a built one.
 */
#pragma once
// The records of the seven Settings objects and the three records nested in
// them. Every field is optional; texts such as durations and URLs are kept as
// written and checked later.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/selector.h"
#include "spec/record_io.h"

namespace qm::spec {

struct Heartbeat {
  std::optional<std::string> interval;
  std::optional<std::string> log_level;
  // u32 range: -1 and 4294967296 both fail to read.
  std::optional<std::uint32_t> log_limit;

  bool operator==(const Heartbeat&) const = default;
};

struct HeartbeatStatus {
  std::optional<std::string> fail;
  std::optional<std::string> warn;

  bool operator==(const HeartbeatStatus&) const = default;
};

struct VectorTelemetry {
  // Not optional: an empty telemetry table reads as false and writes "enabled": false back.
  bool enabled = false;
  std::optional<std::string> interval;
  // An empty selector table reads as a present but empty selector, which differs from leaving the
  // key out.
  std::optional<core::LabelSelector> selector;

  bool operator==(const VectorTelemetry&) const = default;
};

struct TelegrafSettings {  // "telegraf"
  // Kept as given within the u32 range; 0 is written back rather than dropped.
  std::optional<std::uint32_t> render_level;
  std::optional<std::string> watch_interval;
  std::optional<Heartbeat> heartbeat;
  std::optional<HeartbeatStatus> status;
  // Read as a list of strings; duplicates are kept and an empty list is not written.
  std::vector<std::string> projected_labels;

  bool operator==(const TelegrafSettings&) const = default;
};

struct ElasticSettings {  // "elastic-agent"
  std::optional<std::uint32_t> render_level;
  std::optional<std::string> poll_timeout;
  std::vector<std::string> projected_labels;
  // Kept as text; a number here is a type error.
  std::optional<std::string> upgrade_source_uri;

  bool operator==(const ElasticSettings&) const = default;
};

struct VectorSettings {  // "vector"
  std::optional<std::uint32_t> render_level;
  std::optional<std::string> poll_interval;
  std::optional<Heartbeat> heartbeat;
  std::vector<std::string> projected_labels;
  std::optional<VectorTelemetry> telemetry;

  bool operator==(const VectorSettings&) const = default;
};

struct JourneySettings {  // "journeys"
  std::optional<std::uint32_t> render_level;
  // Same non-empty write rule as the projected label lists.
  std::vector<std::string> metric_labels;
  // Counts in u32; 0 is a valid value and is written back.
  std::optional<std::uint32_t> failed_runs_kept;
  std::optional<std::uint32_t> passed_runs_kept;

  bool operator==(const JourneySettings&) const = default;
};

struct RetentionSettings {  // "retention"
  // Durations as written, such as "30d"; a bare number of seconds is rejected as not a string.
  std::optional<std::string> status_events;
  std::optional<std::string> agent_logs;
  std::optional<std::string> secret_deliveries;
  std::optional<std::string> artifacts_unreferenced;
  std::optional<std::string> silent_agents;
  std::optional<std::string> diagnostics;

  bool operator==(const RetentionSettings&) const = default;
};

struct AssistantSettings {  // "assistant"
  std::optional<std::string> default_model;
  std::optional<std::string> prompt_addendum;

  bool operator==(const AssistantSettings&) const = default;
};

struct AlertingSettings {  // "alerting"
  // Each of the five lists follows the non-empty write rule, and a plain string instead of a list
  // fails as not a sequence.
  std::vector<std::string> labels;
  std::vector<std::string> required_tags;
  std::vector<std::string> required_any_tags;
  std::vector<std::string> forbidden_tags;
  std::vector<std::string> forbidden_alert_labels;

  bool operator==(const AlertingSettings&) const = default;
};

void read_into(core::ValueReader& reader, Heartbeat& out);
void read_into(core::ValueReader& reader, HeartbeatStatus& out);
void read_into(core::ValueReader& reader, VectorTelemetry& out);
void read_into(core::ValueReader& reader, TelegrafSettings& out);
void read_into(core::ValueReader& reader, ElasticSettings& out);
void read_into(core::ValueReader& reader, VectorSettings& out);
void read_into(core::ValueReader& reader, JourneySettings& out);
void read_into(core::ValueReader& reader, RetentionSettings& out);
void read_into(core::ValueReader& reader, AssistantSettings& out);
void read_into(core::ValueReader& reader, AlertingSettings& out);

Json serialize_heartbeat(const Heartbeat& v);
Json serialize_heartbeat_status(const HeartbeatStatus& v);
Json serialize_vector_telemetry(const VectorTelemetry& v);
Json serialize_telegraf_settings(const TelegrafSettings& v);
Json serialize_elastic_settings(const ElasticSettings& v);
Json serialize_vector_settings(const VectorSettings& v);
Json serialize_journey_settings(const JourneySettings& v);
Json serialize_retention_settings(const RetentionSettings& v);
Json serialize_assistant_settings(const AssistantSettings& v);
Json serialize_alerting_settings(const AlertingSettings& v);

// Overloads found by type when a nested Heartbeat, HeartbeatStatus or VectorTelemetry is written,
// and by the tests' generic round trip.
inline Json write_value(const Heartbeat& v) { return serialize_heartbeat(v); }
inline Json write_value(const HeartbeatStatus& v) { return serialize_heartbeat_status(v); }
inline Json write_value(const VectorTelemetry& v) { return serialize_vector_telemetry(v); }
inline Json write_value(const TelegrafSettings& v) { return serialize_telegraf_settings(v); }
inline Json write_value(const ElasticSettings& v) { return serialize_elastic_settings(v); }
inline Json write_value(const VectorSettings& v) { return serialize_vector_settings(v); }
inline Json write_value(const JourneySettings& v) { return serialize_journey_settings(v); }
inline Json write_value(const RetentionSettings& v) { return serialize_retention_settings(v); }
inline Json write_value(const AssistantSettings& v) { return serialize_assistant_settings(v); }
inline Json write_value(const AlertingSettings& v) { return serialize_alerting_settings(v); }

}  // namespace qm::spec
