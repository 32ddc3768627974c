/*
 * Reads a record from JSON, either as an object keyed by field name or as an array in the table's
 * field order, and writes it back as an object. read_record picks the form from the JSON kind.
 * Each field's own read and write do the value work on the untyped record pointer. A PathStep
 * built from path and the current key or index is alive while that value is read, so failures can
 * name the position.
 */
#include "spec/record_table.h"

#include <fmt/format.h>

namespace qm::spec {
namespace {

// Joins every key in declaration order for the "expected ..." part of the unknown-field message;
// the names are views into the table, so the vector must not outlive it.
std::string key_list(const RecordTable& table) {
  std::vector<std::string_view> keys;
  keys.reserve(table.fields.size());
  for (const FieldEntry& entry : table.fields) keys.push_back(entry.key);
  return format_name_list(keys);
}

void read_table_form(const RecordTable& table, const Json& value, ReadPath& path,
                     void* record) {
  // One mark per field, set once its key has been read; fields never marked keep whatever the
  // record held before the call.
  std::vector<bool> seen(table.fields.size(), false);
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string& key = it.key();
    PathStep step(path, std::string_view(key));
    std::size_t index = 0;
    while (index < table.fields.size() && table.fields[index].key != key) ++index;
    // The linear search above leaves index equal to fields.size() when no key matches: with fields
    // width and height, key "depth" stops at 2.
    if (index == table.fields.size()) {
      fail_at(path, fmt::format("unknown field `{}`, expected {}", key, key_list(table)));
    }
    table.fields[index].read(it.value(), path, record);
    seen[index] = true;
  }
  // Absence can be judged only after every member has been read; an unmarked optional field is
  // simply skipped.
  for (std::size_t i = 0; i < table.fields.size(); ++i) {
    if (!seen[i] && table.fields[i].presence == Presence::Required) {
      fail_at(path, fmt::format("missing field `{}`", table.fields[i].key));
    }
  }
}

void read_positional_form(const RecordTable& table, const Json& value, ReadPath& path,
                          void* record) {
  const std::size_t count = table.fields.size();
  for (std::size_t i = 0; i < count; ++i) {
    const FieldEntry& entry = table.fields[i];
    // Missing trailing elements may stand only for optional fields: a two-field table with both
    // required, given [1], reads field 0 and fails at field 1 with "invalid length 1, expected
    // struct Viewport with 2 elements".
    if (i < value.size()) {
      PathStep step(path, i);
      entry.read(value[i], path, record);
    } else if (entry.presence == Presence::Required) {
      fail_at(path, fmt::format("invalid length {}, expected struct {} with {} element{}", i,
                                table.name, count, count == 1 ? "" : "s"));
    }
  }
  // Checked after the loop, so the first count elements are read before this failure: three
  // elements for two fields gives "invalid length 3".
  if (value.size() > count) {
    fail_at(path, fmt::format("invalid length {}, expected fewer elements in array",
                              value.size()));
  }
}

}  // namespace

void read_record(const RecordTable& table, const Json& value, ReadPath& path, void* record) {
  // Objects take the table form and arrays the positional form; strings, numbers, booleans and
  // null are refused with "struct <name>" as the expected type.
  if (value.is_object()) {
    read_table_form(table, value, path, record);
  } else if (value.is_array()) {
    read_positional_form(table, value, path, record);
  } else {
    fail_type(path, value, fmt::format("struct {}", table.name));
  }
}

Json write_record(const RecordTable& table, const void* record) {
  Json object = Json::object();
  // Each field's write applies its own rule, so a field may put no key; a record whose fields all
  // skip still yields an empty object.
  for (const FieldEntry& entry : table.fields) entry.write(record, object, entry.key, entry.rule);
  return object;
}

}  // namespace qm::spec
