/*
 * Declares the records that carry rollout policies, approval policies and placements. Each record
 * has a read_into that fills it from a core::ValueReader and a serialize_ function that builds its
 * Json. The write_value overloads forward to those serializers, so code that writes by argument
 * type reaches them. Every record compares field by field through its defaulted ==, so a record
 * read back from its own written form can be compared with the first.
 */
#pragma once
// Bodies of rollout policies, approval policies and placements.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/selector.h"
#include "spec/kinds.h"
#include "spec/record_io.h"

namespace qm::core {

// Agent kinds inside spec records are read and written by their names.
template <>
struct EnumNames<AgentKind> {
  // Matching is case-sensitive, so "Telegraf" is rejected. These four names, in this order, are
  // the list an unknown kind's error message offers.
  static constexpr std::array<std::string_view, 4> names = {"telegraf", "elastic-agent", "quillmesh-agent", "vector"};
};

}  // namespace qm::core

namespace qm::spec {

struct AppliesTo {
  std::vector<AgentKind> agent_kinds;

  bool operator==(const AppliesTo&) const = default;
};

// A time window in which a rollout stage may start; the texts are the
// server's to interpret.
struct Window {
  std::vector<std::string> days;
  std::string from;
  std::string to;
  std::string time_zone;

  bool operator==(const Window&) const = default;
};

struct Stage {
  std::string name;
  core::LabelSelector selector;
  // When absent it is left out of the written form, as are windows when empty and approval when
  // false.
  std::optional<std::string> bake_time;
  std::vector<Window> windows;
  bool approval = false;

  bool operator==(const Stage&) const = default;
};

// Ratios that halt a rollout.
struct Guardrails {
  // Read without a range check, so 1.5 or -1 is accepted; a whole number such as 1 is written back
  // as a float.
  std::optional<double> min_in_sync_ratio;
  std::optional<double> max_health_regression;
  std::optional<double> max_not_reporting;

  bool operator==(const Guardrails&) const = default;
};

struct RolloutPolicy {
  AppliesTo applies_to;
  std::vector<Stage> stages;
  // May be left out when reading, but is written as {} even when the input had none.
  Guardrails guardrails;

  bool operator==(const RolloutPolicy&) const = default;
};

struct ApprovalPolicy {
  core::LabelSelector any_host;
  bool require_external_ref = false;
  std::optional<std::string> external_ref_pattern;

  bool operator==(const ApprovalPolicy&) const = default;
};

struct Placement {
  core::LabelSelector among;
  // Must be a whole number from 0 to 4294967295; negatives, larger values and any float, even 3.0,
  // are rejected.
  std::uint32_t count = 0;
  std::optional<std::string> spread;
  std::map<std::string, std::string> label;
  std::optional<std::string> grace;

  bool operator==(const Placement&) const = default;
};

void read_into(core::ValueReader& reader, AppliesTo& out);
void read_into(core::ValueReader& reader, Window& out);
void read_into(core::ValueReader& reader, Stage& out);
void read_into(core::ValueReader& reader, Guardrails& out);
void read_into(core::ValueReader& reader, RolloutPolicy& out);
void read_into(core::ValueReader& reader, ApprovalPolicy& out);
void read_into(core::ValueReader& reader, Placement& out);

Json serialize_applies_to(const AppliesTo& applies_to);
Json serialize_window(const Window& window);
Json serialize_stage(const Stage& stage);
Json serialize_guardrails(const Guardrails& guardrails);
Json serialize_rollout_policy(const RolloutPolicy& policy);
Json serialize_approval_policy(const ApprovalPolicy& policy);
Json serialize_placement(const Placement& placement);

inline Json write_value(const AppliesTo& v) { return serialize_applies_to(v); }
inline Json write_value(const Window& v) { return serialize_window(v); }
inline Json write_value(const Stage& v) { return serialize_stage(v); }
inline Json write_value(const Guardrails& v) { return serialize_guardrails(v); }
inline Json write_value(const RolloutPolicy& v) { return serialize_rollout_policy(v); }
inline Json write_value(const ApprovalPolicy& v) { return serialize_approval_policy(v); }
inline Json write_value(const Placement& v) { return serialize_placement(v); }

}  // namespace qm::spec
