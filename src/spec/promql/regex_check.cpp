#include "spec/promql/regex_check.h"

#include <cctype>
#include <cstring>

namespace qm::spec::promql {

namespace {

constexpr int kMaxGroupDepth = 1000;
constexpr int kMaxRepeat = 1000;

struct Failure {
  std::string message;
};

// A recursive reader of the pattern that computes, for each part, whether
// it can match the empty text. Zero-width assertions (^, $, \A, \z, \B) hold
// on the empty text; \b does not.
class RegexReader {
 public:
  explicit RegexReader(std::string_view pattern) : p_(pattern) {}

  bool read_all() {
    const bool empty = alternation(0);
    if (pos_ < p_.size()) throw Failure{"unexpected )"};  // only ')' stops an alternation early
    return empty;
  }

 private:
  bool more() const { return pos_ < p_.size(); }
  char peek() const { return pos_ < p_.size() ? p_[pos_] : '\0'; }

  bool alternation(int depth) {
    bool empty = concatenation(depth);
    while (peek() == '|') {
      ++pos_;
      empty = concatenation(depth) || empty;
    }
    return empty;
  }

  bool concatenation(int depth) {
    bool empty = true;
    while (more() && peek() != '|' && peek() != ')') empty = item(depth) && empty;
    return empty;
  }

  bool item(int depth) {
    const char c = peek();
    if (c == '*' || c == '+' || c == '?') {
      throw Failure{std::string("missing argument to repetition operator: ") + c};
    }
    bool empty = atom(depth);
    std::size_t first_op = std::string_view::npos;
    while (true) {
      const std::size_t op_start = pos_;
      int min = -1;
      if (peek() == '*' || peek() == '?') {
        min = 0;
        ++pos_;
      } else if (peek() == '+') {
        min = 1;
        ++pos_;
      } else if (peek() == '{' && repeat_count(min)) {
      } else {
        break;
      }
      if (first_op != std::string_view::npos) {
        throw Failure{"invalid nested repetition operator: " + std::string(p_.substr(first_op, pos_ - first_op))};
      }
      first_op = op_start;
      if (peek() == '?') ++pos_;  // non-greedy
      if (min == 0) empty = true;
    }
    return empty;
  }

  // Reads {n}, {n,} or {n,m} at pos_ when it is one; '{' is otherwise a
  // literal character.
  bool repeat_count(int& min) {
    std::size_t p = pos_ + 1;
    auto number = [&](int& value) {
      const std::size_t start = p;
      value = 0;
      while (p < p_.size() && p_[p] >= '0' && p_[p] <= '9') {
        value = std::min(value * 10 + (p_[p] - '0'), kMaxRepeat + 1);
        ++p;
      }
      return p > start;
    };
    int low = 0, high = -1;
    if (!number(low)) return false;
    if (p < p_.size() && p_[p] == ',') {
      ++p;
      if (!number(high)) high = -1;
    } else {
      high = low;
    }
    if (p >= p_.size() || p_[p] != '}') return false;
    const std::string text(p_.substr(pos_, p + 1 - pos_));
    if (low > kMaxRepeat || high > kMaxRepeat || (high >= 0 && high < low)) {
      throw Failure{"invalid repeat count: " + text};
    }
    pos_ = p + 1;
    min = low;
    return true;
  }

  bool atom(int depth) {
    const char c = p_[pos_++];
    switch (c) {
      case '(': return group(depth);
      case '[': class_body(); return false;
      case '^': case '$': return true;
      case '\\': return escape();
      default: return false;  // '.', a literal byte, a '{' that is no repeat count
    }
  }

  bool group(int depth) {
    if (depth >= kMaxGroupDepth) throw Failure{"expression nests too deeply"};
    const std::size_t start = pos_ - 1;  // at '('

    if (peek() == '?') {
      ++pos_;
      if (peek() == 'P' || peek() == '<') {
        if (peek() == 'P') ++pos_;
        if (peek() != '<') throw Failure{"invalid or unsupported Perl syntax: (?P"};
        ++pos_;
        const std::size_t name_start = pos_;
        while (more() && peek() != '>') ++pos_;
        const std::string_view name = p_.substr(name_start, pos_ - name_start);
        bool valid = !name.empty() && more();
        for (char n : name) valid = valid && (n == '_' || std::isalnum(static_cast<unsigned char>(n)));
        if (!valid) throw Failure{"invalid named capture: " + std::string(p_.substr(start, pos_ + 1 - start))};
        ++pos_;
      } else {
        while (more() && std::strchr("imsU-", peek()) != nullptr) ++pos_;
        if (peek() == ')') {
          ++pos_;
          return true;  // flags for the rest of the group
        }
        if (peek() != ':') {
          throw Failure{"invalid or unsupported Perl syntax: " +
                        std::string(p_.substr(start, std::min(pos_ + 1, p_.size()) - start))};
        }
        ++pos_;
      }
    }
    const bool empty = alternation(depth + 1);
    if (peek() != ')') throw Failure{"missing closing )"};
    ++pos_;
    return empty;
  }

  void class_body() {
    if (peek() == '^') ++pos_;
    if (peek() == ']') ++pos_;  // a leading ']' is a member
    while (more() && peek() != ']') {
      if (p_.substr(pos_, 2) == "[:") {
        const std::size_t end = p_.find(":]", pos_ + 2);
        if (end != std::string_view::npos) {
          pos_ = end + 2;
          continue;
        }
      }
      if (peek() == '\\') {
        escape();
        continue;
      }
      ++pos_;
    }
    if (!more()) throw Failure{"missing closing ]"};
    ++pos_;
  }

  // At the character after a backslash.
  bool escape() {
    if (!more()) throw Failure{"trailing backslash at end of expression"};
    const char c = p_[pos_++];
    switch (c) {
      case 'A': case 'z': case 'B':
        return true;
      case 'Q': {
        const std::size_t end = p_.find("\\E", pos_);
        const std::size_t stop = end == std::string_view::npos ? p_.size() : end;
        const bool empty = stop == pos_;
        pos_ = end == std::string_view::npos ? p_.size() : end + 2;
        return empty;
      }
      case 'p': case 'P': case 'x':
        if (peek() == '{') {
          const std::size_t end = p_.find('}', pos_);
          if (end == std::string_view::npos) throw Failure{std::string("missing closing } of \\") + c + "{"};
          pos_ = end + 1;
        } else if (c == 'x') {
          pos_ = std::min(pos_ + 2, p_.size());
        } else if (more()) {
          ++pos_;
        }
        return false;
      default:
        return false;
    }
  }

  std::string_view p_;
  std::size_t pos_ = 0;
};

}  // namespace

RegexCheck check_regex(std::string_view pattern) {
  RegexCheck result;
  try {
    result.matches_empty = RegexReader(pattern).read_all();
  } catch (const Failure& failure) {
    result.error = failure.message;
  }
  return result;
}

}  // namespace qm::spec::promql
