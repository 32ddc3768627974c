#include "spec/toml_scan.h"

namespace qm::spec {
namespace {

// Beyond: values nested deeper than the reader itself accepts; the reader
// refuses the text there, so nothing past that point needs scanning.
enum class Scan { Ok, TooDeep, Confused, Beyond };

class Scanner {
 public:
  Scanner(std::string_view text, std::size_t max_depth) : text_(text), max_(max_depth) {}

  bool run() {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    std::size_t table_depth = 0;
    while (true) {
      skip_blank_lines();
      if (at_end()) return false;
      Scan result = text_[pos_] == '[' ? header(table_depth) : key_value(table_depth);
      if (result == Scan::TooDeep) return true;
      if (result == Scan::Beyond) return false;
      if (result == Scan::Confused) {
        skip_line();
      } else {
        end_of_statement();
      }
    }
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  bool starts_with(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }

  void skip_spaces() {
    while (!at_end() && (peek() == ' ' || peek() == '\t')) ++pos_;
  }
  void skip_line() {
    while (!at_end() && peek() != '\n') ++pos_;
  }
  // Spaces, line ends and comments.
  void skip_blank_lines() {
    while (!at_end()) {
      char c = peek();
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++pos_;
      } else if (c == '#') {
        skip_line();
      } else {
        break;
      }
    }
  }
  // After a header or key/value pair: anything else on the line is the
  // reader's to report.
  void end_of_statement() { skip_line(); }

  static bool is_bare_key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || static_cast<unsigned char>(c) >= 0x80;
  }

  // A dotted key: gives its number of segments, or nothing.
  bool key(std::size_t& segments) {
    segments = 0;
    while (true) {
      skip_spaces();
      char c = peek();
      if (c == '"' || c == '\'') {
        if (!single_line_string(c)) return false;
      } else if (is_bare_key_char(c)) {
        while (!at_end() && is_bare_key_char(peek())) ++pos_;
      } else {
        return false;
      }
      ++segments;
      skip_spaces();
      if (peek() != '.') return true;
      ++pos_;
    }
  }

  Scan header(std::size_t& table_depth) {
    ++pos_;
    bool array_of_tables = peek() == '[';
    if (array_of_tables) ++pos_;
    std::size_t segments = 0;
    if (!key(segments)) return Scan::Confused;
    std::size_t depth = segments + (array_of_tables ? 1 : 0);
    if (depth > max_) return Scan::TooDeep;
    table_depth = depth;
    return Scan::Ok;
  }

  Scan key_value(std::size_t table_depth) {
    std::size_t segments = 0;
    if (!key(segments)) return Scan::Confused;
    if (table_depth + segments > max_) return Scan::TooDeep;
    skip_spaces();
    if (peek() != '=') return Scan::Confused;
    ++pos_;
    return value(table_depth + segments);
  }

  // One value at `depth`. Only keys are refused for their depth here: a
  // scalar or an array nested too deep is left to the conversion, which
  // refuses it in its own order, after the reader's syntax checks.
  Scan value(std::size_t depth) {
    if (nesting_ >= kScannedValueNesting) return Scan::Beyond;
    ++nesting_;
    Scan result = value_at(depth);
    --nesting_;
    return result;
  }

  Scan value_at(std::size_t depth) {
    skip_spaces();
    char c = peek();
    if (c == '"' || c == '\'') {
      std::string_view triple = c == '"' ? "\"\"\"" : "'''";
      bool ok = starts_with(triple) ? multi_line_string(c) : single_line_string(c);
      return ok ? Scan::Ok : Scan::Confused;
    }
    if (c == '[') return array(depth);
    if (c == '{') return inline_table(depth);
    std::size_t start = pos_;
    while (!at_end()) {
      char d = peek();
      if (d == ',' || d == ']' || d == '}' || d == '#' || d == '\n' || d == '\r') break;
      ++pos_;
    }
    return pos_ > start ? Scan::Ok : Scan::Confused;
  }

  Scan array(std::size_t depth) {
    ++pos_;
    while (true) {
      skip_blank_lines();
      if (peek() == ']') {
        ++pos_;
        return Scan::Ok;
      }
      Scan element = value(depth + 1);
      if (element != Scan::Ok) return element;
      skip_blank_lines();
      if (peek() == ',') {
        ++pos_;
      } else if (peek() == ']') {
        ++pos_;
        return Scan::Ok;
      } else {
        return Scan::Confused;
      }
    }
  }

  Scan inline_table(std::size_t depth) {
    ++pos_;
    while (true) {
      skip_blank_lines();
      if (peek() == '}') {
        ++pos_;
        return Scan::Ok;
      }
      std::size_t segments = 0;
      if (!key(segments)) return Scan::Confused;
      if (depth + segments > max_) return Scan::TooDeep;
      skip_spaces();
      if (peek() != '=') return Scan::Confused;
      ++pos_;
      Scan member = value(depth + segments);
      if (member != Scan::Ok) return member;
      skip_blank_lines();
      if (peek() == ',') {
        ++pos_;
      } else if (peek() == '}') {
        ++pos_;
        return Scan::Ok;
      } else {
        return Scan::Confused;
      }
    }
  }

  // "…" with escapes, or '…'; on one line.
  bool single_line_string(char quote) {
    ++pos_;
    while (!at_end()) {
      char c = peek();
      if (c == '\n') return false;
      if (c == '\\' && quote == '"') {
        pos_ += 2;
        continue;
      }
      ++pos_;
      if (c == quote) return true;
    }
    return false;
  }

  // """…""" or '''…''', which may end with up to two more quotes.
  bool multi_line_string(char quote) {
    pos_ += 3;
    while (!at_end()) {
      char c = peek();
      if (c == '\\' && quote == '"') {
        pos_ += 2;
        continue;
      }
      if (c == quote && peek(1) == quote && peek(2) == quote) {
        pos_ += 3;
        for (int extra = 0; extra < 2 && peek() == quote; ++extra) ++pos_;
        return true;
      }
      ++pos_;
    }
    return false;
  }

  std::string_view text_;
  std::size_t max_;
  std::size_t pos_ = 0;
  std::size_t nesting_ = 0;  // values being scanned, one inside the other
};

}  // namespace

bool nests_deeper_than(std::string_view text, std::size_t max_depth) {
  return Scanner(text, max_depth).run();
}

}  // namespace qm::spec
