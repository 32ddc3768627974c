#include "spec/promql/literals.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/text.h"

#include "spec/promql/quote.h"

namespace qm::spec::promql {

namespace {

constexpr std::int64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();

// Whether `c` is a digit of a number in `base` (at most 16).
bool is_digit_in_base(char c, int base) {
  const int value = core::hex_digit_value(c);
  return value >= 0 && value < base;
}

// The digits of `text` in `base` as a non-negative int64, or nothing when a
// digit is out of the base, there is none, or the value does not fit.
std::optional<std::int64_t> integer_value(std::string_view text, int base) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (!is_digit_in_base(c, base)) return std::nullopt;
    const int d = core::hex_digit_value(c);
    if (value > (kMaxInt64 - d) / base) return std::nullopt;
    value = value * base + d;
  }
  return value;
}

// Whether a decimal number that does not fit a double is too large (rather
// than too small): the power of ten of its first significant digit.
bool overflows(std::string_view text) {
  const std::size_t e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    const bool negative = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
    for (std::size_t i = 0; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) {
      exponent = std::min(exponent * 10 + (digits[i] - '0'), 1000000L);
    }
    if (negative) exponent = -exponent;
  }
  const std::size_t dot = mantissa.find('.');
  const std::size_t int_digits = dot == std::string_view::npos ? mantissa.size() : dot;
  long magnitude = 0;
  for (std::size_t i = 0; i < mantissa.size(); ++i) {
    if (mantissa[i] >= '1' && mantissa[i] <= '9') {
      magnitude = i < int_digits ? static_cast<long>(int_digits - i) : -static_cast<long>(i - int_digits - 1);
      break;
    }
  }
  return magnitude + exponent > 0;
}

// Go's rule for underscores in a number: each stands between two digits, or
// between a base prefix ("0x") and a digit.
bool underscores_ok(std::string_view text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const int base = hex ? 16 : 10;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '_') continue;
    const bool after_prefix = hex && i == 2;
    const bool after_digit = i > 0 && is_digit_in_base(text[i - 1], base);
    const bool before_digit = i + 1 < text.size() && is_digit_in_base(text[i + 1], base);
    if (!(after_prefix || after_digit) || !before_digit) return false;
  }
  return true;
}

std::optional<double> plain_number_value(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    if (auto v = integer_value(text.substr(2), 16)) return static_cast<double>(*v);
    return std::nullopt;
  }
  if (text.size() > 1 && text[0] == '0') {
    if (auto v = integer_value(text.substr(1), 8)) return static_cast<double>(*v);
  } else if (auto v = integer_value(text, 10)) {
    return static_cast<double>(*v);
  }
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ptr != text.data() + text.size()) return std::nullopt;
  if (result.ec == std::errc::result_out_of_range) {
    if (overflows(text)) return std::nullopt;
    return 0.0;
  }
  if (result.ec != std::errc()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> number_value(std::string_view text) {
  if (core::equals_ignoring_ascii_case(text, "inf")) return std::numeric_limits<double>::infinity();
  if (core::equals_ignoring_ascii_case(text, "nan")) return std::numeric_limits<double>::quiet_NaN();
  if (text.empty() || !(core::is_ascii_digit(text[0]) || text[0] == '.')) return std::nullopt;
  if (text.find('_') == std::string_view::npos) return plain_number_value(text);
  if (!underscores_ok(text)) return std::nullopt;
  std::string digits;
  for (char c : text) {
    if (c != '_') digits += c;
  }
  return plain_number_value(digits);
}

std::optional<std::int64_t> duration_ns(std::string_view text, std::string& error) {
  static constexpr std::string_view kUnits[] = {"y", "w", "d", "h", "m", "s", "ms"};
  // clang-format off
  static constexpr std::int64_t kUnitNs[] = {365LL * 24 * 3600 * kNsPerSecond, 7LL * 24 * 3600 * kNsPerSecond,
                                             24LL * 3600 * kNsPerSecond,       3600LL * kNsPerSecond,
                                             60LL * kNsPerSecond,              kNsPerSecond,
                                             kNsPerMs};
  // clang-format on
  if (text == "0") return 0;
  const std::string invalid = fmt::format("not a valid duration string: {}", go_quote(text));
  std::int64_t total = 0;
  std::size_t pos = 0;
  int next_unit = 0;
  bool out_of_range = false;
  while (pos < text.size()) {
    const std::size_t digits_start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == digits_start) break;
    int unit = -1;
    for (int u = 6; u >= 0; --u) {  // "ms" before "m"
      if (text.substr(pos, kUnits[u].size()) == kUnits[u]) {
        unit = u;
        break;
      }
    }
    if (unit < next_unit) {
      error = invalid;
      return std::nullopt;
    }
    const auto count = integer_value(text.substr(digits_start, pos - digits_start), 10);
    if (!count || *count > (kMaxDurationNs - total) / kUnitNs[unit]) {
      out_of_range = true;
    } else {
      total += *count * kUnitNs[unit];
    }
    pos += kUnits[unit].size();
    next_unit = unit + 1;
  }
  if (pos != text.size() || text.empty()) {
    error = invalid;
    return std::nullopt;
  }
  if (out_of_range) {
    error = "duration out of range";
    return std::nullopt;
  }
  return total;
}

std::optional<std::int64_t> seconds_to_ns(double seconds) {
  // 2^63 nanoseconds in seconds; a float at or beyond it does not fit.
  constexpr double kLimit = 9223372036.854775808;
  if (std::isnan(seconds) || seconds >= kLimit || seconds < -kLimit) return std::nullopt;
  double ns = std::round(seconds * 1e9);
  if (ns >= 9223372036854775808.0 || ns < -9223372036854775808.0) return std::nullopt;
  // Beyond 2^51 ns (26 days) a double no longer carries nanoseconds through
  // a division by 1e9 and back: such durations keep whole milliseconds, so
  // that their printed form reads back as the same value.
  if (std::fabs(ns) >= 2251799813685248.0) ns = std::round(ns / 1e6) * 1e6;
  if (ns >= 9223372036854775808.0 || ns < -9223372036854775808.0) return std::nullopt;
  return static_cast<std::int64_t>(ns);
}

std::string format_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  return fmt::format("{}", value);
}

std::string format_duration(std::int64_t ms) {
  if (ms == 0) return "0s";
  std::string out;
  std::uint64_t rest = ms < 0 ? 0 - static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms);
  if (ms < 0) out += '-';
  struct Unit {
    const char* name;
    std::uint64_t ms;
    bool exact;
  };
  // clang-format off
  static constexpr Unit kUnits[] = {{"y", 365ULL * 24 * 3600 * 1000, true}, {"w", 7ULL * 24 * 3600 * 1000, true},
                                    {"d", 24ULL * 3600 * 1000, false},      {"h", 3600ULL * 1000, false},
                                    {"m", 60ULL * 1000, false},             {"s", 1000, false},
                                    {"ms", 1, false}};
  // clang-format on
  for (const Unit& unit : kUnits) {
    if (unit.exact && rest % unit.ms != 0) continue;
    if (const std::uint64_t count = rest / unit.ms; count > 0) {
      out += fmt::format("{}{}", count, unit.name);
      rest -= count * unit.ms;
    }
  }
  return out;
}

}  // namespace qm::spec::promql
