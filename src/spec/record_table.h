#pragma once
// Field tables: the declaration of a record's keys, from which its reader
// and writer are built. Only the record implementation files include this.
//
//   const RecordTable kViewport{"Viewport", {
//       field<&Viewport::width>("width", kRequired),
//       field<&Viewport::height>("height", kRequired),
//   }};
//   void read_value(const Json& v, ReadPath& p, Viewport& out) { read_record(kViewport, v, p, &out); }
//   Json serialize_viewport(const Viewport& r) { return write_record(kViewport, &r); }
#include <string_view>
#include <vector>

#include "spec/record_io.h"

namespace qm::spec {

enum class Presence { Required, Optional };
inline constexpr Presence kRequired = Presence::Required;
inline constexpr Presence kOptional = Presence::Optional;

// When the writer puts a field into the object. A field with no value (an
// empty optional) is always left out.
enum class WriteRule {
  Always,
  NonEmpty,  // lists and maps: only when they hold something
  WhenTrue,  // flags: only when true
};

struct FieldEntry {
  std::string_view key;
  Presence presence;
  WriteRule rule;
  void (*read)(const Json& value, ReadPath& path, void* record);
  void (*write)(const void* record, Json& object, std::string_view key, WriteRule rule);
};

struct RecordTable {
  std::string_view name;            // "Secret": "struct Secret" in messages
  std::vector<FieldEntry> fields;   // declaration order
};

// Reads the record in its table or positional form into `record` (which
// holds the defaults); throws ReadError with the first failure.
void read_record(const RecordTable& table, const Json& value, ReadPath& path, void* record);

// Writes the record's fields by their rules.
Json write_record(const RecordTable& table, const void* record);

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

template <auto Member>
struct MemberOf;
template <class R, class T, T R::*Member>
struct MemberOf<Member> {
  using Record = R;
  static void read(const Json& value, ReadPath& path, void* record) {
    read_value(value, path, static_cast<R*>(record)->*Member);
  }
  static void write(const void* record, Json& object, std::string_view key, WriteRule rule) {
    put_field(object, key, static_cast<const R*>(record)->*Member, rule);
  }
};

}  // namespace detail

template <auto Member>
FieldEntry field(std::string_view key, Presence presence = kOptional,
                 WriteRule rule = WriteRule::Always) {
  using M = detail::MemberOf<Member>;
  return FieldEntry{key, presence, rule, &M::read, &M::write};
}

}  // namespace qm::spec
