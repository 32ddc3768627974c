#include "spec/toml_scan.h"

#include "core/toml_text.h"
#include "spec/toml_cursor.h"

namespace qm::spec {
namespace {

// Beyond: values nested deeper than the reader itself accepts; the reader
// refuses the text there, so nothing past that point needs scanning.
enum class Scan { Ok, TooDeep, Confused, Beyond };

// A bare key as the scan reads it: TOML's characters and every non-ASCII
// byte, so that a key the reader might take is never counted short.
bool is_scanned_key_char(char c) { return core::is_bare_toml_key_byte(c) || static_cast<unsigned char>(c) >= 0x80; }

class Scanner {
 public:
  Scanner(std::string_view text, std::size_t max_depth) : in_(text), max_(max_depth) {}

  bool run() {
    std::size_t table_depth = 0;
    while (true) {
      in_.skip_blank_lines();
      if (in_.at_end()) return false;
      Scan result = in_.peek() == '[' ? header(table_depth) : key_value(table_depth);
      if (result == Scan::TooDeep) return true;
      if (result == Scan::Beyond) return false;
      // After a header or key/value pair, anything else on the line is the
      // reader's to report; text the scan cannot follow is skipped.
      in_.skip_line();
    }
  }

 private:
  // A dotted key: gives its number of segments, or nothing.
  bool key(std::size_t& segments) {
    segments = 0;
    while (true) {
      in_.skip_blanks();
      char c = in_.peek();
      if (c == '"' || c == '\'') {
        if (!in_.skip_one_line_string()) return false;
      } else if (in_.take_while(is_scanned_key_char).empty()) {
        return false;
      }
      ++segments;
      in_.skip_blanks();
      if (in_.peek() != '.') return true;
      in_.advance();
    }
  }

  Scan header(std::size_t& table_depth) {
    in_.advance();
    bool array_of_tables = in_.peek() == '[';
    if (array_of_tables) in_.advance();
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
    in_.skip_blanks();
    if (in_.peek() != '=') return Scan::Confused;
    in_.advance();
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
    in_.skip_blanks();
    char c = in_.peek();
    if (c == '"' || c == '\'') return in_.skip_string() ? Scan::Ok : Scan::Confused;
    if (c == '[') return array(depth);
    if (c == '{') return inline_table(depth);
    std::size_t start = in_.pos();
    while (!in_.at_end()) {
      char d = in_.peek();
      if (d == ',' || d == ']' || d == '}' || d == '#' || d == '\n' || d == '\r') break;
      in_.advance();
    }
    return in_.pos() > start ? Scan::Ok : Scan::Confused;
  }

  Scan array(std::size_t depth) {
    in_.advance();
    while (true) {
      in_.skip_blank_lines();
      if (in_.peek() == ']') {
        in_.advance();
        return Scan::Ok;
      }
      Scan element = value(depth + 1);
      if (element != Scan::Ok) return element;
      in_.skip_blank_lines();
      if (in_.peek() == ',') {
        in_.advance();
      } else if (in_.peek() == ']') {
        in_.advance();
        return Scan::Ok;
      } else {
        return Scan::Confused;
      }
    }
  }

  Scan inline_table(std::size_t depth) {
    in_.advance();
    while (true) {
      in_.skip_blank_lines();
      if (in_.peek() == '}') {
        in_.advance();
        return Scan::Ok;
      }
      std::size_t segments = 0;
      if (!key(segments)) return Scan::Confused;
      if (depth + segments > max_) return Scan::TooDeep;
      in_.skip_blanks();
      if (in_.peek() != '=') return Scan::Confused;
      in_.advance();
      Scan member = value(depth + segments);
      if (member != Scan::Ok) return member;
      in_.skip_blank_lines();
      if (in_.peek() == ',') {
        in_.advance();
      } else if (in_.peek() == '}') {
        in_.advance();
        return Scan::Ok;
      } else {
        return Scan::Confused;
      }
    }
  }

  TomlCursor in_;
  std::size_t max_;
  std::size_t nesting_ = 0;  // values being scanned, one inside the other
};

}  // namespace

bool nests_deeper_than(std::string_view text, std::size_t max_depth) { return Scanner(text, max_depth).run(); }

}  // namespace qm::spec
