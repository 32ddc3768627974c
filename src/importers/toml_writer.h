#pragma once
// The value trees of the importers (the JSON value model, plus TOML
// date-times carried as spec::toml_date_time_value) and the TOML text they
// are written as before the spec model canonicalises them.
//
// The writer puts a table's plain members first ("key = value", arrays and
// tables inside arrays inline), then each member table under its own
// "[dotted.header]"; a table holding nothing but tables gets no header of
// its own, an empty one does. The text reads back as the same tree.
#include <optional>
#include <string>

#include "core/json.h"

namespace qm::importers {

// The TOML document of a table. Fails (core::Error) for what TOML cannot
// hold: "a TOML document is a table, not {kind}", "null has no TOML form",
// "integer {n} is above the signed 64-bit range".
std::string write_toml_document(const core::Json& table);

// The one-line TOML form of a value: 5, true, 1.5, [1, 2], { a = 1 },
// "text". Fails as write_toml_document does.
std::string write_toml_value(const core::Json& value);

// Removes, at every depth, table members whose value is null and null
// array elements; tables and arrays that become empty stay.
void remove_nulls(core::Json& value);

// A value as Telegraf's TOML holds it: nothing for null; an unsigned
// integer above the signed 64-bit range as a float; arrays and tables
// without their null elements and members; everything else unchanged.
std::optional<core::Json> json_to_toml_value(const core::Json& value);

}  // namespace qm::importers
