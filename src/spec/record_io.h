#pragma once
// Reading spec records from the JSON value form, and writing them back.
//
// Records are read by core's typed reader (core/record_reader.h) over the
// value form, as the spec's documents need: a key that a record does not
// have is refused, a string value in a message keeps its combining marks
// ("string \"é\""), and every failure carries the key path of the value
// where it was found (ReadError). The readers of the field types are core's:
// texts ("a string"), whole numbers from 0 to 4294967295 ("u32"), decimals
// (any number, "f64"), flags ("a boolean"), free values (anything, copied),
// label selectors (selector_from_json's message at the field), lists ("a
// sequence"), maps ("a map"), optional values and enumerations named by
// `core::EnumNames`; each record declares its own `read_into` in its header.
// Every field type also has one `write_value` overload giving its JSON
// value. `read_typed<T>` reads any of these types from a whole value.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/record_reader.h"
#include "core/selector.h"
#include "spec/read_error.h"

namespace qm::spec {

using core::EnumNames;
using core::Json;

// Reads a whole value as T; throws ReadError.
template <class T>
T read_typed(const Json& value) {
  core::JsonValueReader reader(value, core::reader_messages::StringQuoting::KeepingMarks);
  T out{};
  try {
    read_into(reader, out);
  } catch (core::UnplacedError& error) {
    throw ReadError(std::move(error.message), std::move(error.path));
  }
  return out;
}

inline Json write_value(const std::string& value) { return Json(value); }
inline Json write_value(std::uint32_t value) { return Json(value); }
inline Json write_value(double value) { return Json(value); }
inline Json write_value(bool value) { return Json(value); }
inline Json write_value(const Json& value) { return value; }
inline Json write_value(const core::LabelSelector& value) { return core::selector_to_json(value); }

// An enumeration is written as its variant name.
template <core::NamedEnum E>
Json write_value(E value) {
  return Json(std::string(core::EnumNames<E>::names[static_cast<std::size_t>(value)]));
}

template <class T>
Json write_value(const std::vector<T>& value) {
  Json out = Json::array();
  for (const T& item : value) out.push_back(write_value(item));
  return out;
}

template <class T>
Json write_value(const std::map<std::string, T>& value) {
  Json out = Json::object();
  for (const auto& [key, item] : value) out[key] = write_value(item);
  return out;
}

}  // namespace qm::spec
