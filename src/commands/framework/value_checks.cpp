/*
 * read_int64 checks the sign and the digits itself before calling from_chars, so each failure maps
 * to one of four fixed reasons. parse_int64 drops the reason, the two check factories return it as
 * the parser's reason text, and int64_in_range adds a bounds test. checked_int64 turns a failed
 * parse into a usage error.
 */
#include "commands/framework/value_checks.h"

#include <charconv>
#include <string>

#include <fmt/format.h>

#include "core/error.h"

namespace qm::commands {

namespace {

// The parse and, when it fails, its reason.
std::optional<std::int64_t> read_int64(std::string_view text, std::string* reason) {
  // The reason is written only when the caller passed somewhere to put it; parse_int64 passes
  // null.
  auto fail = [&](const char* why) -> std::optional<std::int64_t> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  if (text.empty()) return fail("cannot parse integer from empty string");
  bool negative = false;
  std::string_view digits = text;
  // One leading sign is stripped, so "+-1" leaves "-1", which then fails the digit loop.
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return fail("invalid digit found in string");
  for (char c : digits) {
    if (c < '0' || c > '9') return fail("invalid digit found in string");
  }
  // from_chars reads the sign itself; a "+" it does not take.
  std::string_view signed_text = negative ? text : digits;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
  // With the digits already checked, range is the only failure left: "9223372036854775808" is too
  // large and "-9223372036854775809" is too small.
  if (error == std::errc::result_out_of_range) {
    return fail(negative ? "number too small to fit in target type" : "number too large to fit in target type");
  }
  if (error != std::errc() || end != signed_text.data() + signed_text.size()) {
    return fail("invalid digit found in string");
  }
  return value;
}

}  // namespace

std::optional<std::int64_t> parse_int64(std::string_view text) { return read_int64(text, nullptr); }

ValueCheck int64_value() {
  return [](std::string_view text) -> std::optional<std::string> {
    std::string reason;
    if (!read_int64(text, &reason)) return reason;
    return std::nullopt;
  };
}

ValueCheck int64_in_range(std::int64_t low, std::int64_t high) {
  return [low, high](std::string_view text) -> std::optional<std::string> {
    std::string reason;
    std::optional<std::int64_t> value = read_int64(text, &reason);
    if (!value) return reason;
    // For example, int64_in_range(1, 10) on "12" gives "12 is not in 1..=10"; text that is not a
    // number gives the parse reason instead.
    if (*value < low || *value > high) return fmt::format("{} is not in {}..={}", *value, low, high);
    return std::nullopt;
  };
}

std::int64_t checked_int64(std::string_view text) {
  std::optional<std::int64_t> value = parse_int64(text);
  // This is meant for text a check has already accepted; any other text becomes a usage error that
  // quotes it.
  if (!value) throw core::UsageError(fmt::format("invalid number '{}'", text));
  return *value;
}

}  // namespace qm::commands
