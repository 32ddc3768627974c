/*
 * Decodes a UTF-8 script into code points and walks them once with a Scanner that keeps a
 * position, a 1-based line, a brace depth and a stack of the depths at which template
 * substitutions opened. step() looks at the current code point and hands it to the reader for
 * strings, template pieces, slashes (comments, regular expressions or division), identifiers,
 * numbers or punctuation. Each reader advances the position past what it read and appends tokens.
 * Whether a slash opens a regular expression is decided from the last token pushed, and the first
 * error stops the loop.
 */
#include "journey/script_tokenizer.h"

#include <array>

#include "core/unicode.h"

namespace qm::journey {
namespace {

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool is_identifier_start(char32_t c) {
  return is_ascii_letter(c) || c == U'$' || c == U'_' || (c >= 0x80 && core::is_alphabetic(c));
}

// Letters, digits and the wider alphabet of names: continues identifiers,
// numbers and regular-expression flags alike.
bool is_word_part(char32_t c) {
  return is_ascii_letter(c) || is_ascii_digit(c) || (c >= 0x80 && (core::is_alphabetic(c) || core::is_numeric(c)));
}

// Identifiers after which a "/" starts a regular expression, not a division.
constexpr std::array<std::string_view, 11> kRegexAfterWords = {"do",   "in",    "of",     "new",    "case",  "else",
                                                               "void", "throw", "return", "typeof", "delete"};

std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> points;
  points.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) points.push_back(core::decode_utf8(text, pos).value_or(U'\uFFFD'));
  return points;
}

class Scanner {
 public:
  explicit Scanner(std::string_view script) : points_(decode(script)) {}

  ScriptTokens run() {
    while (pos_ < points_.size() && !result_.error) step();
    // Clearing on error keeps the rule that a result holds either tokens or an error, never both.
    if (result_.error) result_.tokens.clear();
    return std::move(result_);
  }

 private:
  // The code point at `i`, or U+0000 past the end (never compared with U+0000).
  char32_t at(std::size_t i) const { return i < points_.size() ? points_[i] : U'\0'; }
  bool has(std::size_t i) const { return i < points_.size(); }

  void step() {
    char32_t c = points_[pos_];
    if (c == U'\n') {
      ++line_;
      ++pos_;
    } else if (core::is_white_space(c)) {
      ++pos_;
    } else if (c == U'"' || c == U'\'') {
      string_literal(c);
    } else if (c == U'`') {
      ++pos_;
      template_piece();
    } else if (c == U'}' && !templates_.empty() && templates_.back() == depth_) {
      templates_.pop_back();
      ++pos_;
      template_piece();
    } else if (c == U'/') {
      slash();
    } else if (is_identifier_start(c)) {
      std::size_t start = pos_;
      ++pos_;
      while (has(pos_) && (is_word_part(points_[pos_]) || points_[pos_] == U'_' || points_[pos_] == U'$')) ++pos_;
      push(ScriptTokenKind::Identifier, start, pos_);
    } else if (is_ascii_digit(c) || (c == U'.' && has(pos_ + 1) && is_ascii_digit(at(pos_ + 1)))) {
      ++pos_;
      while (has(pos_) && (is_word_part(points_[pos_]) || points_[pos_] == U'_' || points_[pos_] == U'.')) ++pos_;
      push_literal(line_);
    } else if (c == U'?' && at(pos_ + 1) == U'.' && !(has(pos_ + 2) && is_ascii_digit(at(pos_ + 2)))) {
      push(ScriptTokenKind::Punctuation, pos_, pos_ + 2);
      pos_ += 2;
    } else {
      // depth_ counts only braces read as punctuation and never drops below zero, so unbalanced
      // "}}" stay plain punctuation.
      if (c == U'{') ++depth_;
      if (c == U'}' && depth_ > 0) --depth_;
      push(ScriptTokenKind::Punctuation, pos_, pos_ + 1);
      ++pos_;
    }
  }

  void push(ScriptTokenKind kind, std::size_t begin, std::size_t end) {
    ScriptToken token{kind, {}, line_};
    for (std::size_t i = begin; i < end; ++i) core::append_utf8(token.text, points_[i]);
    result_.tokens.push_back(std::move(token));
  }

  void push_literal(std::uint32_t line) { result_.tokens.push_back({ScriptTokenKind::OtherLiteral, {}, line}); }

  void fail(std::uint32_t line, std::string message) { result_.error = ScriptTokenError{line, std::move(message)}; }

