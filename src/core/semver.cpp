// Ordering of semantic versions, requirement matching and text forms.
#include "core/semver.h"

#include <fmt/format.h>

#include <algorithm>
#include <compare>

namespace qm::core {
namespace {

// An empty text also counts as all digits.
bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Splits at the next "." (or takes the rest).
std::string_view next_identifier(std::string_view& rest) {
  std::size_t dot = rest.find('.');
  std::string_view id = rest.substr(0, dot);
  // Without a dot the whole rest is the identifier and rest becomes empty, which ends the caller's
  // loop.
  rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  return id;
}

// std::string_view::compare orders by bytes, so uppercase sorts before lowercase and "-" before
// digits.
std::strong_ordering compare_text(std::string_view a, std::string_view b) {
  int c = a.compare(b);
  return c < 0 ? std::strong_ordering::less : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

// Compares two dot-separated identifier lists, identifier by identifier:
// `numeric` orders two all-digit identifiers, an all-digit identifier sorts
// before any other, others compare as ASCII text; when one list is a prefix
// of the other, the shorter sorts first.
template <typename NumericOrder>
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b, NumericOrder numeric) {
  while (!a.empty()) {
    // a still has identifiers but b ran out, so a is the longer list: "1.2.0" against "1.2" is
    // greater.
    if (b.empty()) return std::strong_ordering::greater;
    std::string_view x = next_identifier(a);
    std::string_view y = next_identifier(b);
    const bool x_digits = all_digits(x);
    const bool y_digits = all_digits(y);
    std::strong_ordering order = std::strong_ordering::equal;
    if (x_digits && y_digits) {
      order = numeric(x, y);
    } else if (x_digits != y_digits) {
      // Example: in "alpha.1" against "alpha.beta", "1" is all digits and "beta" is not, so the
      // first sorts lower.
      return x_digits ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      order = compare_text(x, y);
    }
    if (std::is_neq(order)) return order;
  }
  return b.empty() ? std::strong_ordering::equal : std::strong_ordering::less;
}

// Pre-release numbers have no leading zeros: longer is larger.
std::strong_ordering compare_pre_numbers(std::string_view x, std::string_view y) {
  // Comparing lengths first orders numbers of any size without converting them: "9" against "10"
  // is less, 1 character against 2.
  if (auto order = x.size() <=> y.size(); std::is_neq(order)) return order;
  return compare_text(x, y);
}

// Build numbers may have leading zeros: by value, then the shorter text
// first (0 < 00 < 1 < 01 < 001 < 2).
std::strong_ordering compare_build_numbers(std::string_view x, std::string_view y) {
  // find_first_not_of gives npos on an all-zero text and the min clamps it to the size, so "00"
  // strips to empty. Example: "01" against "1" both strip to "1", then the longer text, 2 > 1,
  // sorts greater.
  std::string_view xv = x.substr(std::min(x.find_first_not_of('0'), x.size()));
  std::string_view yv = y.substr(std::min(y.find_first_not_of('0'), y.size()));
  if (auto order = xv.size() <=> yv.size(); std::is_neq(order)) return order;
  if (auto order = compare_text(xv, yv); std::is_neq(order)) return order;
  return x.size() <=> y.size();
}

// A version without a pre-release ranks above one with a pre-release.
std::strong_ordering compare_pre(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return std::strong_ordering::equal;
  if (a.empty()) return std::strong_ordering::greater;
  if (b.empty()) return std::strong_ordering::less;
  return compare_identifiers(a, b, compare_pre_numbers);
}

// No build metadata sorts before any.
std::strong_ordering compare_build(std::string_view a, std::string_view b) {
  // On bools false sorts before true, so an empty build is less than any other, and two empty
  // builds are equal.
  if (a.empty() || b.empty()) return !a.empty() <=> !b.empty();
  return compare_identifiers(a, b, compare_build_numbers);
}

// An unset minor or patch matches any value, so "=1" takes every 1.x.y; the pre-release must be
// equal, empty included.
bool matches_exact(const Comparator& c, const Version& v) {
  if (v.major != c.major) return false;
  if (c.minor && v.minor != *c.minor) return false;
  if (c.patch && v.patch != *c.patch) return false;
  return v.pre == c.pre;
}

// Whether v lies beyond the comparator in direction `want` (greater or less);
// a missing minor or patch means "not beyond".
bool matches_beyond(const Comparator& c, const Version& v, std::strong_ordering want) {
  // Example: ">1.2" against 1.3.0 has equal majors and minor 3 > 2, so true; against 1.2.9 the
  // minor is equal and the patch unset, so false, leaving all of 1.2.x out.
  if (v.major != c.major) return (v.major <=> c.major) == want;
  if (!c.minor) return false;
  if (v.minor != *c.minor) return (v.minor <=> *c.minor) == want;
  if (!c.patch) return false;
  if (v.patch != *c.patch) return (v.patch <=> *c.patch) == want;
  return compare_pre(v.pre, c.pre) == want;
}

bool matches_tilde(const Comparator& c, const Version& v) {
  // Major is fixed, and minor when given; with a patch, any later patch matches whatever its
  // pre-release, while the same patch needs a pre-release at least the comparator's, a release
  // ranking above any pre-release.
  if (v.major != c.major) return false;
  if (c.minor && v.minor != *c.minor) return false;
  if (c.patch && v.patch != *c.patch) return v.patch > *c.patch;
  return std::is_gteq(compare_pre(v.pre, c.pre));
}

bool matches_caret(const Comparator& c, const Version& v) {
  // Examples: "^1.2.3" takes 1.2.3 and every 1.x above it, "^0.2.3" keeps minor 2 with patch at
  // least 3, "^0.0.3" takes only 0.0.3, and "^0.2" keeps minor 2.
  if (v.major != c.major) return false;
  if (!c.minor) return true;
  const std::uint64_t minor = *c.minor;
  if (!c.patch) return c.major > 0 ? v.minor >= minor : v.minor == minor;
  const std::uint64_t patch = *c.patch;
  if (c.major > 0) {
    if (v.minor != minor) return v.minor > minor;
    if (v.patch != patch) return v.patch > patch;
  } else if (minor > 0) {
    if (v.minor != minor) return false;
    if (v.patch != patch) return v.patch > patch;
  } else if (v.minor != minor || v.patch != patch) {
    return false;
  }
  // With equal numbers the pre-release decides, so "^1.2.3-beta" takes 1.2.3-rc, since "rc" sorts
  // after "beta", and 1.2.3 itself.
  return std::is_gteq(compare_pre(v.pre, c.pre));
}

bool matches_comparator(const Comparator& c, const Version& v) {
  switch (c.op) {
    case VersionOp::Exact:
    case VersionOp::Wildcard: return matches_exact(c, v);
    case VersionOp::Greater: return matches_beyond(c, v, std::strong_ordering::greater);
    // ">=" joins the exact and the beyond test, so ">=1.2" takes 1.2.x through the exact match and
    // 1.3.0 onward through beyond.
    case VersionOp::GreaterEq: return matches_exact(c, v) || matches_beyond(c, v, std::strong_ordering::greater);
    case VersionOp::Less: return matches_beyond(c, v, std::strong_ordering::less);
    case VersionOp::LessEq: return matches_exact(c, v) || matches_beyond(c, v, std::strong_ordering::less);
    case VersionOp::Tilde: return matches_tilde(c, v);
    case VersionOp::Caret: return matches_caret(c, v);
  }
  // Reached only for a value outside the listed enumerators.
  return false;
}

// A pre-release version may only match through a comparator that names the
// same major.minor.patch with a pre-release of its own.
bool pre_is_compatible(const Comparator& c, const Version& v) {
  // An unset minor or patch compares unequal to the version's number, so a partial comparator
  // never admits a pre-release: ">=1.2.3-alpha" admits 1.2.3-beta but not 1.2.4-alpha.
  return c.major == v.major && c.minor == v.minor && c.patch == v.patch && !c.pre.empty();
}

std::string_view op_text(VersionOp op) {
  switch (op) {
    case VersionOp::Exact: return "=";
    case VersionOp::Greater: return ">";
    case VersionOp::GreaterEq: return ">=";
    case VersionOp::Less: return "<";
    case VersionOp::LessEq: return "<=";
    case VersionOp::Tilde: return "~";
    case VersionOp::Caret: return "^";
    // A wildcard has no operator text; comparator_text adds the ".*".
    case VersionOp::Wildcard: return "";
  }
  return "";
}

std::string comparator_text(const Comparator& c) {
  // Examples: Caret 1.2.3 with pre "rc.1" gives "^1.2.3-rc.1"; a Wildcard with major 1 and minor 2
  // gives "1.2.*", and without a minor "1.*". The operator is always written, so a bare "1.2"
  // comes back as "^1.2".
  std::string out = fmt::format("{}{}", op_text(c.op), c.major);
  if (c.minor) {
    out += fmt::format(".{}", *c.minor);
    if (c.patch) {
      out += fmt::format(".{}", *c.patch);
      if (!c.pre.empty()) out += "-" + c.pre;
    } else if (c.op == VersionOp::Wildcard) {
      out += ".*";
    }
  } else if (c.op == VersionOp::Wildcard) {
    out += ".*";
  }
  return out;
}

}  // namespace

std::string Version::to_string() const {
  // Gives "MAJOR.MINOR.PATCH" and adds "-pre" and "+build" only when present.
  std::string out = fmt::format("{}.{}.{}", major, minor, patch);
  if (!pre.empty()) out += "-" + pre;
  if (!build.empty()) out += "+" + build;
  return out;
}

std::strong_ordering compare_precedence(const Version& a, const Version& b) {
  // Field by field, so 1.0.0+a and 1.0.0+b have equal precedence.
  if (auto order = a.major <=> b.major; std::is_neq(order)) return order;
  if (auto order = a.minor <=> b.minor; std::is_neq(order)) return order;
  if (auto order = a.patch <=> b.patch; std::is_neq(order)) return order;
  return compare_pre(a.pre, b.pre);
}

std::strong_ordering compare_versions(const Version& a, const Version& b) {
  if (auto order = compare_precedence(a, b); std::is_neq(order)) return order;
  // Build decides only when precedence ties, so 1.0.0 sorts before 1.0.0+a.
  return compare_build(a.build, b.build);
}

bool version_less(std::string_view a, std::string_view b) {
  std::optional<Version> va = parse_version(a);
  std::optional<Version> vb = parse_version(b);
  if (va && vb) return compare_versions(*va, *vb) == std::strong_ordering::less;
  // Byte order for the rest: version_less("1.0", "1.0.0") is true because "1.0" is not a full
  // version and is a prefix of the other text.
  return a < b;
}

std::optional<std::size_t> newest_version(const std::vector<std::string>& versions) {
  if (versions.empty()) return std::nullopt;
  std::size_t newest = 0;
  for (std::size_t i = 1; i < versions.size(); ++i) {
    // Replacing on "not less" rather than on "greater" moves the pick to later equals: for
    // "1.0.0", "2.0.0", "2.0.0" the result is index 2.
    if (!version_less(versions[i], versions[newest])) newest = i;
  }
  return newest;
}

bool VersionReq::matches(const Version& version) const {
  // Every comparator must match; an empty list lets everything through, and a version without a
  // pre-release then matches.
  for (const Comparator& c : comparators) {
    if (!matches_comparator(c, version)) return false;
  }
  if (version.pre.empty()) return true;
  // A pre-release additionally needs one comparator naming its numbers with a pre-release.
  return std::any_of(comparators.begin(), comparators.end(),
                     [&](const Comparator& c) { return pre_is_compatible(c, version); });
}

std::string VersionReq::to_string() const {
  // "*" is the text parse_version_req reads back as the empty requirement.
  if (comparators.empty()) return "*";
  std::string out;
  for (std::size_t i = 0; i < comparators.size(); ++i) {
    if (i > 0) out += ", ";
    out += comparator_text(comparators[i]);
  }
  return out;
}

}  // namespace qm::core
