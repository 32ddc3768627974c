/*
 * Binds each template record type to a table of its TOML field names and rules. It offers per-type
 * read_into and serialize functions that each hand their table to read_record or write_record.
 * Reading and writing a record both go through that one table, so a field's name, whether it is
 * required, and its write rule are kept in one place for both directions.
 */
#include "spec/template_records.h"

#include "spec/record_table.h"

namespace qm::spec {
namespace {

constexpr WriteRule kNonEmpty = WriteRule::NonEmpty;
constexpr WriteRule kWhenTrue = WriteRule::WhenTrue;

// clang-format off
constexpr RecordTable kUse{"Use", std::array{
    record_field<&Use::template_name>("template", kRequired),
    record_field<&Use::with>("with", kOptional, kNonEmpty),
    record_field<&Use::tags>("tags", kOptional, kNonEmpty),
    record_field<&Use::alert_labels>("alertLabels", kOptional, kNonEmpty),
    record_field<&Use::notes>("notes"),
}};
// clang-format on

// clang-format off
constexpr RecordTable kUseDefaults{"UseDefaults", std::array{
    record_field<&UseDefaults::tags>("tags", kOptional, kNonEmpty),
    record_field<&UseDefaults::alert_labels>("alertLabels", kOptional, kNonEmpty),
}};
// clang-format on

// clang-format off
constexpr RecordTable kForEach{"ForEach", std::array{
    record_field<&ForEach::param>("param", kRequired),
    record_field<&ForEach::tag>("tag"),
}};
// clang-format on

// clang-format off
constexpr RecordTable kParam{"Param", std::array{
    record_field<&Param::type>("type", kRequired),
    record_field<&Param::required>("required", kOptional, kWhenTrue),
    record_field<&Param::default_value>("default"),
    record_field<&Param::values>("values", kOptional, kNonEmpty),
    record_field<&Param::alert>("alert", kOptional, kWhenTrue),
    record_field<&Param::description>("description"),
}};
// clang-format on

// clang-format off
constexpr RecordTable kAlert{"Alert", std::array{
    record_field<&Alert::expr>("expr"),
    record_field<&Alert::absent>("absent"),
    record_field<&Alert::window>("window", kRequired),
    record_field<&Alert::for_duration>("for", kRequired),
    record_field<&Alert::summary>("summary"),
    record_field<&Alert::description>("description"),
    record_field<&Alert::labels>("labels", kOptional, kNonEmpty),
}};
// clang-format on

}  // namespace

// Indexes the names array by the enum's value, so the names must stay in the order of ParamType's
// members; for example Integer, value 1, gives "integer".
std::string_view param_type_name(ParamType type) { return EnumNames<ParamType>::names[static_cast<std::size_t>(type)]; }

void read_into(core::ValueReader& reader, Use& out) { read_record(kUse, reader, out); }
void read_into(core::ValueReader& reader, UseDefaults& out) { read_record(kUseDefaults, reader, out); }
void read_into(core::ValueReader& reader, ForEach& out) { read_record(kForEach, reader, out); }
void read_into(core::ValueReader& reader, Param& out) { read_record(kParam, reader, out); }
void read_into(core::ValueReader& reader, Alert& out) { read_record(kAlert, reader, out); }

Json serialize_use(const Use& use) { return write_record(kUse, use); }
Json serialize_use_defaults(const UseDefaults& defaults) { return write_record(kUseDefaults, defaults); }
Json serialize_for_each(const ForEach& for_each) { return write_record(kForEach, for_each); }
Json serialize_param(const Param& param) { return write_record(kParam, param); }
// Unlike the record serializers, a parameter type is written through write_value alone, with no
// field table.
Json serialize_param_type(ParamType type) { return write_value(type); }
Json serialize_alert(const Alert& alert) { return write_record(kAlert, alert); }

}  // namespace qm::spec
