/*
 * Holds the byte-level parts of StrictJsonReader: error placement, white space, literals, numbers,
 * strings and escapes, and the checks after a colon or at the end of a container. index_ is the
 * one cursor that every routine advances. Failures go through fail_at, which adds the line and
 * column and throws a RecordError. error() places the failure at index_, and peek_error() places
 * it one byte further, counting the byte that was looked at as read.
 */
#include "core/strict_json.h"
#include "core/strict_json_messages.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "core/text.h"
#include "core/unicode.h"

namespace qm::core {

using namespace strict_json_messages;

// The line is 1 plus the newlines before index, and the column is the number of bytes since the
// last newline. For example, in "ab\ncd" at index 4 the text before is "ab\nc", so the line is 2
// and the column is 1.
void StrictJsonReader::fail_at(std::size_t index, std::string_view message) const {
  std::string_view before = text_.substr(0, index);
  std::size_t line_start = before.rfind('\n');
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  std::string text(message);
  text += " at line ";
  text += std::to_string(line);
  text += " column ";
  text += std::to_string(index - line_start);
  throw RecordError(std::move(text));
}

void StrictJsonReader::peek_error(std::string_view message) const {
  // Clamped so a peek at end of input does not place the error past the text.
  fail_at(std::min(text_.size(), index_ + 1), message);
}

// Skips only the four JSON white-space bytes. It returns the next byte as 0 to 255 without
// consuming it, or -1 at the end of the text.
int StrictJsonReader::peek_whitespace() {
  while (index_ < text_.size()) {
    char c = text_[index_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
    ++index_;
  }
  return -1;
}

void StrictJsonReader::finish() {
  if (peek_whitespace() != -1) peek_error(kTrailingCharacters);
}

void StrictJsonReader::fail_here(const UnplacedError& error) const { fix(error); }

void StrictJsonReader::enter() {
  // Checked before the increment, so the failing bracket is the one that would open level
  // max_depth_ + 1.
  if (depth_ >= max_depth_) peek_error(kRecursionLimit);
  ++depth_;
}

// Matches the rest of a literal byte by byte, consuming each byte before comparing it. A mismatch
// is therefore reported just after the wrong byte.
void StrictJsonReader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (index_ >= text_.size()) error(kEofValue);
    if (text_[index_++] != expected) error(kExpectedIdent);
  }
}

