#include "mib/tokenizer.h"

#include <array>

#include "core/text.h"
#include "mib/text.h"

namespace qm::mib {

namespace {

constexpr std::string_view kQuotedWord = "''";

bool is_ascii_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// ASCII letters, digits and '_': the bytes that go on a word by themselves
// ('-' depends on the byte after it).
constexpr std::array<bool, 128> kWordBytes = [] {
  std::array<bool, 128> bytes{};
  for (int c = 0; c < 128; ++c) {
    bytes[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  return bytes;
}();

class Tokenizer {
 public:
  // Real modules hold about one token for every ten bytes, comments and
  // descriptions included; reserving for that spares the copies of a
  // growing list (about 2.4 bytes of tokens for every byte of text).
  Tokenizer(std::string_view text, std::vector<MibToken>& tokens) : text_(text), tokens_(tokens) {
    tokens_.clear();
    tokens_.reserve(text.size() / 10);
  }

  void run() {
    while (pos_ < text_.size()) {
      // Most bytes between tokens are ASCII white space.
      while (pos_ < text_.size() && is_ascii_blank(text_[pos_])) ++pos_;
      if (pos_ < text_.size()) step();
    }
  }

 private:
  char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }

  void push(MibTokenKind kind, std::string_view text) { tokens_.push_back({kind, text}); }

  void step() {
    const char c = text_[pos_];
    switch (c) {
      case '"': return quoted_text();
      case '\'': return radix_value();
      case '-':
        if (at(pos_ + 1) == '-') return comment();
        // A sign directly before a number stays with it; a lone hyphen is dropped.
        if (core::is_ascii_digit(at(pos_ + 1))) return word(pos_ + 1);
        ++pos_;
        return;
      case '.':
        if (at(pos_ + 1) == '.') {
          push(MibTokenKind::Punct, "..");
          pos_ += 2;
        } else {
          ++pos_;
        }
        return;
      case ':':
        if (at(pos_ + 1) == ':' && at(pos_ + 2) == '=') {
          push(MibTokenKind::Punct, "::=");
          pos_ += 3;
        } else {
          ++pos_;
        }
        return;
      case '(':
      case ')':
      case ',':
      case ';':
      case '[':
      case ']':
      case '{':
      case '}':
      case '|':
        push(MibTokenKind::Punct, text_.substr(pos_, 1));
        ++pos_;
        return;
      case '_': return word(pos_ + 1);
      default: break;
    }
    if (static_cast<unsigned char>(c) < 0x80) {
      if (kWordBytes[static_cast<unsigned char>(c)]) return word(pos_ + 1);
      ++pos_;  // other ASCII characters are outside the token alphabet
      return;
    }
    std::size_t next = pos_;
    const char32_t ch = detail::next_char(text_, next);
    // White space and every character outside the token alphabet are skipped alike.
    if (detail::is_alphanumeric(ch)) return word(next);
    pos_ = next;
  }

  // The word started at pos_; `next` is just past its first character.
  void word(std::size_t next) {
    const std::size_t start = pos_;
    pos_ = next;
    while (pos_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c < 0x80) {
        if (kWordBytes[c]) {
          ++pos_;
          continue;
        }
        if (c != '-' || at(pos_ + 1) == '-') break;  // a pair of hyphens opens a comment
        ++pos_;
        continue;
      }
      std::size_t after = pos_;
      if (!detail::is_alphanumeric(detail::next_char_slow(text_, after))) break;
      pos_ = after;
    }
    push(MibTokenKind::Word, text_.substr(start, pos_ - start));
  }

  void quoted_text() {
    const std::size_t start = pos_ + 1;
    const std::size_t end = text_.find('"', start);
    if (end == std::string_view::npos) {
      push(MibTokenKind::Text, text_.substr(start));
      pos_ = text_.size();
    } else {
      push(MibTokenKind::Text, text_.substr(start, end - start));
      pos_ = end + 1;
    }
  }

  // '0A'H and '0101'B: the value itself is not kept, only a placeholder word.
  void radix_value() {
    push(MibTokenKind::Word, kQuotedWord);
    const std::size_t end = text_.find('\'', pos_ + 1);
    if (end == std::string_view::npos || end + 1 >= text_.size()) {
      pos_ = text_.size();
      return;
    }
    // Drop the closing apostrophe and the one character after it.
    std::size_t next = end + 1;
    detail::next_char(text_, next);
    pos_ = next;
  }

  // "--" up to the end of the line or the next "--".
  void comment() {
    std::size_t i = pos_ + 2;
    while (i < text_.size()) {
      if (text_[i] == '\n') {
        pos_ = i + 1;
        return;
      }
      if (text_[i] == '-' && at(i + 1) == '-') {
        pos_ = i + 2;
        return;
      }
      ++i;
    }
    pos_ = text_.size();
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<MibToken>& tokens_;
};

}  // namespace

void tokenize_mib_text(std::string_view text, std::vector<MibToken>& tokens) { Tokenizer(text, tokens).run(); }

std::vector<MibToken> tokenize_mib_text(std::string_view text) {
  std::vector<MibToken> tokens;
  tokenize_mib_text(text, tokens);
  return tokens;
}

}  // namespace qm::mib
