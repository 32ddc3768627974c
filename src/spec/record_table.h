#pragma once
// Field tables: the declaration of a record's keys, from which its reader
// and writer are built. Only the record implementation files include this.
//
//   constexpr RecordTable kViewport{"Viewport", std::array{
//       record_field<&Viewport::width>("width", kRequired),
//       record_field<&Viewport::height>("height", kRequired),
//   }};
//   void read_into(core::ValueReader& r, Viewport& out) { read_record(kViewport, r, out); }
//   Json serialize_viewport(const Viewport& v) { return write_record(kViewport, v); }
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

#include "core/record_reader.h"
#include "spec/record_io.h"

namespace qm::spec {

// A field is required in both forms, or may be left out of a table and of
// the end of the positional form.
inline constexpr core::Presence kRequired = core::Presence::Required;
inline constexpr core::Presence kOptional = core::Presence::Defaulted;

// When the writer puts a field into the object. A field with no value (an
// empty optional) is always left out.
enum class WriteRule {
  Always,
  NonEmpty,  // lists and maps: only when they hold something
  WhenTrue,  // flags: only when true
};

// One field: core's reader takes key, presence and read; the writer takes
// the rule and write.
template <class Record>
struct FieldEntry {
  std::string_view key;
  core::Presence presence;
  WriteRule rule;
  void (*read)(core::ValueReader& reader, Record& record);
  void (*write)(const Record& record, Json& object, std::string_view key, WriteRule rule);
};

template <class Record, std::size_t N>
struct RecordTable {
  std::string_view name;                     // "Secret": "struct Secret" in messages
  std::array<FieldEntry<Record>, N> fields;  // declaration order
};

template <class Record, std::size_t N>
RecordTable(std::string_view, std::array<FieldEntry<Record>, N>) -> RecordTable<Record, N>;

// Reads the record in its table or positional form into `out` (which holds
// the defaults); a key the record does not have is refused.
template <class Record, std::size_t N>
void read_record(const RecordTable<Record, N>& table, core::ValueReader& reader, Record& out) {
  core::read_record(reader, table.name, table.fields, out, core::UnknownFields::Refuse);
}

// Writes the record's fields by their rules.
template <class Record, std::size_t N>
Json write_record(const RecordTable<Record, N>& table, const Record& record) {
  Json object = Json::object();
  for (const FieldEntry<Record>& entry : table.fields) entry.write(record, object, entry.key, entry.rule);
  return object;
}

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
void put_field(Json& object, std::string_view key, const T& value, WriteRule rule) {
  if constexpr (IsOptional<T>::value) {
    if (value) put_field(object, key, *value, rule);
  } else {
    if constexpr (requires { value.empty(); }) {
      if (rule == WriteRule::NonEmpty && value.empty()) return;
    }
    if constexpr (std::is_same_v<T, bool>) {
      if (rule == WriteRule::WhenTrue && !value) return;
    }
    object[std::string(key)] = write_value(value);
  }
}

}  // namespace detail

// One field of a table. (Named apart from core::field, which reads only.)
template <auto Member>
constexpr FieldEntry<core::RecordOf<Member>> record_field(std::string_view key, core::Presence presence = kOptional,
                                                          WriteRule rule = WriteRule::Always) {
  using Record = core::RecordOf<Member>;
  return {key, presence, rule, [](core::ValueReader& reader, Record& record) { read_into(reader, record.*Member); },
          [](const Record& record, Json& object, std::string_view name, WriteRule when) {
            detail::put_field(object, name, record.*Member, when);
          }};
}

}  // namespace qm::spec
