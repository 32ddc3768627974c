/*
 * Implements the dotted-path tree helpers: normalize_dotted_keys rebuilds a value with every
 * dotted key expanded into nested tables, and take_dotted and put_dotted then remove or store
 * values by dotted path in that expanded tree. Both path functions walk one segment per recursive
 * call.
 */
#include "importers/beats_tree.h"

#include <string>

namespace qm::importers {

using core::Json;

Json normalize_dotted_keys(const Json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) out.push_back(normalize_dotted_keys(element));
    return out;
  }
  // Scalars come back unchanged.
  if (!value.is_object()) return value;
  Json out = Json::object();
  for (const auto& [key, member] : value.items()) {
    // Members are expanded before being placed, so the merge below always sees expanded tables.
    Json normalized = normalize_dotted_keys(member);
    Json* table = &out;
    std::string_view rest = key;
    std::size_t dot;
    while ((dot = rest.find('.')) != std::string_view::npos) {
      Json& next = (*table)[std::string(rest.substr(0, dot))];
      // A non-table at an inner segment is replaced by a fresh table, which is why {"a": "x",
      // "a.b": 1} gives {"a": {"b": 1}}.
      if (!next.is_object()) next = Json::object();
      table = &next;
      rest.remove_prefix(dot + 1);
    }
    Json& last = (*table)[std::string(rest)];
    // The merge is one level deep: each inner key of the incoming table replaces a same-named key
    // whole.
    if (last.is_object() && normalized.is_object()) {
      for (auto& [inner, inner_value] : normalized.items()) last[inner] = std::move(inner_value);
    } else {
      last = std::move(normalized);
    }
  }
  return out;
}

std::optional<Json> take_dotted(Json& table, std::string_view path) {
  if (!table.is_object()) return std::nullopt;
  const std::size_t dot = path.find('.');
  if (dot == std::string_view::npos) {
    const auto found = table.find(path);
    if (found == table.end()) return std::nullopt;
    Json taken = std::move(*found);
    table.erase(found);
    return taken;
  }
  const auto found = table.find(path.substr(0, dot));
  if (found == table.end() || !found->is_object()) return std::nullopt;
  std::optional<Json> taken = take_dotted(*found, path.substr(dot + 1));
  // Checked after the recursive call, so a table such as ssl is dropped once its last key has been
  // taken.
  if (found->empty()) table.erase(found);
  return taken;
}

void put_dotted(Json& table, std::string_view path, Json value) {
  const std::size_t dot = path.find('.');
  if (dot == std::string_view::npos) {
    table[std::string(path)] = std::move(value);
    return;
  }
  const std::string first(path.substr(0, dot));
  // A missing step is created as a table; an existing non-table ends the call below and the value
  // is discarded.
  if (!table.contains(first)) table[first] = Json::object();
  Json& next = table[first];
  if (!next.is_object()) return;  // a null in the way counts as a value too
  put_dotted(next, path.substr(dot + 1), std::move(value));
}

}  // namespace qm::importers