StrictJsonReader::Number StrictJsonReader::parse_number(bool positive) {
  // When the number is negative the '-' is already consumed. Backing up one byte keeps the sign
  // inside the range later given to from_chars.
  const std::size_t start = positive ? index_ : index_ - 1;
  if (index_ >= text_.size()) error(kEofValue);
  const char first = text_[index_++];
  std::uint64_t significand = 0;
  bool overflow = false;
  bool nonzero = false;
  int integer_digits = 0;  // digits from the first non-zero one
  if (first == '0') {
    // A leading zero may not be followed by another digit ("01").
    if (is_ascii_digit(peek())) peek_error(kInvalidNumber);
  } else if (first >= '1' && first <= '9') {
    significand = static_cast<std::uint64_t>(first - '0');
    nonzero = true;
    integer_digits = 1;
    while (is_ascii_digit(peek())) {
      auto digit = static_cast<std::uint64_t>(text_[index_] - '0');
      // This test guarantees that significand * 10 + digit stays at or below UINT64_MAX. After an
      // overflow, digits are still counted but not added, and the number becomes a float.
      if (!overflow && significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        overflow = true;
      }
      if (!overflow) significand = significand * 10 + digit;
      ++integer_digits;
      ++index_;
    }
  } else {
    error(kInvalidNumber);
  }

  bool is_float = overflow;
  // Counts the zeros between '.' and the first non-zero digit, which matters only when the integer
  // part is 0. For "0.001" it is 2.
  int leading_fraction_zeros = 0;
  if (peek() == '.') {
    is_float = true;
    ++index_;
    if (!is_ascii_digit(peek())) peek_error(peek() == -1 ? kEofValue : kInvalidNumber);
    while (is_ascii_digit(peek())) {
      if (text_[index_] != '0') {
        nonzero = true;
      } else if (!nonzero) {
        ++leading_fraction_zeros;
      }
      ++index_;
    }
  }
  std::int64_t exponent = 0;
  if (peek() == 'e' || peek() == 'E') {
    is_float = true;
    ++index_;
    bool positive_exponent = true;
    if (peek() == '+' || peek() == '-') positive_exponent = text_[index_++] == '+';
    if (index_ >= text_.size()) error(kEofValue);
    if (!is_ascii_digit(text_[index_++])) error(kInvalidNumber);
    exponent = text_[index_ - 1] - '0';
    while (is_ascii_digit(peek())) {
      ++index_;
      exponent = exponent * 10 + (text_[index_ - 1] - '0');
      // The exponent grows by one decimal digit per step and stops once it passes INT32_MAX, so it
      // cannot overflow int64. The remaining digits are then consumed, and a non-zero value with a
      // positive exponent is rejected. Otherwise the result is a signed zero, with the sign taken
      // from the number, not from the exponent.
      if (exponent > std::numeric_limits<std::int32_t>::max()) {
        // An exponent this large: infinity is an error, zero is zero.
        if (nonzero && positive_exponent) error(kNumberOutOfRange);
        while (is_ascii_digit(peek())) ++index_;
        Number zero;
        zero.kind = Number::Kind::Float;
        zero.f = positive ? 0.0 : -0.0;
        return zero;
      }
    }
    if (!positive_exponent) exponent = -exponent;
  }

  Number number;
  if (!is_float) {
    if (positive) {
      number.kind = Number::Kind::Unsigned;
      number.u = significand;
      return number;
    }
    // The largest magnitude allowed is 2^63, which becomes INT64_MIN through unsigned wrap-around.
    // "-0" has significand 0, so it falls through to a float -0.0, and larger magnitudes fall
    // through to double.
    if (significand != 0 && significand <= (std::uint64_t{1} << 63)) {
      number.kind = Number::Kind::Signed;
      number.i = static_cast<std::int64_t>(0 - significand);
      return number;
    }
  }
  number.kind = Number::Kind::Float;
  auto result = std::from_chars(text_.data() + start, text_.data() + index_, number.f);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: which one the decimal exponent of
    // the first significant digit tells.
    std::int64_t magnitude = (integer_digits > 0 ? integer_digits : -leading_fraction_zeros) + exponent;
    if (magnitude > 0) error(kNumberOutOfRange);
    number.f = positive ? 0.0 : -0.0;
  }
  return number;
}

void StrictJsonReader::skip_number() {
  char first = index_ < text_.size() ? text_[index_++] : '\0';
  if (first == '0') {
    if (is_ascii_digit(peek())) peek_error(kInvalidNumber);
  } else if (first >= '1' && first <= '9') {
    while (is_ascii_digit(peek())) ++index_;
  } else {
    error(kInvalidNumber);
  }
  if (peek() == '.') {
    ++index_;
    if (!is_ascii_digit(peek())) peek_error(kInvalidNumber);
    while (is_ascii_digit(peek())) ++index_;
  }
  if (peek() == 'e' || peek() == 'E') {
    ++index_;
    if (peek() == '+' || peek() == '-') ++index_;
    char digit = index_ < text_.size() ? text_[index_++] : '\0';
    if (!is_ascii_digit(digit)) error(kInvalidNumber);
    while (is_ascii_digit(peek())) ++index_;
  }
}

std::uint16_t StrictJsonReader::decode_hex_escape() {
  // With fewer than four bytes left, the cursor moves to the end so the error is placed at the end
  // of the text.
  if (text_.size() - index_ < 4) {
    index_ = text_.size();
    error(kEofString);
  }
  int value = 0;
  bool valid = true;
  // All four bytes are read before failing, so a bad escape is reported after them. std::max keeps
  // the running value defined while a non-hex byte (negative digit) is being passed over.
  for (int i = 0; i < 4; ++i) {
    int digit = hex_digit_value(text_[index_ + static_cast<std::size_t>(i)]);
    if (digit < 0) valid = false;
    value = value * 16 + std::max(digit, 0);
  }
  index_ += 4;
  if (!valid) error(kInvalidEscape);
  return static_cast<std::uint16_t>(value);
}

