#pragma once
// A cursor over TOML text for the quick passes that run beside the TOML
// reader: the nesting scan before it (toml_scan.h) and the comment collector
// after it (comments.h). It knows where blanks, lines, comments and strings
// end, and builds no values; each pass decides what it makes of the rest.
#include <cstddef>
#include <string_view>

namespace qm::spec {

class TomlCursor {
 public:
  // At the start of the text, past a UTF-8 byte order mark.
  explicit TomlCursor(std::string_view text);

  bool at_end() const { return pos_ >= text_.size(); }
  // The byte `ahead` bytes on, or '\0' past the end.
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  bool starts_with(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }
  void advance(std::size_t bytes = 1) { pos_ += bytes; }
  std::size_t pos() const { return pos_; }
  // The text from `start` to the cursor.
  std::string_view since(std::size_t start) const { return text_.substr(start, pos_ - start); }

  // Spaces and tabs.
  void skip_blanks();
  // Spaces, tabs, line ends and comments.
  void skip_blank_lines();
  // Up to the line feed (not taken) or the end.
  void skip_line();
  // The rest of the line, without its line feed, which is taken too.
  std::string_view take_rest_of_line();
  // The bytes for which `accept` holds, from the cursor on.
  std::string_view take_while(bool (*accept)(char));

  // A string of any of the four kinds, at its opening quote. False when it
  // does not end: a one-line string at a line feed or the end of the text,
  // a multi-line one at the end of the text.
  bool skip_string();
  // A one-line string ("…" with escapes, or '…') at its opening quote.
  bool skip_one_line_string();

 private:
  // """…""" or '''…''', which may end with up to two more quotes.
  bool skip_multi_line_string();

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace qm::spec
