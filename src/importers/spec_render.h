#pragma once
// Every document an importer builds ends as a spec file through the spec
// model's canonical form. When the model finds fault with it the file keeps
// the importer's own TOML text, and each finding becomes the warning
// "{key path}: {message}" (the key path empty when the finding has none):
// the operator sees why and fixes the file before submitting it.
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace qm::importers {

// The canonical text of `text` as the spec file at `path`, or `text` with
// the findings appended to `warnings` in their order.
std::string canonical_or_written(std::string_view path, std::string text, std::vector<std::string>& warnings);

// A document tree as a spec file: its nulls removed at every depth, written
// as TOML, then canonical_or_written. A document that is not a table, or
// holds a value TOML cannot (an integer above the signed 64-bit range),
// fails with "not representable as TOML" over the writer's message.
std::string render_spec_file(std::string_view path, core::Json document, std::vector<std::string>& warnings);

}  // namespace qm::importers
