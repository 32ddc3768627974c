#include "core/duration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"

namespace qm::core {
namespace {

struct Accepted {
  std::string text;
  std::uint64_t seconds;
  std::uint32_t nanos;
};

TEST(ParseDurationTest, AcceptedTexts) {
  const std::vector<Accepted> cases = {
      {"0", 0, 0},
      {" 0 ", 0, 0},
      {"0s", 0, 0},
      {"\t\u3000 30s \u2028", 30, 0},
      {"1h30m", 5400, 0},
      {"90m", 5400, 0},
      {"1.5h", 5400, 0},
      {"30m1h", 5400, 0},
      {"5400s", 5400, 0},
      {"1d1d", 172800, 0},
      {"7d", 604800, 0},
      {"250ms", 0, 250'000'000},
      {"1\u00b5s", 0, 1000},
      {"1us", 0, 1000},
      {"1ns", 0, 1},
      {"5.s", 5, 0},
      {".5s", 0, 500'000'000},
      {"5.25s", 5, 250'000'000},
      {"0.1s0.2s", 0, 300'000'000},
      {"1s1s1s", 3, 0},
      {"00s", 0, 0},
      // 1/1024 s and 3/1024 s are exact doubles halfway between two
      // nanoseconds: ties go to the even one.
      {"0.0009765625s", 0, 976'562},
      {"0.0029296875s", 0, 2'929'688},
      {"0.9999999999s", 1, 0},  // rounds up into the seconds
      {"36500d", 3'153'600'000, 0},
      {"36500d1ns", 3'153'600'000, 0},  // below the precision of the total
      {"3153600000s", 3'153'600'000, 0},
      // A number too small for a double reads as zero.
      {"0." + std::string(399, '0') + "1ns", 0, 0},
      {"1s0." + std::string(399, '0') + "1ns", 1, 0},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.text);
    Duration d = parse_duration(c.text);
    EXPECT_EQ(d.seconds, c.seconds);
    EXPECT_EQ(d.nanos, c.nanos);
  }
}

struct Refused {
  std::string text;
  std::string message;
};

TEST(ParseDurationTest, RefusedTextsWithTheirMessages) {
  const std::string nines(400, '9');
  const std::vector<Refused> cases = {
      {"", "empty duration"},
      {"  ", "empty duration"},
      {"\u3000\u00a0", "empty duration"},
      {"00", "missing unit in 00"},
      {"0.0", "missing unit in 0.0"},
      {"1", "missing unit in 1"},
      {"1h30", "missing unit in 1h30"},
      {".", "missing unit in ."},
      {" 1h30 ", "missing unit in 1h30"},  // messages quote the trimmed text
      {"h", "invalid duration h"},
      {"-1s", "invalid duration -1s"},
      {"+1s", "invalid duration +1s"},
      {"1s-1s", "unknown unit s- in 1s-1s"},
      {"1.2.3s", "invalid number in 1.2.3s"},
      {".s", "invalid number in .s"},
      {"1s..s", "invalid number in 1s..s"},
      {"1x", "unknown unit x in 1x"},
      {"1 h", "unknown unit  h in 1 h"},
      {"1H", "unknown unit H in 1H"},
      {"1w", "unknown unit w in 1w"},
      {"1y", "unknown unit y in 1y"},
      {"1\u03bcs", "unknown unit \u03bcs in 1\u03bcs"},  // Greek mu, not the micro sign
      {"1s 2s", "unknown unit s  in 1s 2s"},
      {"36501d", "duration 36501d exceeds 100 years"},
      {"36500d1s", "duration 36500d1s exceeds 100 years"},
      {"3153600001s", "duration 3153600001s exceeds 100 years"},
      // A number run too large for a double is infinite: too long, not invalid.
      {nines + "s", "duration " + nines + "s exceeds 100 years"},
      {nines + "ns", "duration " + nines + "ns exceeds 100 years"},
      {nines + ".5s", "duration " + nines + ".5s exceeds 100 years"},
      // The first failure in reading order wins.
      {"1x1.2.3s", "unknown unit x in 1x1.2.3s"},
      {"36501d1x", "unknown unit x in 36501d1x"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parse_duration(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

}  // namespace
}  // namespace qm::core
