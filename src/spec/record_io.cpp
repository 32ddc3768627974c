/*
 * Reads the spec's field types out of JSON values, reporting every failure at the current read
 * path through fail_type (wrong kind of value) or fail_at (right kind, wrong content). Whole
 * numbers are range-checked into u32, decimals take any number, free values are copied, and
 * selectors are read by core with their messages placed at the field. An enumeration is read
 * either as its variant name or as a map of exactly one key, the name, whose value must be null;
 * the result is the variant's index in the given names.
 */
#include "spec/record_io.h"

#include <limits>

#include <fmt/format.h>

namespace qm::spec {

void read_value(const Json& value, ReadPath& path, std::string& out) {
  if (!value.is_string()) fail_type(path, value, "a string");
  out = value.get_ref<const std::string&>();
}

void read_value(const Json& value, ReadPath& path, std::uint32_t& out) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Unsigned and signed JSON integers are checked in separate branches; a floating value such as
  // 1.0 falls to the type error rather than being converted.
  if (value.is_number_unsigned()) {
    std::uint64_t number = value.get<std::uint64_t>();
    if (number > kMax) {
      fail_at(path, fmt::format("invalid value: integer `{}`, expected u32", number));
    }
    out = static_cast<std::uint32_t>(number);
  } else if (value.is_number_integer()) {
    std::int64_t number = value.get<std::int64_t>();
    // The sign is tested first, so -1 is refused before the cast to unsigned could wrap it.
    if (number < 0 || static_cast<std::uint64_t>(number) > kMax) {
      fail_at(path, fmt::format("invalid value: integer `{}`, expected u32", number));
    }
    out = static_cast<std::uint32_t>(number);
  } else {
    fail_type(path, value, "u32");
  }
}

void read_value(const Json& value, ReadPath& path, double& out) {
  // is_number also holds for integers, so 1 and -2 read as 1.0 and -2.0.
  if (!value.is_number()) fail_type(path, value, "f64");
  out = value.get<double>();
}

void read_value(const Json& value, ReadPath& path, bool& out) {
  if (!value.is_boolean()) fail_type(path, value, "a boolean");
  out = value.get<bool>();
}

void read_value(const Json& value, ReadPath& path, Json& out) { out = value; }

void read_value(const Json& value, ReadPath& path, core::LabelSelector& out) {
  try {
    out = core::selector_from_json(value);
  } catch (const core::Error& e) {
    // The selector reader's own message chain becomes the message, placed at this field's path.
    fail_at(path, e.chain());
  }
}

Json write_value(const core::LabelSelector& value) { return core::selector_to_json(value); }

std::size_t read_variant(const Json& value, ReadPath& path,
                         const std::vector<std::string_view>& names) {
  // Gives the position of name in names, so the index follows the order the names are listed in.
  auto find = [&](const std::string& name) -> std::size_t {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    fail_at(path, fmt::format("unknown variant `{}`, expected {}", name, format_name_list(names)));
  };
  if (value.is_string()) return find(value.get_ref<const std::string&>());
  if (!value.is_object()) fail_type(path, value, "string or map");
  // An empty map and a map of two keys both get this same message.
  if (value.size() != 1) fail_at(path, "invalid value: map, expected map with a single key");
  auto member = value.begin();
  std::size_t index = find(member.key());
  // Only null marks a unit variant; any other value under the key is refused as "unit".
  if (!member.value().is_null()) {
    // Adds the key as a path step, so the error is placed under it, as in "type.string".
    PathStep step(path, std::string_view(member.key()));
    fail_type(path, member.value(), "unit");
  }
  return index;
}

}  // namespace qm::spec
