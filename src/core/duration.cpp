#include "core/duration.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/unicode.h"

namespace qm::core {
namespace {

// 100 years of 365 days.
constexpr double kMaxSeconds = 3'153'600'000.0;

bool is_number_char(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// Seconds per unit; nothing for a text that is no unit.
std::optional<double> unit_seconds(std::string_view unit) {
  if (unit == "ns") return 0.000000001;
  if (unit == "us" || unit == "\u00b5s") return 0.000001;
  if (unit == "ms") return 0.001;
  if (unit == "s") return 1.0;
  if (unit == "m") return 60.0;
  if (unit == "h") return 3600.0;
  if (unit == "d") return 86400.0;
  return std::nullopt;
}

// Reads a run of digits and points as a decimal number: at most one point,
// digits on at least one side of it. Nothing for any other run. A run too
// large for a double is infinite and one too small is zero, as a correctly
// rounding reader gives them.
std::optional<double> read_number(std::string_view run) {
  std::size_t point = run.find('.');
  if (point != std::string_view::npos && run.find('.', point + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  if (run == ".") return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), value, std::chars_format::fixed);
  if (ec == std::errc::result_out_of_range) {
    // Out of range is either overflow or underflow: the integer part tells.
    std::string_view integer = run.substr(0, point);
    bool large = integer.find_first_not_of('0') != std::string_view::npos;
    return large ? HUGE_VAL : 0.0;
  }
  if (ec != std::errc() || end != run.data() + run.size()) return std::nullopt;
  return value;
}

// Splits a finite total in [0, kMaxSeconds] into whole seconds and
// nanoseconds, rounding the exact value of the double to the nearest
// nanosecond, ties to even.
Duration split_seconds(double total) {
  double whole = std::floor(total);
  double fraction = total - whole;  // exact
  auto seconds = static_cast<std::uint64_t>(whole);
  std::uint64_t nanos = 0;
  if (fraction > 0) {
    // fraction = mantissa * 2^-shift exactly, with a 53-bit mantissa.
    int exponent = 0;
    double normalized = std::frexp(fraction, &exponent);  // in [0.5, 1)
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(normalized, 53));
    int shift = 53 - exponent;
    // Below 2^-47 the fraction is under 1e-5 ns and rounds to zero.
    if (shift <= 100) {
      unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * 1'000'000'000u;
      unsigned __int128 quotient = product >> shift;
      unsigned __int128 remainder = product - (quotient << shift);
      unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
      if (remainder > half || (remainder == half && (quotient & 1) != 0)) ++quotient;
      nanos = static_cast<std::uint64_t>(quotient);
    }
  }
  if (nanos >= 1'000'000'000u) {
    seconds += 1;
    nanos -= 1'000'000'000u;
  }
  return Duration{seconds, static_cast<std::uint32_t>(nanos)};
}

}  // namespace

Duration parse_duration(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  if (t.empty()) throw Error("empty duration");
  if (t == "0") return Duration{};

  double total = 0;
  std::size_t pos = 0;
  while (pos < t.size()) {
    std::size_t number_end = pos;
    while (number_end < t.size() && is_number_char(t[number_end])) ++number_end;
    if (number_end == t.size()) throw Error(fmt::format("missing unit in {}", t));
    if (number_end == pos) throw Error(fmt::format("invalid duration {}", t));
    std::optional<double> number = read_number(t.substr(pos, number_end - pos));
    if (!number) throw Error(fmt::format("invalid number in {}", t));

    std::size_t unit_end = number_end;
    while (unit_end < t.size() && !is_number_char(t[unit_end])) ++unit_end;
    std::string_view unit = t.substr(number_end, unit_end - number_end);
    std::optional<double> scale = unit_seconds(unit);
    if (!scale) throw Error(fmt::format("unknown unit {} in {}", unit, t));

    total += *number * *scale;
    pos = unit_end;
  }

  if (!std::isfinite(total) || total > kMaxSeconds) {
    throw Error(fmt::format("duration {} exceeds 100 years", t));
  }
  return split_seconds(total);
}

}  // namespace qm::core