  void string_literal(char32_t quote) {
    const std::uint32_t first_line = line_;
    std::uint32_t continuations = 0;
    std::string text;
    ++pos_;
    while (has(pos_)) {
      char32_t c = points_[pos_];
      if (c == quote) {
        ++pos_;
        break;
      }
      if (c == U'\\') {
        if (!has(pos_ + 1)) {
          text.push_back('\\');
          ++pos_;
          break;
        }
        char32_t next = points_[pos_ + 1];
        if (next == U'\n') {
          ++continuations;
        } else if (next == U'n') {
          text.push_back('\n');
        } else if (next == U't') {
          text.push_back('\t');
        } else {
          // Any other escaped character is taken as it is: "\'" gives "'", "\x41" gives "x41", and
          // a "\" before a CR escapes only the CR, leaving the LF after it bare.
          core::append_utf8(text, next);
        }
        pos_ += 2;
        continue;
      }
      if (c == U'\n') {
        fail(first_line + continuations, "unterminated string");
        return;
      }
      core::append_utf8(text, c);
      ++pos_;
    }
    result_.tokens.push_back({ScriptTokenKind::StringLiteral, std::move(text), first_line});
    line_ += continuations;
  }

  // A piece of a template literal, from after its backtick or the "}" that
  // closes a substitution, to its closing backtick or the next "${".
  void template_piece() {
    // line_ stays at the piece's first line while scanning; lines collects its line feeds and is
    // added once the piece ends.
    const std::uint32_t first_line = line_;
    std::uint32_t lines = 0;
    while (has(pos_)) {
      char32_t c = points_[pos_];
      if (c == U'\\') {
        if (at(pos_ + 1) == U'\n') ++lines;
        pos_ += 2;
      } else if (c == U'\n') {
        ++lines;
        ++pos_;
      } else if (c == U'$' && at(pos_ + 1) == U'{') {
        templates_.push_back(depth_);
        pos_ += 2;
        push_literal(first_line);
        line_ = first_line + lines;
        return;
      } else if (c == U'`') {
        ++pos_;
        push_literal(first_line);
        line_ = first_line + lines;
        return;
      } else {
        ++pos_;
      }
    }
    fail(first_line, "unterminated template literal");
  }

  void slash() {
    char32_t next = at(pos_ + 1);
    if (next == U'*') {
      pos_ += 2;
      while (has(pos_) && !(points_[pos_] == U'*' && at(pos_ + 1) == U'/')) {
        if (points_[pos_] == U'\n') ++line_;
        ++pos_;
      }
      pos_ = has(pos_) ? pos_ + 2 : pos_;  // an unclosed comment runs to the end
    } else if (next == U'/') {
      while (has(pos_) && points_[pos_] != U'\n') ++pos_;
    } else if (regex_may_start()) {
      regular_expression();
    } else {
      push(ScriptTokenKind::Punctuation, pos_, pos_ + 1);
      ++pos_;
    }
  }

  // Comments push no token, so the token before a comment decides; with no token yet the slash
  // opens a regular expression.
  bool regex_may_start() const {
    if (result_.tokens.empty()) return true;
    const ScriptToken& last = result_.tokens.back();
    switch (last.kind) {
      case ScriptTokenKind::StringLiteral:
      case ScriptTokenKind::OtherLiteral: return false;
      case ScriptTokenKind::Identifier:
        for (std::string_view word : kRegexAfterWords) {
          if (last.text == word) return true;
        }
        return false;
      // After ")", "]" or "}" the slash divides even where a literal was meant, as in "if (ok)
      // /'/", where the quote then opens a string.
      case ScriptTokenKind::Punctuation: return last.text != ")" && last.text != "]" && last.text != "}";
    }
    return false;
  }

  // Escapes skip two code points, a "/" inside "[...]" does not close, and after the closing slash
  // the flags are absorbed; a line feed is an error, while the end of the script just ends the
  // literal.
  void regular_expression() {
    ++pos_;
    bool in_class = false;
    while (has(pos_)) {
      char32_t c = points_[pos_];
      if (c == U'\\') {
        pos_ += 2;
        continue;
      }
      if (c == U'\n') {
        fail(line_, "unterminated regular expression");
        return;
      }
      ++pos_;
      if (c == U'[') {
        in_class = true;
      } else if (c == U']') {
        in_class = false;
      } else if (c == U'/' && !in_class) {
        while (has(pos_) && is_word_part(points_[pos_])) ++pos_;
        break;
      }
    }
    // An escape at the very end steps one past the end; this keeps pos_ within the points.
    if (pos_ > points_.size()) pos_ = points_.size();
    push_literal(line_);
  }

  std::vector<char32_t> points_;
  std::size_t pos_ = 0;
  std::uint32_t line_ = 1;
  std::size_t depth_ = 0;
  std::vector<std::size_t> templates_;  // brace depth at each open "${"
  ScriptTokens result_;
};

}  // namespace

ScriptTokens tokenize_journey_script(std::string_view script) { return Scanner(script).run(); }

}  // namespace qm::journey
