// Parsing of semantic versions and version requirements. The grammar and the
// messages follow the common Rust implementation of Cargo's requirement
// syntax, so that texts accepted and refused elsewhere are accepted and
// refused here alike.
#include <fmt/format.h>

#include <optional>

#include "core/error.h"
#include "core/semver.h"
#include "core/unicode.h"

namespace qm::core {
namespace {

// Limits checked by parse_version_req: the text length before any trimming, and the comparator
// count before a further one is read.
constexpr std::size_t kMaxRequirementBytes = 1000;
constexpr std::size_t kMaxComparators = 32;

// The part being read, used only to word error messages; comparator returns it so a missing comma
// can name the last part read.
enum class Position { Major, Minor, Patch, Pre, Build };

std::string_view position_name(Position pos) {
  switch (pos) {
    case Position::Major: return "major version number";
    case Position::Minor: return "minor version number";
    case Position::Patch: return "patch version number";
    case Position::Pre: return "pre-release identifier";
    case Position::Build: return "build metadata";
  }
  return "";
}

// The first character of a non-empty text (U+FFFD for ill-formed UTF-8).
char32_t first_char(std::string_view text) {
  std::size_t pos = 0;
  return decode_utf8(text, pos).value_or(0xFFFD);
}

[[noreturn]] void fail_unexpected_end(Position pos) {
  throw Error(fmt::format("unexpected end of input while parsing {}", position_name(pos)));
}

[[noreturn]] void fail_unexpected_char(Position pos, std::string_view text) {
  throw Error(
      fmt::format("unexpected character {} while parsing {}", quoted_char(first_char(text)), position_name(pos)));
}

[[noreturn]] void fail_unexpected_char_after(Position pos, std::string_view text) {
  throw Error(fmt::format("unexpected character {} after {}", quoted_char(first_char(text)), position_name(pos)));
}

[[noreturn]] void fail_empty_segment(Position pos) {
  throw Error(fmt::format("empty identifier segment in {}", position_name(pos)));
}

[[noreturn]] void fail_after_wildcard() { throw Error("unexpected character after wildcard in version req"); }

[[noreturn]] void fail_wildcard_not_alone(char wildcard) {
  throw Error(fmt::format("wildcard req ({}) must be the only comparator in the version req", wildcard));
}

// Only U+0020 is skipped; a tab stops the skip and later fails as an unexpected character.
void skip_spaces(std::string_view& text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
}

bool take_prefix(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// "*", "x" or "X" at the start of the text: takes it and gives it.
std::optional<char> take_wildcard(std::string_view& text) {
  if (text.empty() || (text.front() != '*' && text.front() != 'x' && text.front() != 'X')) {
    return std::nullopt;
  }
  char c = text.front();
  text.remove_prefix(1);
  return c;
}

// Digits without a leading zero, at most 2^64 - 1.
std::uint64_t numeric_identifier(std::string_view& text, Position pos) {
  std::size_t length = 0;
  std::uint64_t value = 0;
  while (length < text.size() && text[length] >= '0' && text[length] <= '9') {
    // The value is still 0 after a digit only when that digit was "0", so a second digit means a
    // leading zero: "0" passes, "01" and "00" fail.
    if (value == 0 && length > 0) {
      throw Error(fmt::format("invalid leading zero in {}", position_name(pos)));
    }
    auto digit = static_cast<std::uint64_t>(text[length] - '0');
    // Keeps value * 10 + digit within 2^64 - 1: for "18446744073709551615" the last step has value
    // 1844674407370955161, equal to (max - 5) / 10, and passes, while a final 6 lowers the bound
    // to 1844674407370955160 and fails.
    if (value > (UINT64_MAX - digit) / 10) {
      throw Error(fmt::format("value of {} exceeds u64::MAX", position_name(pos)));
    }
    value = value * 10 + digit;
    ++length;
  }
  // No digit at all: end of input and a stray character get separate messages.
  if (length == 0) {
    if (text.empty()) fail_unexpected_end(pos);
    fail_unexpected_char(pos, text);
  }
  text.remove_prefix(length);
  return value;
}

void dot(std::string_view& text, Position pos) {
  if (take_prefix(text, '.')) return;
  if (text.empty()) fail_unexpected_end(pos);
  fail_unexpected_char_after(pos, text);
}

// Dot-separated identifiers of [0-9A-Za-z-]; a pre-release refuses a
// numeric identifier with a leading zero. Gives the (possibly empty) text
// taken; the rest stays in `text`.
std::string identifier(std::string_view& text, Position pos) {
  // accumulated counts finished segments with their dots and segment the current one; text is cut
  // only once the scan ends. Example: "rc.1+b" takes "rc.1" and stops at "+".
  std::size_t accumulated = 0;
  std::size_t segment = 0;
  bool has_non_digit = false;
  while (true) {
    const std::size_t at = accumulated + segment;
    const char c = at < text.size() ? text[at] : '\0';
    const bool inside = at < text.size();
    if (inside && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-')) {
      ++segment;
      has_non_digit = true;
      continue;
    }
    if (inside && c >= '0' && c <= '9') {
      ++segment;
      continue;
    }
    const bool boundary_is_dot = inside && c == '.';
    // An empty segment ends the scan: with nothing read and no dot ahead the result is empty,
    // otherwise it is an empty segment, as in ".rc", "rc..1" or "rc.".
    if (segment == 0) {
      if (accumulated == 0 && !boundary_is_dot) return {};
      fail_empty_segment(pos);
    }
    // Only the pre-release refuses "01"; "0" and "0a" pass, and build metadata may be "001".
    if (pos == Position::Pre && segment > 1 && !has_non_digit && text[accumulated] == '0') {
      throw Error(fmt::format("invalid leading zero in {}", position_name(pos)));
    }
    accumulated += segment;
    if (!boundary_is_dot) {
      std::string taken(text.substr(0, accumulated));
      text.remove_prefix(accumulated);
      return taken;
    }
    accumulated += 1;
    segment = 0;
    has_non_digit = false;
  }
}

// "-PRE" and "+BUILD" after a full version; each part, when present, must
// not be empty. Gives the position of the last part read.
Position read_pre_and_build(std::string_view& text, Position pos, std::string& pre, std::string* build) {
  // Comparators pass no build string, so their metadata is checked and dropped.
  if (take_prefix(text, '-')) {
    pos = Position::Pre;
    pre = identifier(text, pos);
    if (pre.empty()) fail_empty_segment(pos);
  }
  if (take_prefix(text, '+')) {
    pos = Position::Build;
    std::string metadata = identifier(text, pos);
    if (metadata.empty()) fail_empty_segment(pos);
    if (build != nullptr) *build = std::move(metadata);
  }
  return pos;
}

VersionOp take_op(std::string_view& text) {
  // ">" and "<" try a following "=" so ">=" reads as one operator; no operator gives Caret without
  // taking anything.
  if (take_prefix(text, '=')) return VersionOp::Exact;
  if (take_prefix(text, '>')) return take_prefix(text, '=') ? VersionOp::GreaterEq : VersionOp::Greater;
  if (take_prefix(text, '<')) return take_prefix(text, '=') ? VersionOp::LessEq : VersionOp::Less;
  if (take_prefix(text, '~')) return VersionOp::Tilde;
  if (take_prefix(text, '^')) return VersionOp::Caret;
  return VersionOp::Caret;
}

// One comparator; leaves `text` after it and the spaces that follow. Gives
// the position of the last part read.
Position comparator(std::string_view& text, Comparator& out) {
  const std::size_t before = text.size();
  out.op = take_op(text);
  // The default shows as an unchanged length; only a bare version can become Wildcard, so "^1.*"
  // stays Caret with minor unset and matches like "^1".
  const bool default_op = text.size() == before;
  skip_spaces(text);

  Position pos = Position::Major;
  out.major = numeric_identifier(text, pos);
  bool has_wildcard = false;

  if (take_prefix(text, '.')) {
    pos = Position::Minor;
    if (take_wildcard(text)) {
      has_wildcard = true;
      // A wildcard minor leaves minor unset.
      if (default_op) out.op = VersionOp::Wildcard;
    } else {
      out.minor = numeric_identifier(text, pos);
    }
  }
  if (take_prefix(text, '.')) {
    pos = Position::Patch;
    if (take_wildcard(text)) {
      if (default_op) out.op = VersionOp::Wildcard;
    } else if (has_wildcard) {
      fail_after_wildcard();
    } else {
      out.patch = numeric_identifier(text, pos);
    }
  }
  // Pre-release and build are read only after a numeric patch; in "1.2-rc" the "-rc" is left over
  // and parse_version_req reports an expected comma after the minor version number.
  if (out.patch) pos = read_pre_and_build(text, pos, out.pre, nullptr);
  skip_spaces(text);
  return pos;
}

}  // namespace

Version parse_version_or_throw(std::string_view text) {
  // Every other failure comes from the helpers called below.
  if (text.empty()) throw Error("empty string, expected a semver version");
  Version version;
  Position pos = Position::Major;
  version.major = numeric_identifier(text, pos);
  dot(text, pos);
  pos = Position::Minor;
  version.minor = numeric_identifier(text, pos);
  dot(text, pos);
  pos = Position::Patch;
  version.patch = numeric_identifier(text, pos);
  pos = read_pre_and_build(text, pos, version.pre, &version.build);
  // Leftover text is refused: "1.2.3 " fails with an unexpected character after the patch version
  // number.
  if (!text.empty()) fail_unexpected_char_after(pos, text);
  return version;
}

std::optional<Version> parse_version(std::string_view text) {
  try {
    // Only core::Error is turned into an empty result.
    return parse_version_or_throw(text);
  } catch (const Error&) {
    return std::nullopt;
  }
}

VersionReq parse_version_req(std::string_view text) {
  // Measured before spaces are skipped, so leading spaces count toward the limit.
  if (text.size() > kMaxRequirementBytes) {
    throw Error(fmt::format("version requirement is longer than {} bytes", kMaxRequirementBytes));
  }
  skip_spaces(text);
  {
    std::string_view rest = text;
    // A lone "*", "x" or "X" with optional spaces is the empty requirement; a comma after it
    // reports a wildcard that is not alone, and any other text, as in "*1", an unexpected
    // character after the wildcard.
    if (std::optional<char> wildcard = take_wildcard(rest)) {
      skip_spaces(rest);
      if (rest.empty()) return VersionReq{};
      if (rest.front() == ',') fail_wildcard_not_alone(*wildcard);
      fail_after_wildcard();
    }
  }

  VersionReq req;
  while (true) {
    Comparator cmp;
    // Kept so a failed comparator can be looked at again from its start.
    const std::string_view start = text;
    Position pos;
    try {
      pos = comparator(text, cmp);
    } catch (const Error&) {
      // A wildcard standing alone among other comparators gets its own message.
      std::string_view rest = start;
      // Example: in ">1, *" the second comparator fails while parsing the major number, and this
      // replaces that message with the wildcard one; with an operator in front, as in "^*", the
      // original error is rethrown.
      if (std::optional<char> wildcard = take_wildcard(rest)) {
        skip_spaces(rest);
        if (rest.empty() || rest.front() == ',') fail_wildcard_not_alone(*wildcard);
      }
      throw;
    }
    req.comparators.push_back(std::move(cmp));
    // comparator already skipped trailing spaces, so an empty rest means the whole text was read.
    if (text.empty()) return req;
    if (!take_prefix(text, ',')) {
      throw Error(fmt::format("expected comma after {}, found {}", position_name(pos), quoted_char(first_char(text))));
    }
    // A trailing comma leaves nothing here, and the next comparator fails with an unexpected end
    // while parsing the major version number.
    skip_spaces(text);
    // Checked after a comma, so exactly 32 comparators pass and the error comes only when a 33rd
    // follows a comma.
    if (req.comparators.size() == kMaxComparators) {
      throw Error("excessive number of version comparators");
    }
  }
}

}  // namespace qm::core
