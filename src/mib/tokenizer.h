#pragma once
// Splits MIB module text into words, quoted texts and punctuation.
#include <string_view>
#include <vector>

namespace qm::mib {

enum class MibTokenKind { Word, Text, Punct };

// One token. `text` views the tokenized text (or a fixed literal), so the
// text must outlive its tokens. For a `Text` token it is the content
// between the double quotes.
struct MibToken {
  MibTokenKind kind;
  std::string_view text;

  bool is_word(std::string_view word) const { return kind == MibTokenKind::Word && text == word; }
  bool is_punct(std::string_view punct) const { return kind == MibTokenKind::Punct && text == punct; }
  friend bool operator==(const MibToken&, const MibToken&) = default;
};

// Tokenizes MIB text in one pass. Comments, white space, single full stops,
// lone colons, radix-quoted values ('..'H, which become the word '') and
// characters outside the token alphabet are dropped; unterminated strings,
// comments and quoted values run to the end of the text. A hyphen directly
// before a digit is kept as the sign of a number word ("-1").
std::vector<MibToken> tokenize_mib_text(std::string_view text);
// The same into `tokens` (emptied first), whose memory is used again.
void tokenize_mib_text(std::string_view text, std::vector<MibToken>& tokens);

}  // namespace qm::mib
