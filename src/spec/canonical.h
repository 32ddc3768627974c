#pragma once
// The one canonical TOML text of a spec object, with the comments of its
// source written back beside their keys.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "spec/comments.h"
#include "spec/kinds.h"

namespace qm::spec {

using KeyList = std::vector<std::string_view>;

// The whole text of a normalized object (a JSON object): apiVersion, kind,
// [metadata] and the spec, every line ending in LF.
std::string render_canonical_toml(const core::Json& value, SpecKind kind, const DocumentComments& comments);

// The one-line TOML form of any value (a multi-line string aside).
std::string render_canonical_value(const core::Json& value);
void append_canonical_value(std::string& out, const core::Json& value);

// The keys of a table: those of `fixed` that it has, in that order, then
// the others in byte order.
std::vector<std::string> ordered_keys(const core::Json& table, const KeyList* fixed);
// "{ k = v, … }" in the order of ordered_keys.
std::string render_ordered_inline_table(const core::Json& table, const KeyList& fixed);

bool is_table_array(const core::Json& array);
bool is_inline_table(std::string_view key, const core::Json& table, bool allowance);
bool fits_inline_param(const core::Json& table);

// A key: bare when it is a non-empty run of ASCII letters, digits, "_" and
// "-"; a basic string otherwise.
std::string render_key(std::string_view key);
// A multi-line literal string when the text has line feeds and can be one;
// a basic string otherwise.
std::string render_string(std::string_view text);
std::string render_basic_string(std::string_view text);
// Shortest digits; plain decimal from 1e-4 to below 1e16 (always with a
// fraction digit), exponent form otherwise ("1e16", "2.5e-7").
std::string render_float(double value);

}  // namespace qm::spec
