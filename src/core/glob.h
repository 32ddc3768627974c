#pragma once
// Glob patterns of Glob and NotGlob selector expressions. They are compiled
// to be checked, never matched by this program; the text is kept as written.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm::core {

struct GlobLiteral {
  char32_t ch;
  bool operator==(const GlobLiteral&) const = default;
};
struct GlobAnyOne {
  bool operator==(const GlobAnyOne&) const = default;
};
struct GlobAnyRun {
  bool operator==(const GlobAnyRun&) const = default;
};
struct GlobRange {
  char32_t low;
  char32_t high;
  bool operator==(const GlobRange&) const = default;
};
struct GlobClass {
  std::vector<GlobRange> ranges;
  bool negated = false;
  bool operator==(const GlobClass&) const = default;
};
using GlobToken = std::variant<GlobLiteral, GlobAnyOne, GlobAnyRun, GlobClass>;

struct GlobPattern {
  std::string text;
  std::vector<GlobToken> tokens;
  bool operator==(const GlobPattern&) const = default;
};

// Reads the text as Unicode scalar values (an ill-formed UTF-8 byte reads as
// U+FFFD). Throws core::Error with "unterminated [", "trailing backslash" or
// "reversed range {}-{}" (low end, then high end).
GlobPattern compile_glob(std::string_view text);

// Compiles each value in order; the first failure throws SelectorError
// "glob {}: {}" (selector.h).
std::vector<GlobPattern> compile_glob_values(const std::vector<std::string>& values);

}  // namespace qm::core