void StrictJsonReader::parse_escape(std::string& out) {
  if (index_ >= text_.size()) error(kEofString);
  switch (text_[index_++]) {
    case '"': out.push_back('"'); return;
    case '\\': out.push_back('\\'); return;
    case '/': out.push_back('/'); return;
    case 'b': out.push_back('\b'); return;
    case 'f': out.push_back('\f'); return;
    case 'n': out.push_back('\n'); return;
    case 'r': out.push_back('\r'); return;
    case 't': out.push_back('\t'); return;
    case 'u': break;
    default: error(kInvalidEscape);
  }
  std::uint16_t unit = decode_hex_escape();
  // A trailing surrogate cannot appear first. Other code units outside the leading range are BMP
  // characters and are encoded directly.
  if (unit >= 0xDC00 && unit <= 0xDFFF) error(kLoneSurrogate);
  if (unit < 0xD800 || unit > 0xDBFF) {
    append_utf8(out, unit);
    return;
  }
  // A leading surrogate: its trailing half must follow as an escape.
  for (char expected : {'\\', 'u'}) {
    if (index_ >= text_.size()) error(kEofString);
    if (text_[index_++] != expected) error(kEndOfHexEscape);
  }
  std::uint16_t trailing = decode_hex_escape();
  if (trailing < 0xDC00 || trailing > 0xDFFF) error(kLoneSurrogate);
  // Combines the surrogate pair. For example, D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
  // 0x1F600.
  append_utf8(out,
              0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(trailing) - 0xDC00));
}

// Copies each unescaped run in one append, from start up to the next stop byte. The stop byte is a
// quote, a backslash, or otherwise a control character, which is an error.
void StrictJsonReader::parse_string(std::string& out) {
  out.clear();
  std::size_t start = index_;
  const std::size_t size = text_.size();
  while (true) {
    index_ = find_json_string_stop(text_.data(), index_, size);
    if (index_ == size) error(kEofString);
    char c = text_[index_];
    if (c == '"') {
      out.append(text_.data() + start, index_ - start);
      ++index_;
      // Checks the whole result once after the closing quote, so an invalid byte sequence is
      // reported after the quote. Escapes always add valid UTF-8, so only raw bytes can fail this
      // check.
      if (!is_valid_utf8(out)) error(kInvalidCodePoint);
      return;
    }
    if (c == '\\') {
      out.append(text_.data() + start, index_ - start);
      ++index_;
      parse_escape(out);
      start = index_;
      continue;
    }
    ++index_;
    error(kControlCharacter);
  }
}

// Checks syntax and escapes the same way parse_string does, but keeps nothing and does not check
// UTF-8.
void StrictJsonReader::skip_string() {
  const std::size_t size = text_.size();
  while (true) {
    index_ = find_json_string_stop(text_.data(), index_, size);
    if (index_ == size) error(kEofString);
    char c = text_[index_++];
    if (c == '"') return;
    if (c != '\\') error(kControlCharacter);
    if (index_ >= size) error(kEofString);
    switch (text_[index_++]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't': break;
      case 'u': decode_hex_escape(); break;
      default: error(kInvalidEscape);
    }
  }
}

void StrictJsonReader::parse_colon() {
  int c = peek_whitespace();
  if (c == ':') {
    ++index_;
    return;
  }
  // End of input here is reported as end of input inside an object.
  peek_error(c == -1 ? kEofObject : kExpectedColon);
}

void StrictJsonReader::end_seq() {
  int c = peek_whitespace();
  if (c == ']') {
    ++index_;
    return;
  }
  if (c == ',') {
    ++index_;
    // A comma followed by ']' is a trailing comma. Any other element left after the comma is
    // reported as trailing characters.
    peek_error(peek_whitespace() == ']' ? kTrailingComma : kTrailingCharacters);
  }
  peek_error(c == -1 ? kEofList : kTrailingCharacters);
}

void StrictJsonReader::end_map() {
  int c = peek_whitespace();
  if (c == '}') {
    ++index_;
    return;
  }
  // Any comma is reported as a trailing comma, without looking past it.
  if (c == ',') peek_error(kTrailingComma);
  peek_error(c == -1 ? kEofObject : kTrailingCharacters);
}

}  // namespace qm::core
