/*
 * Checks the RFC 3339 reader and writer against fixed instants: parsing into seconds, nanoseconds
 * and offset, each error message the reader throws, formatting back to text, and the conversion to
 * the module's unsigned wall clock with its saturating nanosecond count. Some cases feed one
 * function's result into another, so a round trip is checked as well as each direction.
 */
#include "wasm/rfc3339.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace qm::wasm {
namespace {

TEST(Rfc3339, Parses) {
  struct Case {
    const char* text;
    std::int64_t unix_seconds;
    std::uint32_t nanos;
    std::int32_t offset;
  };
  // The first four cases name one instant in three offsets: 12:00+02:00 and 05:30-04:30 both come
  // back to 1714557600, while offset_seconds keeps 7200 (2 × 3600) and -16200 (-(4 × 3600 + 30 ×
  // 60)). The ten-digit fraction shows the tenth digit dropped, not rounded up, and the last case
  // shows that instants before the epoch give negative seconds.
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0, 0, 0},
      {"2024-05-01T10:00:00Z", 1714557600, 0, 0},
      {"2024-05-01T12:00:00+02:00", 1714557600, 0, 7200},
      {"2024-05-01T05:30:00-04:30", 1714557600, 0, -16200},
      {"2024-05-01t10:00:00.123456z", 1714557600, 123456000, 0},
      {"2024-02-29T00:00:00.5Z", 1709164800, 500000000, 0},
      {"2024-05-01T10:00:00.1234567891Z", 1714557600, 123456789, 0},
      {"1969-12-31T23:59:59Z", -1, 0, 0},
  };
  for (const Case& c : cases) {
    const DateTime time = parse_rfc3339(c.text);
    EXPECT_EQ(time.unix_seconds, c.unix_seconds) << c.text;
    EXPECT_EQ(time.nanos, c.nanos) << c.text;
    EXPECT_EQ(time.offset_seconds, c.offset) << c.text;
  }
}

TEST(Rfc3339, Messages) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The empty text and "yesterday" both fail at the year, the first component read. A text with no
  // offset fails at "offset hour", while "+0200" fails at the missing colon. Range checks follow
  // the calendar: 2024-02-29 parses in the case above, 2023-02-29 does not.
  const Case cases[] = {
      {"yesterday", "the 'year' component could not be parsed"},
      {"", "the 'year' component could not be parsed"},
      {"2024/05/01T10:00:00Z", "a character literal was not valid"},
      {"2024-5-01T10:00:00Z", "the 'month' component could not be parsed"},
      {"2024-05-01 10:00:00Z", "a character literal was not valid"},
      {"2024-05-01T10:00Z", "a character literal was not valid"},
      {"2024-05-01T10:00:00.Z", "the 'subsecond' component could not be parsed"},
      {"2024-05-01T10:00:00", "the 'offset hour' component could not be parsed"},
      {"2024-05-01T10:00:00+0200", "a character literal was not valid"},
      {"2024-05-01T10:00:00Z trailing", "unexpected trailing characters; the end of input was expected"},
      {"2024-13-01T10:00:00Z", "month was not in range"},
      {"2024-04-31T10:00:00Z", "day was not in range"},
      {"2023-02-29T10:00:00Z", "day was not in range"},
      {"2024-05-01T24:00:00Z", "hour was not in range"},
      {"2024-05-01T10:60:00Z", "minute was not in range"},
      {"2024-05-01T10:00:60Z", "second was not in range"},
      {"2024-05-01T10:00:00+24:00", "offset hour was not in range"},
  };
  for (const Case& c : cases) {
    try {
      parse_rfc3339(c.text);
      // Only core::Error is caught, so a text that parses is reported here and any other exception
      // type ends the test.
      ADD_FAILURE() << c.text << " parsed";
    } catch (const core::Error& error) {
      EXPECT_EQ(error.message(), c.message) << c.text;
    }
  }
}

TEST(Rfc3339, Formats) {
  EXPECT_EQ(format_rfc3339(DateTime{1714557600, 123456000, 0}), "2024-05-01T10:00:00.123456Z");
  EXPECT_EQ(format_rfc3339(DateTime{1714557600, 0, 0}), "2024-05-01T10:00:00Z");
  EXPECT_EQ(format_rfc3339(DateTime{1714557600, 1, 0}), "2024-05-01T10:00:00.000000001Z");
  EXPECT_EQ(format_rfc3339(DateTime{1714557600, 0, 7200}), "2024-05-01T12:00:00+02:00");
  EXPECT_EQ(format_rfc3339(DateTime{1714557600, 0, -16200}), "2024-05-01T05:30:00-04:30");
  EXPECT_EQ(format_rfc3339(DateTime{-1, 0, 0}), "1969-12-31T23:59:59Z");
  // The round trip keeps the +05:45 offset and the single fraction digit, because the writer drops
  // trailing zeros.
  EXPECT_EQ(format_rfc3339(parse_rfc3339("2000-02-29T23:59:59.9+05:45")), "2000-02-29T23:59:59.9+05:45");
}

TEST(Rfc3339, UnixClock) {
  EXPECT_EQ(time_to_unix(parse_rfc3339("2024-05-01T12:00:00+02:00")), (UnixTime{1714557600, 0}));
  // Half a second before the epoch clamps to zero seconds and zero nanos, not to 0.5 s.
  EXPECT_EQ(time_to_unix(parse_rfc3339("1969-12-31T23:59:59.5Z")), (UnixTime{0, 0}));
  EXPECT_EQ(time_to_unix(parse_rfc3339("1970-01-01T00:00:00.25Z")), (UnixTime{0, 250000000}));
  EXPECT_EQ(unix_nanos(UnixTime{2, 5}), 2000000005u);
  // Year 9999 in nanoseconds is past the 64-bit range, so unix_nanos saturates instead of
  // wrapping.
  EXPECT_EQ(unix_nanos(time_to_unix(parse_rfc3339("9999-12-31T23:59:59Z"))), UINT64_MAX);
}

}  // namespace
}  // namespace qm::wasm
