#pragma once
// YAML input of the importers (Hiera data, Vector and Beats configurations)
// read into the JSON value model.
//
// Resolution rules:
// - Plain scalars follow the YAML 1.2 core schema: ~, null, Null, NULL and
//   the empty scalar are null; true/True/TRUE and false/False/FALSE are
//   booleans; decimal, 0o octal and 0x hexadecimal integers are integers
//   (unsigned when not negative; one beyond 64 bits becomes a float); the
//   core schema's floats, .inf and .nan are floats (0777 is the decimal
//   777); everything else (yes, no, on, off, 1_000) is a string.
// - Quoted and block scalars, and scalars tagged !!str or with a tag of
//   their own (!vault ...), are strings; !!int, !!float, !!bool and !!null
//   resolve their text as a plain scalar would.
// - A key repeated within one mapping keeps its last value.
// - Keys that are not strings become their text: 5, true, ~ and null as
//   written, a sequence or mapping key in flow form ("[a, b]").
// - "<<" is an ordinary key: no merging of mappings.
// - Aliases are expanded into copies of their anchor's value, up to
//   kMaxYamlNodes values in the whole document (so a short text cannot
//   expand into an enormous tree); nesting stops at kMaxYamlDepth.
// - An empty text (or one of comments only) is null; a text of several
//   documents is refused.
//
// Failures are core::Error values with the reader's message and where it
// stopped: "line 2, column 1: end of sequence flow not found",
// "more than 1000000 values once aliases are expanded", "nesting deeper than
// 128", "3 documents; one is expected". Callers add the context that names
// the input ("{name}: not valid YAML").
#include <cstddef>
#include <string_view>

#include "core/json.h"

namespace qm::importers {

inline constexpr std::size_t kMaxYamlNodes = 1'000'000;
inline constexpr std::size_t kMaxYamlDepth = 128;

core::Json parse_yaml(std::string_view text, std::size_t max_nodes = kMaxYamlNodes);

}  // namespace qm::importers
