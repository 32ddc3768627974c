/*
 * Turns glob pattern text into a list of tokens, reading the text as Unicode characters through
 * CharReader. compile_glob walks the text once: "*", "?", "\" and "[" start special tokens and
 * anything else becomes a literal. A "[" hands the same reader to read_class, which consumes
 * everything up to the closing "]". Errors are thrown as core::Error with a short message.
 * compile_glob_values compiles a list in order and rewraps the first such error as a SelectorError
 * that names the offending value.
 */
#include "core/glob.h"

#include <fmt/format.h>

#include <optional>

#include "core/error.h"
#include "core/selector.h"
#include "core/unicode.h"

namespace qm::core {
namespace {

// Walks a pattern one character at a time; ill-formed UTF-8 reads as U+FFFD.
class CharReader {
 public:
  explicit CharReader(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ >= text_.size(); }

  // Decodes from a copy of the position, so the character is seen without being consumed; next
  // passes the real position, which decoding moves past the character.
  char32_t peek() const {
    std::size_t pos = pos_;
    return decode_utf8(text_, pos).value_or(0xFFFD);
  }

  char32_t next() { return decode_utf8(text_, pos_).value_or(0xFFFD); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::string to_utf8(char32_t ch) {
  std::string out;
  append_utf8(out, ch);
  return out;
}

// The character after a "\": the end of the text is an error.
char32_t escaped(CharReader& reader) {
  // A "\" as the last character has nothing to escape, whether it appears in plain text, in a
  // class member or at a range's high end.
  if (reader.at_end()) throw Error("trailing backslash");
  return reader.next();
}

// Reads a class after its "[" up to and including the closing "]".
GlobClass read_class(CharReader& reader) {
  GlobClass cls;
  // Only "!" negates a class; a "^" right after "[" is an ordinary member, so "[^a]" holds "^" and
  // "a".
  if (!reader.at_end() && reader.peek() == U'!') {
    cls.negated = true;
    reader.next();
  }
  bool first = true;
  while (true) {
    if (reader.at_end()) throw Error("unterminated [");
    char32_t low = reader.next();
    // A "]" ends the class only after a first member, so "[]]" and "[!]a]" both hold "]". This
    // check runs before escapes are handled, so an escaped "]" never closes the class and "[\]"
    // stays unterminated.
    if (low == U']' && !first) break;
    if (low == U'\\') low = escaped(reader);
    first = false;

    char32_t high = low;
    // Copying the reader gives a look-ahead two characters deep. "[a-]" keeps "-" for the next
    // pass, where it becomes its own member, while "[a-c]" consumes "-" and "c" as one range.
    if (!reader.at_end() && reader.peek() == U'-') {
      // Look past the "-": a "]" there (or the end) leaves the "-" a member.
      CharReader ahead = reader;
      ahead.next();
      if (!ahead.at_end() && ahead.peek() != U']') {
        reader = ahead;
        high = reader.next();
        if (high == U'\\') high = escaped(reader);
        // Ends are compared as code points after any escape, so "[b-\a]" fails as "reversed range
        // b-a"; equal ends as in "[a-a]" are allowed.
        if (high < low) {
          throw Error(fmt::format("reversed range {}-{}", to_utf8(low), to_utf8(high)));
        }
      }
    }
    cls.ranges.push_back(GlobRange{low, high});
  }
  return cls;
}

}  // namespace

GlobPattern compile_glob(std::string_view text) {
  GlobPattern pattern;
  pattern.text = std::string(text);
  CharReader reader(text);
  while (!reader.at_end()) {
    char32_t ch = reader.next();
    switch (ch) {
      case U'*':
        // Adjacent stars collapse into one GlobAnyRun. An escaped "*" is a literal and never
        // merges, and a "?" between stars keeps the stars apart.
        if (pattern.tokens.empty() || !std::holds_alternative<GlobAnyRun>(pattern.tokens.back())) {
          pattern.tokens.emplace_back(GlobAnyRun{});
        }
        break;
      case U'?': pattern.tokens.emplace_back(GlobAnyOne{}); break;
      case U'\\': pattern.tokens.emplace_back(GlobLiteral{escaped(reader)}); break;
      case U'[': pattern.tokens.emplace_back(read_class(reader)); break;
      default: pattern.tokens.emplace_back(GlobLiteral{ch}); break;
    }
  }
  return pattern;
}

std::vector<GlobPattern> compile_glob_values(const std::vector<std::string>& values) {
  std::vector<GlobPattern> patterns;
  patterns.reserve(values.size());
  for (const std::string& value : values) {
    try {
      patterns.push_back(compile_glob(value));
    } catch (const Error& e) {
      // Only core::Error is rewrapped, and the message gains the value as written, as in "glob
      // [z-a]: reversed range z-a"; later values are not compiled.
      throw SelectorError(fmt::format("glob {}: {}", value, e.message()));
    }
  }
  return patterns;
}

}  // namespace qm::core
