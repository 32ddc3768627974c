#pragma once
// Values of number and duration literals.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace qm::spec::promql {

// The value of a number as the lexer reads it: decimal with an optional
// fraction and exponent ("1", ".5", "5.", "1e-3"), hexadecimal ("0x1F"),
// octal when it starts with 0 and has only the digits 0 to 7 ("010" is 8),
// or Inf or NaN in any case. An underscore may stand between two digits, or
// between "0x" and a digit ("1_000", "0x_ff"). Nothing when it is too large
// for a float64 (a value too small to be told from zero reads as zero).
std::optional<double> number_value(std::string_view text);

// The longest duration the server holds: signed 64-bit nanoseconds, about
// 292 years.
inline constexpr std::int64_t kMaxDurationNs = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t kNsPerMs = 1000000;
inline constexpr std::int64_t kNsPerSecond = 1000000000;

// The length of a duration in nanoseconds: one or more number-and-unit
// pairs with the units y (365 days), w, d, h, m, s and ms, each unit at most
// once and in that order ("1h30m", "90s", "1y2w"); "0" alone is zero. Sets
// `error` and gives nothing when the text is not such a duration
// ("not a valid duration string: \"1m1h\"") or is longer than
// kMaxDurationNs ("duration out of range").
std::optional<std::int64_t> duration_ns(std::string_view text, std::string& error);

// A number of seconds where a duration goes ("x[90]", "x offset -1.5") in
// nanoseconds, rounded (to whole milliseconds from 2^51 ns, 26 days, on);
// nothing when it is NaN or beyond kMaxDurationNs either way.
std::optional<std::int64_t> seconds_to_ns(double seconds);

// A number as messages show it: "+Inf", "-Inf", "NaN", or the shortest
// decimal form that reads back as the same value ("1", "0.5", "1e+300").
std::string format_number(double value);

// A duration in the form `duration_ms` reads: "1h30m", "90d", "1y", "1500ms",
// "0s"; a negative duration gets a leading "-". Years and weeks are used only
// where they divide the whole duration.
std::string format_duration(std::int64_t ms);

}  // namespace qm::spec::promql
