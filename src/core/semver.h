#pragma once
// Semantic versions (2.0.0) and version requirements ("^1.2", ">=1.0, <2",
// "~1.4.3", "1.*", "=2.0.0-rc.1").
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::core {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // pre-release identifiers, dot-separated, without "-"
  std::string build;  // build metadata, without "+"

  std::string to_string() const;
  bool operator==(const Version&) const = default;
};

// Strict parse of "MAJOR.MINOR.PATCH[-PRE][+BUILD]": numbers without leading
// zeros, identifiers of [0-9A-Za-z-] separated by dots (no leading zero on a
// numeric pre-release identifier), no white space. Nothing when invalid.
std::optional<Version> parse_version(std::string_view text);
// The same parse; throws core::Error saying what is wrong, e.g. "unexpected
// character 'q' while parsing minor version number".
Version parse_version_or_throw(std::string_view text);

// Precedence order (build metadata ignored).
std::strong_ordering compare_precedence(const Version& a, const Version& b);
// Total order: precedence, then build metadata compared like pre-release
// identifiers (no build sorts first).
std::strong_ordering compare_versions(const Version& a, const Version& b);

// The order of version texts that may or may not be semantic versions (the
// versions of catalog bundles): true when `a` sorts before `b`, semantic
// versions by compare_versions; when either text is not a semantic version,
// byte order. Not a strict weak order when both kinds mix: never give it to
// std::sort.
bool version_less(std::string_view a, std::string_view b);
// The index of the newest version (the last one among equals), by one
// linear scan with version_less; nothing for an empty list. Always ends and
// picks one of the versions, also when the kinds of text mix.
std::optional<std::size_t> newest_version(const std::vector<std::string>& versions);

enum class VersionOp { Exact, Greater, GreaterEq, Less, LessEq, Tilde, Caret, Wildcard };

struct Comparator {
  VersionOp op = VersionOp::Caret;
  std::uint64_t major = 0;
  std::optional<std::uint64_t> minor;
  std::optional<std::uint64_t> patch;
  std::string pre;
  bool operator==(const Comparator&) const = default;
};

struct VersionReq {
  std::vector<Comparator> comparators;  // all must match; empty matches all
  // Every comparator matches, and a version with a pre-release matches only
  // when some comparator names its major.minor.patch with a pre-release.
  bool matches(const Version& version) const;
  std::string to_string() const;
  bool operator==(const VersionReq&) const = default;
};

// Parses comma-separated comparators: an operator (=, >, >=, <, <=, ~, ^; none
// means ^), spaces, then MAJOR[.MINOR[.PATCH[-PRE][+BUILD]]] where MINOR and
// PATCH may be a wildcard ("*", "x", "X"); a bare partial version with a
// wildcard is a Wildcard comparator. Build metadata is dropped. Spaces (only
// U+0020) are allowed around comparators and after the operator. "*" alone
// gives the empty requirement that matches every version. Throws core::Error
// with a message on bad input, also for texts over 1000 bytes and for more
// than 32 comparators.
VersionReq parse_version_req(std::string_view text);

}  // namespace qm::core
