#include "spec/template_records.h"

#include "spec/record_table.h"

namespace qm::spec {
namespace {

constexpr WriteRule kNonEmpty = WriteRule::NonEmpty;
constexpr WriteRule kWhenTrue = WriteRule::WhenTrue;

const RecordTable kUse{"Use",
                       {
                           field<&Use::template_name>("template", kRequired),
                           field<&Use::with>("with", kOptional, kNonEmpty),
                           field<&Use::tags>("tags", kOptional, kNonEmpty),
                           field<&Use::alert_labels>("alertLabels", kOptional, kNonEmpty),
                           field<&Use::notes>("notes"),
                       }};

const RecordTable kUseDefaults{"UseDefaults",
                               {
                                   field<&UseDefaults::tags>("tags", kOptional, kNonEmpty),
                                   field<&UseDefaults::alert_labels>("alertLabels", kOptional,
                                                                     kNonEmpty),
                               }};

const RecordTable kForEach{"ForEach",
                           {
                               field<&ForEach::param>("param", kRequired),
                               field<&ForEach::tag>("tag"),
                           }};

const RecordTable kParam{"Param",
                         {
                             field<&Param::type>("type", kRequired),
                             field<&Param::required>("required", kOptional, kWhenTrue),
                             field<&Param::default_value>("default"),
                             field<&Param::values>("values", kOptional, kNonEmpty),
                             field<&Param::alert>("alert", kOptional, kWhenTrue),
                             field<&Param::description>("description"),
                         }};

const RecordTable kAlert{"Alert",
                         {
                             field<&Alert::expr>("expr"),
                             field<&Alert::absent>("absent"),
                             field<&Alert::window>("window", kRequired),
                             field<&Alert::for_duration>("for", kRequired),
                             field<&Alert::summary>("summary"),
                             field<&Alert::description>("description"),
                             field<&Alert::labels>("labels", kOptional, kNonEmpty),
                         }};

}  // namespace

std::string_view param_type_name(ParamType type) {
  return EnumNames<ParamType>::names[static_cast<std::size_t>(type)];
}

void read_value(const Json& value, ReadPath& path, Use& out) {
  read_record(kUse, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, UseDefaults& out) {
  read_record(kUseDefaults, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, ForEach& out) {
  read_record(kForEach, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, Param& out) {
  read_record(kParam, value, path, &out);
}
void read_value(const Json& value, ReadPath& path, Alert& out) {
  read_record(kAlert, value, path, &out);
}

Json serialize_use(const Use& use) { return write_record(kUse, &use); }
Json serialize_use_defaults(const UseDefaults& defaults) {
  return write_record(kUseDefaults, &defaults);
}
Json serialize_for_each(const ForEach& for_each) { return write_record(kForEach, &for_each); }
Json serialize_param(const Param& param) { return write_record(kParam, &param); }
Json serialize_param_type(ParamType type) { return write_value(type); }
Json serialize_alert(const Alert& alert) { return write_record(kAlert, &alert); }

}  // namespace qm::spec
