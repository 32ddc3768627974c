#pragma once
// TOML and JSON input of the importers read into the JSON value model (YAML
// in yaml_reader.h). Both are bounded in nesting; TOML date-times, nan and
// inf are kept (the spec checks report them once they reach a layer).
// Failures are core::Error values with the reader's message: "line 3:
// expected '=' ..." for TOML, "... at line 1 column 5" for JSON. Callers add
// the context that names the input ("{name}: not valid TOML").
#include <string_view>

#include "core/json.h"

namespace qm::importers {

core::Json parse_config_toml(std::string_view text);
core::Json parse_config_json(std::string_view text);

}  // namespace qm::importers
