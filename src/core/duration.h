#pragma once
// Lengths of time written as number-and-unit pairs ("30s", "1h30m", "7d").
#include <cstdint>
#include <string_view>

namespace qm::core {

struct Duration {
  std::uint64_t seconds = 0;
  std::uint32_t nanos = 0;  // 0 to 999,999,999
  bool operator==(const Duration&) const = default;
};

// Parses a duration of at most 100 years. Throws core::Error with one of the
// messages "empty duration", "missing unit in {}", "invalid duration {}",
// "invalid number in {}", "unknown unit {} in {}", "duration {} exceeds 100
// years" (each quoting the trimmed text).
Duration parse_duration(std::string_view text);

}  // namespace qm::core
