#pragma once
// Tree operations of the Beats import. Beats configurations write a setting
// either as one dotted key ("filebeat.inputs") or as nested mappings; once
// normalize_dotted_keys has expanded the dotted keys both look the same, and
// the import reads and writes values at dotted paths.
//
//   normalize_dotted_keys({"a.b": 1, "a": {"c": 2}})   == {"a": {"b": 1, "c": 2}}
//   normalize_dotted_keys({"a": "x", "a.b": 1})        == {"a": {"b": 1}}
//   take_dotted(t, "ssl.key_passphrase")  removes and returns it, and ssl too when that empties it
//   put_dotted(t, "ssl.key_passphrase", v) discards v when t's ssl is not a table
#include <optional>
#include <string_view>

#include "core/json.h"

namespace qm::importers {

// Keys split at every "." (empty segments become empty keys), at every
// depth; tables visited in key order, so "filebeat" comes before
// "filebeat.inputs". A table landing where a table already is merges into
// it one level deep; anything else replaces what was there.
core::Json normalize_dotted_keys(const core::Json& value);

// Removes and returns the value at the dotted path; a table left empty on
// the way is removed too. Nothing when the path does not lead to a value.
std::optional<core::Json> take_dotted(core::Json& table, std::string_view path);

// Stores a value at the dotted path, creating missing tables; discards it
// when a step on the way exists but is not a table.
void put_dotted(core::Json& table, std::string_view path, core::Json value);

}  // namespace qm::importers
