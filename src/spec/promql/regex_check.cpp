#include "spec/promql/regex_check.h"

#include <mutex>
#include <unordered_map>

#include <re2/re2.h>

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
};

// Walks the pattern as RE2 reads it, outside character classes and \Q...\E
// quotes, for the three things RE2 does not decide as the server's engine
// does: how deep groups nest, \C, and the (?<name> form of named groups.
Prepared prepare(std::string_view p) {
  Prepared out;
  std::string rewritten;
  std::size_t copied = 0;  // bytes of p already in `rewritten`
  int depth = 0;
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
      if (++depth > kMaxRegexGroupDepth) {
        out.error = "expression nests too deeply";
        return out;
      }
      if (p.substr(i, 3) == "(?<" && i + 3 < p.size() && p[i + 3] != '=' && p[i + 3] != '!') {
        rewritten.append(p.substr(copied, i + 2 - copied));
        rewritten += 'P';
        copied = i + 2;
      }
      ++i;
    } else {
      if (c == ')' && depth > 0) --depth;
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

RegexCheck compile(std::string_view pattern) {
  RegexCheck result;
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
    result.error = error_text(re);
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
