/*
 * Moves a byte offset through a borrowed TOML text, stepping over blanks, comments, lines and the
 * four kinds of string without building values. Callers read positions and slices through the
 * header's inline accessors. Each skip stops at the first byte it does not own, so a caller can
 * peek there and choose its next step.
 */
#include "spec/toml_cursor.h"

namespace qm::spec {

TomlCursor::TomlCursor(std::string_view text) : text_(text) {
  // Starting past the byte order mark keeps its bytes from being read as the start of a key.
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

void TomlCursor::skip_blanks() {
  while (!at_end() && (peek() == ' ' || peek() == '\t')) ++pos_;
}

void TomlCursor::skip_blank_lines() {
  while (!at_end()) {
    char c = peek();
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++pos_;
    } else if (c == '#') {
      // A comment runs up to its line feed, which the next turn of this loop takes.
      skip_line();
    } else {
      break;
    }
  }
}

void TomlCursor::skip_line() {
  while (!at_end() && peek() != '\n') ++pos_;
}

std::string_view TomlCursor::take_rest_of_line() {
  std::size_t end = text_.find('\n', pos_);
  if (end == std::string_view::npos) end = text_.size();
  std::string_view rest = text_.substr(pos_, end - pos_);
  // The cursor moves past the line feed when there is one; at the end of the text it stays at the
  // text's size.
  pos_ = end < text_.size() ? end + 1 : end;
  return rest;
}

std::string_view TomlCursor::take_while(bool (*accept)(char)) {
  std::size_t start = pos_;
  while (!at_end() && accept(peek())) ++pos_;
  return since(start);
}

bool TomlCursor::skip_string() {
  char quote = peek();
  // Only three quotes open a multi-line string, so "" followed by anything else is an empty
  // one-line string.
  return starts_with(quote == '"' ? "\"\"\"" : "'''") ? skip_multi_line_string() : skip_one_line_string();
}

bool TomlCursor::skip_one_line_string() {
  char quote = peek();
  ++pos_;
  while (!at_end()) {
    char c = peek();
    if (c == '\n') return false;
    if (c == '\\' && quote == '"') {
      // A backslash takes the byte after it as well, so an escaped quote does not close the
      // string.
      pos_ += 2;
      continue;
    }
    ++pos_;
    if (c == quote) return true;
  }
  return false;
}

bool TomlCursor::skip_multi_line_string() {
  char quote = peek();
  pos_ += 3;
  while (!at_end()) {
    char c = peek();
    if (c == '\\' && quote == '"') {
      pos_ += 2;
      continue;
    }
    // The first run of three quotes closes the string. For '''x''''' it matches right after x, and
    // the loop below takes the two quotes that remain.
    if (c == quote && peek(1) == quote && peek(2) == quote) {
      pos_ += 3;
      // Up to two more quotes belong to the string's text.
      for (int extra = 0; extra < 2 && peek() == quote; ++extra) ++pos_;
      return true;
    }
    ++pos_;
  }
  return false;
}

}  // namespace qm::spec
