/*
 * Turns a PromQL text into tokens one call at a time. next() picks lex_in_braces while a '{' is
 * open and lex_statement otherwise. Tokens are built either by make, as a slice of the input, or
 * by error, as an empty slice carrying a message. Between calls the lexer keeps whether a brace or
 * bracket is open and where it opened, plus a stack of '(' offsets. That state decides how each
 * character is read and which delimiter is reported as unclosed at end of input. Words are
 * classified against a case-insensitive keyword table. Numbers, durations and strings are read by
 * the methods in lexer_literals.cpp.
 */
#include "spec/promql/lexer.h"

#include <fmt/format.h>

#include "core/text.h"

#include "spec/promql/quote.h"

namespace qm::spec::promql {

namespace {

// Only these four characters count as blanks; any other control character reaches the "unexpected
// character" error. '#' comments are handled in skip_blanks.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// A digit cannot start a name, but lex_word accepts digits after the first character.
bool is_name_start(char c) { return c == '_' || core::is_ascii_alpha(c); }

// aggregation is only meaningful for Aggregator entries; every other entry leaves it at the Sum
// default.
struct Keyword {
  std::string_view word;
  TokenKind kind;
  Aggregation aggregation = Aggregation::Sum;
};

// "inf" and "nan" come out as Number tokens, in any case, e.g. "NaN" or "Inf". "end" becomes
// EndKeyword, which is not the End kind that marks the end of input.
constexpr Keyword kKeywords[] = {
    {"and", TokenKind::And},
    {"or", TokenKind::Or},
    {"unless", TokenKind::Unless},
    {"atan2", TokenKind::Atan2},
    {"by", TokenKind::By},
    {"without", TokenKind::Without},
    {"on", TokenKind::On},
    {"ignoring", TokenKind::Ignoring},
    {"group_left", TokenKind::GroupLeft},
    {"group_right", TokenKind::GroupRight},
    {"bool", TokenKind::Bool},
    {"offset", TokenKind::Offset},
    {"start", TokenKind::Start},
    {"end", TokenKind::EndKeyword},
    {"inf", TokenKind::Number},
    {"nan", TokenKind::Number},
    {"sum", TokenKind::Aggregator, Aggregation::Sum},
    {"avg", TokenKind::Aggregator, Aggregation::Avg},
    {"count", TokenKind::Aggregator, Aggregation::Count},
    {"min", TokenKind::Aggregator, Aggregation::Min},
    {"max", TokenKind::Aggregator, Aggregation::Max},
    {"group", TokenKind::Aggregator, Aggregation::Group},
    {"stddev", TokenKind::Aggregator, Aggregation::Stddev},
    {"stdvar", TokenKind::Aggregator, Aggregation::Stdvar},
    {"topk", TokenKind::Aggregator, Aggregation::Topk},
    {"bottomk", TokenKind::Aggregator, Aggregation::Bottomk},
    {"count_values", TokenKind::Aggregator, Aggregation::CountValues},
    {"quantile", TokenKind::Aggregator, Aggregation::Quantile},
    {"limitk", TokenKind::Aggregator, Aggregation::Limitk},
    {"limit_ratio", TokenKind::Aggregator, Aggregation::LimitRatio},
};

// Keywords are matched without regard to case.
const Keyword* find_keyword(std::string_view word) {
  // A linear scan that returns the first match; the words in the table are distinct, so at most
  // one entry can match.
  for (const Keyword& k : kKeywords) {
    if (core::equals_ignoring_ascii_case(k.word, word)) return &k;
  }
  return nullptr;
}

// Both ranges depend on the order of TokenKind. Add through Atan2 must stay contiguous, and so
// must By through EndKeyword, or describe will pick the wrong form. Aggregator lies outside both
// ranges, so the switch above handles it.
bool is_operator(TokenKind kind) { return kind >= TokenKind::Add && kind <= TokenKind::Atan2; }
bool is_keyword(TokenKind kind) { return kind >= TokenKind::By && kind <= TokenKind::EndKeyword; }

}  // namespace

// Examples: '*' gives "<op:*>", "by" gives "<by>", "sum" gives "<aggr:sum>". A comma falls through
// to the quoted-text form "\",\"". Number, string and duration texts are quoted and cut to 10.
std::string describe(const Token& token) {
  switch (token.kind) {
    case TokenKind::End: return "end of input";
    case TokenKind::Error: return token.value;
    case TokenKind::Identifier: return "identifier " + go_quote(token.text);
    case TokenKind::MetricIdentifier: return "metric identifier " + go_quote(token.text);
    case TokenKind::Number: return "number " + go_quote_truncated(token.text, 10);
    case TokenKind::String: return "string " + go_quote_truncated(token.text, 10);
    case TokenKind::Duration: return "duration " + go_quote_truncated(token.text, 10);
    case TokenKind::Aggregator: return fmt::format("<aggr:{}>", token.text);
    default: break;
  }
  if (is_operator(token.kind)) return fmt::format("<op:{}>", token.text);
  if (is_keyword(token.kind)) return fmt::format("<{}>", token.text);
  return go_quote(token.text);
}

// text is a string_view into input_, so a token is only valid while the text given to the
// constructor is alive.
Token Lexer::make(TokenKind kind, std::size_t start) {
  Token token;
  token.kind = kind;
  token.pos = start;
  token.text = input_.substr(start, pos_ - start);
  return token;
}

// The empty slice still carries the offset, which error messages use to locate the line and
// column.
Token Lexer::error(std::size_t at, std::string message) {
  Token token;
  token.kind = TokenKind::Error;
  token.pos = at;
  token.text = input_.substr(at, 0);
  token.value = std::move(message);
  return token;
}

// finished_ makes End and Error sticky: later calls return the same token without moving pos_.
Token Lexer::next() {
  if (finished_) return last_;
  last_ = in_braces_ ? lex_in_braces() : lex_statement();
  finished_ = last_.kind == TokenKind::End || last_.kind == TokenKind::Error;
  return last_;
}

// A '#' comment runs to the end of the line. Its newline is left in place and consumed as a blank
// on the next pass.
void Lexer::skip_blanks() {
  while (pos_ < input_.size()) {
    if (is_space(input_[pos_])) {
      ++pos_;
    } else if (input_[pos_] == '#') {
      while (pos_ < input_.size() && input_[pos_] != '\n') ++pos_;
    } else {
      break;
    }
  }
}

// At end of input, the innermost unclosed delimiter wins. A bracket is reported if no parenthesis
// is open or it opened after the last open one. For "(up[5m", the bracket at offset 3 comes after
// the paren at 0, so "unclosed left bracket" at 3. For "rate(up) + (", only the paren at 11 is
// open, giving 1:12.
Token Lexer::lex_statement() {
  skip_blanks();
  const std::size_t start = pos_;
  if (pos_ >= input_.size()) {
    const bool paren_open = !open_parens_.empty();
    if (in_brackets_ && (!paren_open || bracket_pos_ > open_parens_.back())) {
      return error(bracket_pos_, "unclosed left bracket");
    }
    if (paren_open) return error(open_parens_.back(), "unclosed left parenthesis");
    // Braces never reach this point, because an open brace routes next() to lex_in_braces.
    return make(TokenKind::End, start);
  }
  const char c = input_[pos_++];
  // Past the end, peek is '\0', which matches none of the two-character cases below.
  const char peek = pos_ < input_.size() ? input_[pos_] : '\0';
  switch (c) {
    case ',': return make(TokenKind::Comma, start);
    case '*': return make(TokenKind::Mul, start);
    case '/': return make(TokenKind::Div, start);
    case '%': return make(TokenKind::Mod, start);
    case '+': return make(TokenKind::Add, start);
    case '-': return make(TokenKind::Sub, start);
    case '^': return make(TokenKind::Pow, start);
    case '@': return make(TokenKind::At, start);
    case '=':
      if (peek == '=') return ++pos_, make(TokenKind::Eql, start);
      // "=~" is only valid inside braces. Here it is rejected rather than split into Assign and
      // '~'.
      if (peek == '~') return error(start, "unexpected character after '=': '~'");
      return make(TokenKind::Assign, start);
    case '!':
      if (peek == '=') return ++pos_, make(TokenKind::Neq, start);
      if (pos_ >= input_.size()) return error(start, "unexpected end of input after '!'");
      return error(start, "unexpected character after '!': " + quote_char_at(input_, pos_));
    case '<':
      if (peek == '=') return ++pos_, make(TokenKind::Lte, start);
      // "</" and ">/" are read as single tokens before plain '<' and '>' are considered.
      if (peek == '/') return ++pos_, make(TokenKind::TrimUpper, start);
      return make(TokenKind::Lss, start);
    case '>':
      if (peek == '=') return ++pos_, make(TokenKind::Gte, start);
      if (peek == '/') return ++pos_, make(TokenKind::TrimLower, start);
      return make(TokenKind::Gtr, start);
    case '"':
    case '\'': return lex_quoted_string(start);
    case '`': return lex_raw_string(start);
    // The offset is kept so that end of input can report this parenthesis. A ')' with nothing on
    // the stack is an error.
    case '(': open_parens_.push_back(start); return make(TokenKind::LeftParen, start);
    case ')':
      if (open_parens_.empty()) return error(start, "unexpected right parenthesis ')'");
      open_parens_.pop_back();
      return make(TokenKind::RightParen, start);
    case '{':
      // From here until '}', next() reads with the brace rules.
      in_braces_ = true;
      brace_pos_ = start;
      return make(TokenKind::LeftBrace, start);
    // In statement mode no brace is open, so '}' is always unexpected.
    case '}': return error(start, "unexpected right brace '}'");
    case '[':
      // Brackets do not nest: a second '[' before ']' is an error.
      if (in_brackets_) return error(start, "unexpected left bracket '['");
      in_brackets_ = true;
      bracket_pos_ = start;
      return make(TokenKind::LeftBracket, start);
    case ']':
      if (!in_brackets_) return error(start, "unexpected right bracket ']'");
      in_brackets_ = false;
      return make(TokenKind::RightBracket, start);
    // Inside brackets ':' is its own token, as in "[5m:]". Outside, it starts a word, which
    // lex_word returns as a MetricIdentifier, e.g. ":foo".
    case ':':
      if (in_brackets_) return make(TokenKind::Colon, start);
      return lex_word(start, true);
    default: break;
  }
  // ".5" starts a number, but a lone '.' not followed by a digit falls through to the error below.
  if (core::is_ascii_digit(c) || (c == '.' && core::is_ascii_digit(peek))) return lex_number_or_duration(start);
  // Inside brackets a word stops at ':', so the colon comes back as a separate Colon token.
  if (is_name_start(c)) return lex_word(start, !in_brackets_);
  return error(start, "unexpected character: " + quote_char_at(input_, start));
}

// Only commas, strings, the four matching operators, '}' and names are accepted here. Parentheses
// and brackets are neither tracked nor reported inside braces.
Token Lexer::lex_in_braces() {
  skip_blanks();
  const std::size_t start = pos_;
  // End of input inside braces points at the '{' that opened them.
  if (pos_ >= input_.size()) return error(brace_pos_, "unclosed left brace");
  const char c = input_[pos_++];
  const char peek = pos_ < input_.size() ? input_[pos_] : '\0';
  switch (c) {
    case ',': return make(TokenKind::Comma, start);
    case '"':
    case '\'': return lex_quoted_string(start);
    case '`': return lex_raw_string(start);
    case '=':
      if (peek == '~') return ++pos_, make(TokenKind::RegexMatch, start);
      return make(TokenKind::Assign, start);
    case '!':
      if (peek == '~') return ++pos_, make(TokenKind::RegexNoMatch, start);
      if (peek == '=') return ++pos_, make(TokenKind::Neq, start);
      if (pos_ >= input_.size()) return error(start, "unexpected end of input after '!' inside braces");
      return error(start, "unexpected character after '!' inside braces: " + quote_char_at(input_, pos_));
    case '{': return error(start, "unexpected left brace '{'");
    case '}': in_braces_ = false; return make(TokenKind::RightBrace, start);
    default: break;
  }
  // Inside braces a name is always a plain Identifier. "sum" or "by" is not a keyword here, and a
  // colon ends the name.
  if (is_name_start(c)) {
    while (pos_ < input_.size() && core::is_ascii_word_byte(input_[pos_])) ++pos_;
    return make(TokenKind::Identifier, start);
  }
  return error(start, "unexpected character inside braces: " + quote_char_at(input_, start));
}

// The first character is already consumed (pos_ is start + 1). It counts toward has_colon when it
// is ':'.
Token Lexer::lex_word(std::size_t start, bool allow_colon) {
  bool has_colon = input_[start] == ':';
  while (pos_ < input_.size() && (core::is_ascii_word_byte(input_[pos_]) || (allow_colon && input_[pos_] == ':'))) {
    has_colon = has_colon || input_[pos_] == ':';
    ++pos_;
  }
  // A word containing a colon, such as "job:up", skips the keyword lookup, so it is never a
  // keyword.
  if (has_colon) return make(TokenKind::MetricIdentifier, start);
  const std::string_view word = input_.substr(start, pos_ - start);
  const Keyword* keyword = find_keyword(word);
  if (!keyword) return make(TokenKind::Identifier, start);
  // text keeps the spelling as written, e.g. "SUM", while aggregation holds the matched Sum.
  Token token = make(keyword->kind, start);
  token.aggregation = keyword->aggregation;
  return token;
}

}  // namespace qm::spec::promql
