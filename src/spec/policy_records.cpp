#include "spec/policy_records.h"

#include "spec/record_table.h"

namespace qm::spec {
namespace {

constexpr WriteRule kNonEmpty = WriteRule::NonEmpty;
constexpr WriteRule kWhenTrue = WriteRule::WhenTrue;

const RecordTable kAppliesTo{"AppliesTo",
                             {
                                 field<&AppliesTo::agent_kinds>("agentKinds", kRequired),
                             }};

const RecordTable kWindow{"Window",
                          {
                              field<&Window::days>("days", kRequired),
                              field<&Window::from>("from", kRequired),
                              field<&Window::to>("to", kRequired),
                              field<&Window::time_zone>("timeZone", kRequired),
                          }};

const RecordTable kStage{"Stage",
                         {
                             field<&Stage::name>("name", kRequired),
                             field<&Stage::selector>("selector", kRequired),
                             field<&Stage::bake_time>("bakeTime"),
                             field<&Stage::windows>("windows", kOptional, kNonEmpty),
                             field<&Stage::approval>("approval", kOptional, kWhenTrue),
                         }};

const RecordTable kGuardrails{"Guardrails",
                              {
                                  field<&Guardrails::min_in_sync_ratio>("minInSyncRatio"),
                                  field<&Guardrails::max_health_regression>("maxHealthRegression"),
                                  field<&Guardrails::max_not_reporting>("maxNotReporting"),
                              }};

const RecordTable kRolloutPolicy{"RolloutPolicy",
                                 {
                                     field<&RolloutPolicy::applies_to>("appliesTo", kRequired),
                                     field<&RolloutPolicy::stages>("stages", kRequired),
                                     field<&RolloutPolicy::guardrails>("guardrails"),
                                 }};

const RecordTable kApprovalPolicy{
    "ApprovalPolicy",
    {
        field<&ApprovalPolicy::any_host>("anyHost", kRequired),
        field<&ApprovalPolicy::require_external_ref>("requireExternalRef", kOptional, kWhenTrue),
        field<&ApprovalPolicy::external_ref_pattern>("externalRefPattern"),
    }};

const RecordTable kPlacement{"Placement",
                             {
                                 field<&Placement::among>("among", kRequired),
                                 field<&Placement::count>("count", kRequired),
                                 field<&Placement::spread>("spread"),
                                 field<&Placement::label>("label", kRequired),
                                 field<&Placement::grace>("grace"),
                             }};

}  // namespace

void read_value(const Json& value, ReadPath& path, AppliesTo& out) {
  read_record(kAppliesTo, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, Window& out) {
  read_record(kWindow, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, Stage& out) {
  read_record(kStage, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, Guardrails& out) {
  read_record(kGuardrails, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, RolloutPolicy& out) {
  read_record(kRolloutPolicy, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, ApprovalPolicy& out) {
  read_record(kApprovalPolicy, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, Placement& out) {
  read_record(kPlacement, value, path, &out);
}

Json serialize_applies_to(const AppliesTo& v) { return write_record(kAppliesTo, &v); }
Json serialize_window(const Window& v) { return write_record(kWindow, &v); }
Json serialize_stage(const Stage& v) { return write_record(kStage, &v); }
Json serialize_guardrails(const Guardrails& v) { return write_record(kGuardrails, &v); }
Json serialize_rollout_policy(const RolloutPolicy& v) { return write_record(kRolloutPolicy, &v); }
Json serialize_approval_policy(const ApprovalPolicy& v) {
  return write_record(kApprovalPolicy, &v);
}
Json serialize_placement(const Placement& v) { return write_record(kPlacement, &v); }

}  // namespace qm::spec

