#pragma once
// Typed values of the command line: checks the parser runs on a value as it
// is read (their reasons follow the parser's "invalid value 'x' for '--to
// <TO>': {reason}"), and the readers that take the checked text back.
#include <cstdint>
#include <optional>
#include <string_view>

#include "commands/framework/arg_spec.h"

namespace qm::commands {

// The decimal text of a signed 64-bit integer (an optional "+" or "-", then
// digits), or nothing.
std::optional<std::int64_t> parse_int64(std::string_view text);

// Accepts a signed 64-bit integer. Reasons: "cannot parse integer from empty
// string", "invalid digit found in string", "number too large to fit in
// target type", "number too small to fit in target type".
ValueCheck int64_value();

// Accepts an integer from `low` to `high` inclusive; past the bounds the
// reason is "{value} is not in {low}..={high}".
ValueCheck int64_in_range(std::int64_t low, std::int64_t high);

// The number of a value that one of the checks above accepted.
std::int64_t checked_int64(std::string_view text);

}  // namespace qm::commands
