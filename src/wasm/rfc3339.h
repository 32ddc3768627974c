#pragma once
// RFC 3339 date-times: the default time of a tool run and the module's
// wall clock.
#include <cstdint>
#include <string>
#include <string_view>

namespace qm::wasm {

// An instant with the UTC offset it was written in.
struct DateTime {
  std::int64_t unix_seconds = 0;  // of the instant, since 1970-01-01T00:00:00Z
  std::uint32_t nanos = 0;
  std::int32_t offset_seconds = 0;  // east of UTC
  bool operator==(const DateTime&) const = default;
};

// Reads "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)" ("t" and "z" in
// lower case too; at most nine fraction digits are kept). Throws core::Error
// with one of these messages:
//   "a character literal was not valid"              ("-", ":", "T", ... missing)
//   "the '{component}' component could not be parsed" (year, month, day, hour,
//                                                      minute, second, subsecond,
//                                                      offset hour, offset minute)
//   "unexpected trailing characters; the end of input was expected"
//   "{component} was not in range"                    (month 13, day 31 in April, ...)
DateTime parse_rfc3339(std::string_view text);

// The text: date, "T", time to the second, a fraction only when the nanos
// are not zero (no trailing zeros), then "Z" for offset zero, else the
// offset as "+HH:MM" or "-HH:MM". Years outside 0 to 9999 are written as
// they are (a run's own clock never gives one).
std::string format_rfc3339(const DateTime& time);

// Seconds and nanoseconds since 1970-01-01T00:00:00Z for the module's wall
// clock: zero for any instant at or before it.
struct UnixTime {
  std::uint64_t seconds = 0;
  std::uint32_t nanos = 0;
  bool operator==(const UnixTime&) const = default;
};
UnixTime time_to_unix(const DateTime& time);

// The clock's reading in nanoseconds (saturated at the largest 64-bit value,
// past the year 2554).
std::uint64_t unix_nanos(const UnixTime& time);

// The instant of a system clock reading, in UTC.
DateTime date_time_from_unix(std::int64_t seconds, std::uint32_t nanos);

}  // namespace qm::wasm
