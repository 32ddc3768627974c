// The three text forms of a double, and the digits they share.
#include "core/float_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qm::core {
namespace {

// Each case pairs a double with its JSON text. The table walks both edges of plain notation: 1e15
// is written out in full and 1e16 becomes "1e+16", while 0.00001 stays plain and 1e-6 does not. It
// also covers the signed zeros and both extremes of the double range.
TEST(FormatDouble, NumberForms) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {2.0, "2.0"},
      {0.00001, "0.00001"},
      {1000000000000000.0, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.5e-7, "1.5e-7"},
      {1e-6, "1e-6"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1e20, "1e+20"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.1, "0.1"},
      {123456.789, "123456.789"},
      {-2.5, "-2.5"},
      {-1.5e-7, "-1.5e-7"},
      {0.000123, "0.000123"},
      {1.25e15, "1250000000000000.0"},
      {1.5e16, "1.5e+16"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const Case& c : cases) {
    // The expected text is streamed as the failure's note, so a failing row can be found in the
    // table.
    EXPECT_EQ(format_double(c.value), c.text) << c.text;
  }
}

// The bare form drops the "+" of positive exponents, but it keeps the "-" of negative ones and the
// ".0" of whole values: 1e20 gives "1e20", while 1.0 gives "1.0".
TEST(FormatDouble, BareExponentForm) {
  const std::pair<double, const char*> cases[] = {
      {1e20, "1e20"}, {1.5e-7, "1.5e-7"}, {1.0, "1.0"}, {-0.0, "-0.0"}, {1.5, "1.5"}};
  for (const auto& [value, text] : cases) {
    std::string out;
    append_double_bare_exponent(out, value);
    EXPECT_EQ(out, text);
  }
}

// The record readers' messages: the spec records' cases as well as the
// core records'.
TEST(FormatDouble, MessageFormOfSpecRecords) {
  // Whole values keep their ".0" up to the plain limit, as 123456789.0 shows; of these cases only
  // 1e20 goes past the limit into exponent form.
  const std::vector<std::pair<double, std::string>> cases = {
      {1.5, "1.5"},     {1.0, "1.0"},     {1e20, "1e20"},     {-0.0, "-0.0"},
      {0.1, "0.1"},     {100.0, "100.0"}, {1.5e-7, "1.5e-7"}, {123456789.0, "123456789.0"},
      {-2.25, "-2.25"},
  };
  for (const auto& [value, text] : cases) {
    std::string out;
    append_double_bare_exponent(out, value);
    EXPECT_EQ(out, text);
  }
}

// The TOML form moves the lower edge of plain notation, so 0.0001 stays plain but 0.00001 becomes
// "1e-5". The upper edge is the same as in JSON, and 9999999999999998.0 is the largest value in
// the table still written out.
TEST(FormatDouble, TomlForm) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {2.0, "2.0"},
      {0.5, "0.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.0001, "0.0001"},  // the smallest plain value
      {0.00001, "1e-5"},   // JSON and messages keep this one plain
      {0.000123, "0.000123"},
      {123456.789, "123456.789"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {2.5e-7, "2.5e-7"},
      {-1.5e300, "-1.5e300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "nan"},
  };
  // Not-finite values give TOML's own words here rather than JSON's "null".
  for (const Case& c : cases) EXPECT_EQ(format_toml_float(c.value), c.text) << c.text;
}

}  // namespace
}  // namespace qm::core
