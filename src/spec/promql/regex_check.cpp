#include "spec/promql/regex_check.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <re2/re2.h>

#include "spec/promql/regex_shape.h"

namespace qm::spec::promql {

namespace {

// Patterns longer than this are checked every time rather than remembered,
// and the memory of results is emptied when it holds this many: a bound on
// what a long run over many expressions keeps.
constexpr std::size_t kMaxRememberedPatternBytes = 4096;
constexpr std::size_t kMaxRememberedPatterns = 4096;

// RE2 refuses programs above this size ("expression too large"). The
// default (8 MiB) is below what the server's engine accepts for the longest
// expressions we read; memory is taken only as a pattern needs it.
constexpr std::int64_t kMaxRegexMemory = 64 << 20;

struct Prepared {
  std::optional<std::string> error;
  std::optional<std::string> rewritten;  // the text RE2 reads, when it differs
  // Repeat counts of 10^8 or more, which RE2 reads as text and the server's
  // engine refuses, are handed to RE2 as kTooLargeCount: RE2's error about
  // the n-th such count names the n-th of these as written.
  std::vector<std::pair<std::string, std::string>> counts;  // as rewritten, as written
};

constexpr std::string_view kTooLargeCount = "99999999";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The bytes a pattern must hold none of to be taken as plain text.
bool is_special(char c) { return std::string_view("\\.+*?()[]{}^$").find(c) != std::string_view::npos; }

// A pattern of plain text, or of plain texts joined by "|", is compared as
// text by the server and never read as an expression: whatever its bytes,
// it is valid.
bool is_plain_text(std::string_view p) { return std::none_of(p.begin(), p.end(), is_special); }

// The digits of a repeat count at p[i], as the server's engine reads them
// (no leading zero); 0 when there are none.
std::size_t count_digits(std::string_view p, std::size_t i) {
  std::size_t n = 0;
  while (i + n < p.size() && is_digit(p[i + n])) ++n;
  if (n >= 2 && p[i] == '0') return 0;
  return n;
}

// {n}, {n,} or {n,m} at p[i] ("{"): where it ends (after "}"), or 0 when the
// brace is a plain character.
std::size_t repeat_end(std::string_view p, std::size_t i) {
  std::size_t k = i + 1;
  const std::size_t min = count_digits(p, k);
  if (min == 0) return 0;
  k += min;
  if (k < p.size() && p[k] == ',') {
    ++k;
    if (k < p.size() && is_digit(p[k])) {
      const std::size_t max = count_digits(p, k);
      if (max == 0) return 0;
      k += max;
    }
  }
  return k < p.size() && p[k] == '}' ? k + 1 : 0;
}

// Walks the pattern as RE2 reads it, outside character classes and \Q...\E
// quotes, for the things RE2 does not decide as the server's engine does:
// \C, the (?<name> form of named groups, and repeat counts past 10^8.
Prepared prepare(std::string_view p) {
  Prepared out;
  std::string rewritten;
  std::size_t copied = 0;  // bytes of p already in `rewritten`
  std::size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    if (c == '\\') {
      if (i + 1 < p.size() && p[i + 1] == 'Q') {
        const std::size_t end = p.find("\\E", i + 2);
        i = end == std::string_view::npos ? p.size() : end + 2;
      } else if (i + 1 < p.size() && p[i + 1] == 'C') {
        out.error = "invalid escape sequence: \\C";
        return out;
      } else {
        i += 2;
      }
    } else if (c == '[') {
      ++i;
      if (i < p.size() && p[i] == '^') ++i;
      if (i < p.size() && p[i] == ']') ++i;  // a leading ']' is a member
      while (i < p.size() && p[i] != ']') {
        if (p[i] == '\\') {
          i += 2;
        } else if (p.substr(i, 2) == "[:" && p.find(":]", i + 2) != std::string_view::npos) {
          i = p.find(":]", i + 2) + 2;
        } else {
          ++i;
        }
      }
      ++i;
    } else if (c == '(') {
      if (p.substr(i, 3) == "(?<" && i + 3 < p.size() && p[i + 3] != '=' && p[i + 3] != '!') {
        rewritten.append(p.substr(copied, i + 2 - copied));
        rewritten += 'P';
        copied = i + 2;
      }
      ++i;
    } else if (c == '{') {
      const std::size_t end = repeat_end(p, i);
      if (end == 0) {
        ++i;
        continue;
      }
      // Each count of nine digits or more becomes kTooLargeCount.
      std::string counts = "{";
      bool too_large = false;
      for (std::size_t k = i + 1; k < end;) {
        const std::size_t n = count_digits(p, k);
        if (n >= 9) {
          counts += kTooLargeCount;
          too_large = true;
        } else {
          counts.append(p.substr(k, std::max<std::size_t>(n, 1)));
        }
        k += std::max<std::size_t>(n, 1);
      }
      if (too_large) {
        rewritten.append(p.substr(copied, i - copied));
        rewritten += counts;
        copied = end;
        out.counts.emplace_back(counts, std::string(p.substr(i, end - i)));
      }
      i = end;
    } else {
      ++i;
    }
  }
  if (copied > 0) {
    rewritten.append(p.substr(copied));
    out.rewritten = std::move(rewritten);
  }
  return out;
}

// RE2's error in the words of the server's engine.
std::string error_text(const RE2& re) {
  const char* what = nullptr;
  switch (re.error_code()) {
    case RE2::ErrorBadEscape: what = "invalid escape sequence"; break;
    case RE2::ErrorBadCharClass: what = "invalid character class"; break;
    case RE2::ErrorBadCharRange: what = "invalid character class range"; break;
    case RE2::ErrorMissingBracket: what = "missing closing ]"; break;
    case RE2::ErrorMissingParen: what = "missing closing )"; break;
    case RE2::ErrorUnexpectedParen: what = "unexpected )"; break;
    case RE2::ErrorTrailingBackslash: return "trailing backslash at end of expression";
    case RE2::ErrorRepeatArgument: what = "missing argument to repetition operator"; break;
    case RE2::ErrorRepeatSize: what = "invalid repeat count"; break;
    case RE2::ErrorRepeatOp: what = "invalid nested repetition operator"; break;
    case RE2::ErrorBadPerlOp: what = "invalid or unsupported Perl syntax"; break;
    case RE2::ErrorBadUTF8: what = "invalid UTF-8"; break;
    case RE2::ErrorBadNamedCapture: what = "invalid named capture"; break;
    case RE2::ErrorPatternTooLarge: return "expression too large";
    default: return re.error();
  }
  if (re.error_arg().empty()) return what;
  return std::string(what) + ": " + re.error_arg();
}

// The error as the server words it: a repeat count that was rewritten for
// RE2 is shown as written.
std::string error_of(const RE2& re, const Prepared& prepared) {
  std::string error = error_text(re);
  if (re.error_code() == RE2::ErrorRepeatSize) {
    for (const auto& [given, written] : prepared.counts) {
      if (re.error_arg() == given) return "invalid repeat count: " + written;
    }
  }
  return error;
}

RegexCheck compile(std::string_view pattern) {
  RegexCheck result;
  if (is_plain_text(pattern)) {
    // Matches the empty text when one of the texts is empty.
    result.matches_empty = pattern.empty() || pattern.front() == '|' || pattern.back() == '|' ||
                           pattern.find("||") != std::string_view::npos;
    return result;
  }
  Prepared prepared = prepare(pattern);
  if (prepared.error) {
    result.error = std::move(prepared.error);
    return result;
  }
  RE2::Options options;
  options.set_log_errors(false);
  options.set_dot_nl(true);
  options.set_max_mem(kMaxRegexMemory);
  const std::string_view text = prepared.rewritten ? std::string_view(*prepared.rewritten) : pattern;
  const RE2 re(re2::StringPiece(text.data(), text.size()), options);
  if (!re.ok()) {
    result.error = error_of(re, prepared);
    return result;
  }
  if (expanded_tree_height(pattern) > kMaxRegexTreeHeight) {
    result.error = "expression nests too deeply";
    return result;
  }
  result.matches_empty = RE2::FullMatch(re2::StringPiece(), re);
  return result;
}

struct Remembered {
  std::mutex mutex;
  std::unordered_map<std::string, RegexCheck> results;
};

Remembered& remembered() {
  static Remembered instance;
  return instance;
}

}  // namespace

RegexCheck check_regex(std::string_view pattern) {
  if (pattern.size() > kMaxRememberedPatternBytes) return compile(pattern);
  Remembered& memory = remembered();
  {
    const std::lock_guard lock(memory.mutex);
    if (auto it = memory.results.find(std::string(pattern)); it != memory.results.end()) return it->second;
  }
  RegexCheck result = compile(pattern);
  const std::lock_guard lock(memory.mutex);
  if (memory.results.size() >= kMaxRememberedPatterns) memory.results.clear();
  memory.results.emplace(std::string(pattern), result);
  return result;
}

}  // namespace qm::spec::promql
