/*
 * Reads configuration text into Json: TOML through the spec reader with only its nesting depth
 * bounded, JSON through core's parser.
 */
#include "importers/config_readers.h"

#include <limits>

#include <fmt/format.h>

#include "core/error.h"
#include "spec/spec_text.h"

namespace qm::importers {

core::Json parse_config_toml(std::string_view text) {
  spec::TomlReadLimits limits;
  limits.max_depth = spec::kMaxTomlDepth;
  // String size and key count are lifted to the maximum size_t, so only depth limits the input.
  limits.max_string_bytes = std::numeric_limits<std::size_t>::max();
  limits.max_keys = std::numeric_limits<std::size_t>::max();
  limits.keep_all_values = true;
  try {
    return spec::parse_toml_text(text, limits);
  } catch (const spec::SpecTextError& error) {
    // Errors with a line number get a "line N: " prefix; others keep the bare message.
    if (!error.line()) throw core::Error(error.message());
    throw core::Error(fmt::format("line {}: {}", *error.line(), error.message()));
  }
}

core::Json parse_config_json(std::string_view text) { return core::parse_json_or_throw(text); }

}  // namespace qm::importers
