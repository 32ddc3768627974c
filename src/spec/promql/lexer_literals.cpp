// The lexer's numbers, durations and strings.
#include <cstring>

#include <fmt/format.h>

#include "core/text.h"
#include "core/unicode.h"
#include "spec/promql/lexer.h"
#include "spec/promql/quote.h"

namespace qm::spec::promql {

namespace {

// '\0' is rejected first because strchr also finds a string's terminator. Since the at() helpers
// return '\0' past the end, end of input never counts as a member.
bool is_one_of(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// The units that may follow the number at `p`: a first unit (any of
// y w d h m s, or ms), then more number-and-unit pairs (no y), and nothing
// alphanumeric after them. Whether the units are in order is checked when
// the duration is read.
bool accept_duration_units(std::string_view input, std::size_t& p) {
  auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
  // Any unit may be followed by one 's', which is how "ms" is accepted. For "5ms", p moves past
  // 'm' and then past 's'.
  if (!is_one_of(at(p), "smhdwy")) return false;
  ++p;
  if (at(p) == 's') ++p;
  while (core::is_ascii_digit(at(p))) {
    while (core::is_ascii_digit(at(p))) ++p;
    // Only the first pair may use 'y'. For "1h30m", the loop reads "30" and then 'm'.
    if (!is_one_of(at(p), "smhdw")) return false;
    ++p;
    if (at(p) == 's') ++p;
  }
  // The units must end the word: "5mx" is not a duration.
  return !core::is_ascii_word_byte(at(p));
}

}  // namespace

namespace {

// Digits of a number, in which an underscore may stand between two of them.
std::size_t skip_digits(std::string_view input, std::size_t p, bool hex) {
  auto digit = [&](std::size_t i) {
    return i < input.size() && (hex ? core::is_ascii_hex_digit(input[i]) : core::is_ascii_digit(input[i]));
  };
  while (digit(p) || (p < input.size() && input[p] == '_' && p > 0 && digit(p - 1) && digit(p + 1))) ++p;
  return p;
}

}  // namespace

Token Lexer::lex_number_or_duration(std::size_t start) {
  auto at = [&](std::size_t i) { return i < input_.size() ? input_[i] : '\0'; };
  // lex_statement has already consumed the first character, so reading restarts at start.
  pos_ = start;
  bool empty_hex = false;
  if (at(pos_) == '0' && (at(pos_ + 1) == 'x' || at(pos_ + 1) == 'X')) {
    pos_ += 2;
    // skip_digits needs a digit before an underscore, so the underscore just after the prefix is
    // taken here.
    if (at(pos_) == '_' && core::is_ascii_hex_digit(at(pos_ + 1))) ++pos_;  // "0x_ff"
    // "0x" with no hex digit after it, e.g. "0xg", goes to the error at the end instead of
    // becoming a number or duration.
    empty_hex = !core::is_ascii_hex_digit(at(pos_));
    pos_ = skip_digits(input_, pos_, true);
  } else {
    pos_ = skip_digits(input_, pos_, false);
    // The fraction may be empty: "1." is a complete number.
    if (at(pos_) == '.') {
      ++pos_;
      pos_ = skip_digits(input_, pos_, false);
    }
    // 'e' is taken as an exponent only when a digit follows, optionally after one sign. "1e" stops
    // before the 'e' and, since 'e' is no unit, ends in the error below.
    if ((at(pos_) == 'e' || at(pos_) == 'E') &&
        (core::is_ascii_digit(at(pos_ + 1)) ||
         ((at(pos_ + 1) == '+' || at(pos_ + 1) == '-') && core::is_ascii_digit(at(pos_ + 2))))) {
      pos_ += 2;
      pos_ = skip_digits(input_, pos_, false);
    }
  }
  // A number ends at the first byte that is not a word byte. "5m" goes on to the unit check, and
  // "1.5m" is also returned as a Duration token.
  if (!core::is_ascii_word_byte(at(pos_)) && !empty_hex) return make(TokenKind::Number, start);
  std::size_t end = pos_;
  if (!empty_hex && accept_duration_units(input_, end)) {
    pos_ = end;
    return make(TokenKind::Duration, start);
  }
  end = pos_;
  while (core::is_ascii_word_byte(at(end)) || at(end) == '.') ++end;
  const std::string_view text = input_.substr(start, end - start);
  return error(start, fmt::format("bad number or duration syntax: {}", go_quote(text)));
}

// pos_ starts just past the opening quote. A newline or end of input before the closing quote
// fails at the opening quote's offset.
Token Lexer::lex_quoted_string(std::size_t start) {
  const char quote = input_[start];
  std::string value;
  while (true) {
    if (pos_ >= input_.size() || input_[pos_] == '\n') return error(start, "unterminated quoted string");
    const char c = input_[pos_];
    if (c == quote) break;
    if (c == '\\') {
      Token failure;
      if (!lex_escape(quote, value, failure)) return failure;
      continue;
    }
    // ASCII bytes are copied as they are. Other characters must decode as UTF-8 and are copied
    // with their bytes unchanged.
    if (static_cast<unsigned char>(c) < 0x80) {
      value += c;
      ++pos_;
      continue;
    }
    const std::size_t char_start = pos_;
    if (!core::decode_utf8(input_, pos_)) return error(char_start, "invalid UTF-8 rune");
    value.append(input_.substr(char_start, pos_ - char_start));
  }
  ++pos_;
  Token token = make(TokenKind::String, start);
  token.value = std::move(value);
  return token;
}

// A raw string has no escapes and may span lines. Its value is the text between the backticks,
// which is why start + 1 and length minus 2 are used after ++pos_.
Token Lexer::lex_raw_string(std::size_t start) {
  while (true) {
    if (pos_ >= input_.size()) return error(start, "unterminated raw string");
    if (input_[pos_] == '`') break;
    if (static_cast<unsigned char>(input_[pos_]) < 0x80) {
      ++pos_;
      continue;
    }
    const std::size_t char_start = pos_;
    if (!core::decode_utf8(input_, pos_)) return error(char_start, "invalid UTF-8 rune");
  }
  ++pos_;
  Token token = make(TokenKind::String, start);
  token.value = std::string(input_.substr(start + 1, pos_ - start - 2));
  return token;
}

// Reads the escape sequence at pos_ (at its backslash) into `value`. The
// escapes are Go's: \a \b \f \n \r \t \v \\, a backslash before the string's
// own quote, \ooo (three octal digits) and \xhh for one byte, \uhhhh and
// \Uhhhhhhhh for one character.
bool Lexer::lex_escape(char quote, std::string& value, Token& failure) {
  // start stays at the backslash, so every escape error points at it.
  const std::size_t start = pos_++;
  if (pos_ >= input_.size()) {
    failure = error(start, "escape sequence not terminated");
    return false;
  }
  const char c = input_[pos_];
  int digits = 0;
  unsigned base = 16;
  std::uint32_t max = 0x10ffff;
  switch (c) {
    case 'a':
      value += '\a';
      ++pos_;
      return true;
    case 'b':
      value += '\b';
      ++pos_;
      return true;
    case 'f':
      value += '\f';
      ++pos_;
      return true;
    case 'n':
      value += '\n';
      ++pos_;
      return true;
    case 'r':
      value += '\r';
      ++pos_;
      return true;
    case 't':
      value += '\t';
      ++pos_;
      return true;
    case 'v':
      value += '\v';
      ++pos_;
      return true;
    case '\\':
      value += '\\';
      ++pos_;
      return true;
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    // The first octal digit is not skipped: it is one of the three digits read below. For x, u and
    // U, the letter is skipped.
    case '7': digits = 3, base = 8, max = 255; break;
    case 'x': digits = 2, max = 255, ++pos_; break;
    case 'u': digits = 4, ++pos_; break;
    case 'U': digits = 8, ++pos_; break;
    default:
      if (c == quote) {
        value += c;
        ++pos_;
        return true;
      }
      {
        std::size_t next = pos_;
        const auto ch = core::decode_utf8(input_, next);
        // Names the unknown character, or U+FFFD when the bytes there are not valid UTF-8.
        failure = error(start, "unknown escape sequence " + unicode_name(ch ? *ch : U'\uFFFD'));
      }
      return false;
  }
  std::uint32_t code = 0;
  for (int i = 0; i < digits; ++i) {
    if (pos_ >= input_.size()) {
      failure = error(start, "escape sequence not terminated");
      return false;
    }
    const char d = input_[pos_];
    const int v = core::hex_digit_value(d);
    // hex_digit_value also serves octal, and the base check rejects 8, 9 and the letters there.
    if (v < 0 || static_cast<unsigned>(v) >= base) {
      std::size_t next = pos_;
      const auto ch = core::decode_utf8(input_, next);
      failure = error(start, "illegal character " + unicode_name(ch ? *ch : U'\uFFFD') + " in escape sequence");
      return false;
    }
    code = code * base + static_cast<unsigned>(v);
    ++pos_;
  }
  if (code > max || (code >= 0xd800 && code < 0xe000)) {
    failure = error(start, "escape sequence is an invalid Unicode code point");
    return false;
  }
  if (max == 255) {
    value += static_cast<char>(code);
  } else {
    core::append_utf8(value, code);
  }
  return true;
}

}  // namespace qm::spec::promql
