/*
 * Declares one constexpr RecordTable per policy record type. Each row pairs a spec key with the
 * member it fills, says whether the key is kRequired or kOptional, and for some rows adds a write
 * rule. read_into hands the same table to read_record and the serialize_ functions hand it to
 * write_record, so reading a record and writing it back use one list of keys.
 */
#include "spec/policy_records.h"

#include "spec/record_table.h"

namespace qm::spec {
namespace {

// Short names for the write rules, placed after the required flag in a row; here windows uses
// kNonEmpty, and approval and requireExternalRef use kWhenTrue.
constexpr WriteRule kNonEmpty = WriteRule::NonEmpty;
constexpr WriteRule kWhenTrue = WriteRule::WhenTrue;

// clang-format off
constexpr RecordTable kAppliesTo{"AppliesTo", std::array{
    record_field<&AppliesTo::agent_kinds>("agentKinds", kRequired),
}};
// clang-format on

// clang-format off
constexpr RecordTable kWindow{"Window", std::array{
    record_field<&Window::days>("days", kRequired),
    record_field<&Window::from>("from", kRequired),
    record_field<&Window::to>("to", kRequired),
    record_field<&Window::time_zone>("timeZone", kRequired),
}};
// clang-format on

// clang-format off
constexpr RecordTable kStage{"Stage", std::array{
    record_field<&Stage::name>("name", kRequired),
    record_field<&Stage::selector>("selector", kRequired),
    record_field<&Stage::bake_time>("bakeTime"),
    record_field<&Stage::windows>("windows", kOptional, kNonEmpty),
    record_field<&Stage::approval>("approval", kOptional, kWhenTrue),
}};
// clang-format on

// clang-format off
constexpr RecordTable kGuardrails{"Guardrails", std::array{
    record_field<&Guardrails::min_in_sync_ratio>("minInSyncRatio"),
    record_field<&Guardrails::max_health_regression>("maxHealthRegression"),
    record_field<&Guardrails::max_not_reporting>("maxNotReporting"),
}};
// clang-format on

// clang-format off
constexpr RecordTable kRolloutPolicy{"RolloutPolicy", std::array{
    record_field<&RolloutPolicy::applies_to>("appliesTo", kRequired),
    record_field<&RolloutPolicy::stages>("stages", kRequired),
    record_field<&RolloutPolicy::guardrails>("guardrails"),
}};
// clang-format on

// clang-format off
constexpr RecordTable kApprovalPolicy{"ApprovalPolicy", std::array{
    record_field<&ApprovalPolicy::any_host>("anyHost", kRequired),
    record_field<&ApprovalPolicy::require_external_ref>("requireExternalRef", kOptional, kWhenTrue),
    record_field<&ApprovalPolicy::external_ref_pattern>("externalRefPattern"),
}};
// clang-format on

// clang-format off
constexpr RecordTable kPlacement{"Placement", std::array{
    record_field<&Placement::among>("among", kRequired),
    record_field<&Placement::count>("count", kRequired),
    record_field<&Placement::spread>("spread"),
    record_field<&Placement::label>("label", kRequired),
    record_field<&Placement::grace>("grace"),
}};
// clang-format on

}  // namespace

// The overload is picked by the type of out. Adding a field means adding a row to its table, and
// that row then takes part in both reading and serializing.
void read_into(core::ValueReader& reader, AppliesTo& out) { read_record(kAppliesTo, reader, out); }
void read_into(core::ValueReader& reader, Window& out) { read_record(kWindow, reader, out); }
// Stage rows leave bakeTime, windows and approval without kRequired; a test stage giving only name
// and selector gets no finding of its own.
void read_into(core::ValueReader& reader, Stage& out) { read_record(kStage, reader, out); }
void read_into(core::ValueReader& reader, Guardrails& out) { read_record(kGuardrails, reader, out); }
void read_into(core::ValueReader& reader, RolloutPolicy& out) { read_record(kRolloutPolicy, reader, out); }
void read_into(core::ValueReader& reader, ApprovalPolicy& out) { read_record(kApprovalPolicy, reader, out); }
// Placement rows leave spread and grace without kRequired; the placement tests leave both out and
// get only the label finding.
void read_into(core::ValueReader& reader, Placement& out) { read_record(kPlacement, reader, out); }

// Each builds its Json from the same table read_into uses, so the keys written are the spec keys
// read, such as minInSyncRatio or bakeTime.
Json serialize_applies_to(const AppliesTo& v) { return write_record(kAppliesTo, v); }
Json serialize_window(const Window& v) { return write_record(kWindow, v); }
Json serialize_stage(const Stage& v) { return write_record(kStage, v); }
Json serialize_guardrails(const Guardrails& v) { return write_record(kGuardrails, v); }
Json serialize_rollout_policy(const RolloutPolicy& v) { return write_record(kRolloutPolicy, v); }
Json serialize_approval_policy(const ApprovalPolicy& v) { return write_record(kApprovalPolicy, v); }
Json serialize_placement(const Placement& v) { return write_record(kPlacement, v); }

}  // namespace qm::spec
