#pragma once
// Reading spec records from the JSON value form, and writing them back.
//
// Every field type has one `read_value` overload (the value, its error path,
// the destination) and one `write_value` overload (giving the JSON value).
// Records declare both in their own headers and build them from a field
// table (record_table.h), so that every record reads with the same checks,
// messages and error paths. `read_typed<T>` reads any of these types from
// a whole value.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/json.h"
#include "core/selector.h"
#include "spec/read_error.h"

namespace qm::spec {

using core::Json;

// Variant names of an enumeration, indexed by the enumerator's value:
//   template <> struct EnumNames<Charset> {
//     static constexpr std::array<std::string_view, 2> names = {"any", "printable"};
//   };
template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumNames<E>::names; };

// Texts: only strings ("a string").
void read_value(const Json& value, ReadPath& path, std::string& out);
// Whole numbers: integers from 0 to 4294967295 ("u32").
void read_value(const Json& value, ReadPath& path, std::uint32_t& out);
// Decimals: any number ("f64").
void read_value(const Json& value, ReadPath& path, double& out);
// Flags: booleans ("a boolean").
void read_value(const Json& value, ReadPath& path, bool& out);
// Free values: anything, copied unchanged.
void read_value(const Json& value, ReadPath& path, Json& out);
// Label selectors: whatever the selector reader accepts; its message is
// reported unchanged at the field's path.
void read_value(const Json& value, ReadPath& path, core::LabelSelector& out);

template <NamedEnum E>
void read_value(const Json& value, ReadPath& path, E& out);
template <class T>
void read_value(const Json& value, ReadPath& path, std::vector<T>& out);
template <class T>
void read_value(const Json& value, ReadPath& path, std::map<std::string, T>& out);
template <class T>
void read_value(const Json& value, ReadPath& path, std::optional<T>& out);

inline Json write_value(const std::string& value) { return Json(value); }
inline Json write_value(std::uint32_t value) { return Json(value); }
inline Json write_value(double value) { return Json(value); }
inline Json write_value(bool value) { return Json(value); }
inline Json write_value(const Json& value) { return value; }
Json write_value(const core::LabelSelector& value);

template <NamedEnum E>
Json write_value(E value);
template <class T>
Json write_value(const std::vector<T>& value);
template <class T>
Json write_value(const std::map<std::string, T>& value);

// Reads a whole value as T; throws ReadError.
template <class T>
T read_typed(const Json& value) {
  ReadPath path;
  T out{};
  read_value(value, path, out);
  return out;
}

// ---- enumerations ----------------------------------------------------------

// Reads a variant name; throws "unknown variant …" with the names.
std::size_t read_variant(const Json& value, ReadPath& path,
                         const std::vector<std::string_view>& names);

template <NamedEnum E>
void read_value(const Json& value, ReadPath& path, E& out) {
  static const std::vector<std::string_view> names(EnumNames<E>::names.begin(),
                                                   EnumNames<E>::names.end());
  out = static_cast<E>(read_variant(value, path, names));
}

template <NamedEnum E>
Json write_value(E value) {
  return Json(std::string(EnumNames<E>::names[static_cast<std::size_t>(value)]));
}

// ---- lists, maps and optional values --------------------------------------

template <class T>
void read_value(const Json& value, ReadPath& path, std::vector<T>& out) {
  if (!value.is_array()) fail_type(path, value, "a sequence");
  std::vector<T> items;
  items.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    PathStep step(path, i);
    T item{};
    read_value(value[i], path, item);
    items.push_back(std::move(item));
  }
  out = std::move(items);
}

template <class T>
void read_value(const Json& value, ReadPath& path, std::map<std::string, T>& out) {
  if (!value.is_object()) fail_type(path, value, "a map");
  std::map<std::string, T> items;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string& key = it.key();
    PathStep step(path, std::string_view(key));
    T item{};
    read_value(it.value(), path, item);
    items.emplace(key, std::move(item));
  }
  out = std::move(items);
}

template <class T>
void read_value(const Json& value, ReadPath& path, std::optional<T>& out) {
  if (value.is_null()) {
    out.reset();
    return;
  }
  T item{};
  read_value(value, path, item);
  out = std::move(item);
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
