// RFC 3339 date-times, read and written. Arbitrary text either reads or
// fails with one of the reader's messages; what reads has nanoseconds below
// a second and an offset below a day, and its written form reads back to the
// same instant and offset and is written again unchanged. The last 12 bytes
// also give a clock reading (seconds within the years 0000 to 9999, and
// nanoseconds), whose written form reads back to it. The module's clock
// reads zero before 1970 and in nanoseconds until it saturates.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/error.h"
#include "wasm/rfc3339.h"

namespace {

using qm::wasm::DateTime;

// clang-format off
constexpr std::array<std::string_view, 9> kComponents = {
    "year", "month", "day", "hour", "minute", "second", "subsecond", "offset hour", "offset minute"};
// clang-format on

bool is_reader_message(std::string_view message) {
  if (message == "a character literal was not valid" ||
      message == "unexpected trailing characters; the end of input was expected") {
    return true;
  }
  for (std::string_view component : kComponents) {
    if (message == "the '" + std::string(component) + "' component could not be parsed" ||
        message == std::string(component) + " was not in range") {
      return true;
    }
  }
  return false;
}

// A written form reads back to the time, and is written again the same.
void round_trip(const DateTime& time) {
  const std::string text = qm::wasm::format_rfc3339(time);
  DateTime back;
  try {
    back = qm::wasm::parse_rfc3339(text);
  } catch (const qm::core::Error&) {
    std::abort();
  }
  if (!(back == time) || qm::wasm::format_rfc3339(back) != text) std::abort();
}

// 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z.
constexpr std::int64_t kFirstSecond = -62167219200;
constexpr std::int64_t kLastSecond = 253402300799;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const DateTime time = qm::wasm::parse_rfc3339(text);
    if (time.nanos >= 1'000'000'000 || time.offset_seconds <= -86400 || time.offset_seconds >= 86400) std::abort();
    if (time.offset_seconds % 60 != 0) std::abort();
    round_trip(time);
    const qm::wasm::UnixTime unix_time = qm::wasm::time_to_unix(time);
    if (time.unix_seconds <= 0 && unix_time.seconds != 0) std::abort();
    const std::uint64_t nanos = qm::wasm::unix_nanos(unix_time);
    if (nanos == UINT64_MAX ? unix_time.seconds < 18'446'744'073
                            : nanos / 1'000'000'000 != unix_time.seconds || nanos % 1'000'000'000 != unix_time.nanos) {
      std::abort();
    }
  } catch (const qm::core::Error& error) {
    if (!is_reader_message(error.message())) std::abort();
  }

  if (size >= 12) {
    std::int64_t seconds = 0;
    std::uint32_t nanos = 0;
    std::memcpy(&seconds, data + size - 12, sizeof seconds);
    std::memcpy(&nanos, data + size - 4, sizeof nanos);
    const std::uint64_t span = static_cast<std::uint64_t>(kLastSecond - kFirstSecond) + 1;
    seconds = kFirstSecond + static_cast<std::int64_t>(static_cast<std::uint64_t>(seconds) % span);
    round_trip(qm::wasm::date_time_from_unix(seconds, nanos % 1'000'000'000));
  }
  return 0;
}
