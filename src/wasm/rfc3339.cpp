/*
 * Reads and writes RFC 3339 timestamps and converts between them and Unix time. parse_rfc3339
 * walks the text once with Reader, which throws core::Error naming the failing component, then
 * checks ranges and turns the civil date into seconds with days_from_civil; format_rfc3339 goes
 * back through civil_from_days. Both count in 400-year eras of 146,097 days. DateTime keeps the
 * UTC instant apart from its offset, so the offset survives a round trip.
 */
#include "wasm/rfc3339.h"

#include <limits>
#include <optional>

#include <fmt/format.h>

#include "core/error.h"

namespace qm::wasm {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so the leap day falls last; January and February belong to the
  // year before. Tracing 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4 *
  // 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Inverse of days_from_civil on the same March-based year; January and February are moved back
// into the following year at the end.
Civil civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Reads exactly count digits with no sign, so a year is always 0000 to 9999.
  unsigned digits(std::size_t count, std::string_view component) {
    unsigned value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '9') {
        throw core::Error(fmt::format("the '{}' component could not be parsed", component));
      }
      value = value * 10 + static_cast<unsigned>(text_[pos_++] - '0');
    }
    return value;
  }

  void literal(std::string_view accepted) {
    if (pos_ >= text_.size() || accepted.find(text_[pos_]) == std::string_view::npos) {
      throw core::Error("a character literal was not valid");
    }
    ++pos_;
  }

  bool take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  std::optional<char> peek() const { return pos_ < text_.size() ? std::optional(text_[pos_]) : std::nullopt; }
  bool at_end() const { return pos_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

void check_range(bool ok, std::string_view component) {
  if (!ok) throw core::Error(fmt::format("{} was not in range", component));
}

}  // namespace

DateTime parse_rfc3339(std::string_view text) {
  Reader in(text);
  const unsigned year = in.digits(4, "year");
  in.literal("-");
  const unsigned month = in.digits(2, "month");
  in.literal("-");
  const unsigned day = in.digits(2, "day");
  in.literal("Tt");
  const unsigned hour = in.digits(2, "hour");
  in.literal(":");
  const unsigned minute = in.digits(2, "minute");
  in.literal(":");
  const unsigned second = in.digits(2, "second");
  std::uint32_t nanos = 0;
  if (in.take('.')) {
    std::uint32_t scale = 100'000'000;
    // Each further digit is worth a tenth of the one before: ".25" gives 250,000,000 ns. After the
    // ninth digit scale reaches 0, so longer fractions are read but add nothing.
    nanos = in.digits(1, "subsecond") * scale;
    while (in.peek() && *in.peek() >= '0' && *in.peek() <= '9') {
      scale /= 10;
      nanos += in.digits(1, "subsecond") * scale;
    }
  }
  std::int32_t offset = 0;
  if (!in.take('Z') && !in.take('z')) {
    // The sign is looked at before literal() consumes it, so a missing offset is reported as the
    // offset hour rather than as a bad character.
    const std::optional<char> sign = in.peek();
    if (sign != '+' && sign != '-') throw core::Error("the 'offset hour' component could not be parsed");
    in.literal("+-");
    const unsigned offset_hour = in.digits(2, "offset hour");
    in.literal(":");
    const unsigned offset_minute = in.digits(2, "offset minute");
    check_range(offset_hour <= 23, "offset hour");
    check_range(offset_minute <= 59, "offset minute");
    offset = static_cast<std::int32_t>(offset_hour * 3600 + offset_minute * 60) * (sign == '-' ? -1 : 1);
  }
  if (!in.at_end()) throw core::Error("unexpected trailing characters; the end of input was expected");

  check_range(month >= 1 && month <= 12, "month");
  check_range(day >= 1 && day <= days_in_month(year, month), "day");
  check_range(hour <= 23, "hour");
  check_range(minute <= 59, "minute");
  check_range(second <= 59, "second");
  const std::int64_t local =
      days_from_civil(year, month, day) * 86400 + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
  // Subtracting the offset gives UTC: 10:30:00+02:00 yields 7200 seconds less than its local
  // reading, the instant of 08:30 UTC.
  return DateTime{local - offset, nanos, offset};
}

std::string format_rfc3339(const DateTime& time) {
  const std::int64_t local = time.unix_seconds + time.offset_seconds;
  // Division truncates toward zero, so a negative remainder is moved into the day before: one
  // second before the epoch gives days -1 and 86399, printed as 23:59:59.
  std::int64_t days = local / 86400;
  std::int64_t seconds_of_day = local % 86400;
  if (seconds_of_day < 0) {
    seconds_of_day += 86400;
    --days;
  }
  const Civil date = civil_from_days(days);
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", date.year, date.month, date.day,
                                 seconds_of_day / 3600, seconds_of_day / 60 % 60, seconds_of_day % 60);
  if (time.nanos != 0) {
    // Nine digits, then trailing zeros dropped: 500,000,000 ns prints as ".5".
    std::string fraction = fmt::format("{:09}", time.nanos);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  if (time.offset_seconds == 0) {
    text += "Z";
  } else {
    // An offset of -5400 prints as -01:30; leftover seconds of the offset are not written.
    const std::int32_t magnitude = time.offset_seconds < 0 ? -time.offset_seconds : time.offset_seconds;
    text += fmt::format("{}{:02}:{:02}", time.offset_seconds < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
  }
  return text;
}

UnixTime time_to_unix(const DateTime& time) {
  // Instants before the epoch, and the epoch itself with no nanoseconds, all give a
  // default-constructed UnixTime.
  if (time.unix_seconds < 0 || (time.unix_seconds == 0 && time.nanos == 0)) return UnixTime{};
  return UnixTime{static_cast<std::uint64_t>(time.unix_seconds), time.nanos};
}

std::uint64_t unix_nanos(const UnixTime& time) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Saturates rather than wrapping: seconds above (max - nanos) / 10^9 would overflow seconds *
  // 10^9 + nanos, so the largest uint64 is returned.
  if (time.seconds > (kMax - time.nanos) / 1'000'000'000) return kMax;
  return time.seconds * 1'000'000'000 + time.nanos;
}

// The offset is always 0, so format_rfc3339 writes Z.
DateTime date_time_from_unix(std::int64_t seconds, std::uint32_t nanos) { return DateTime{seconds, nanos, 0}; }

}  // namespace qm::wasm
