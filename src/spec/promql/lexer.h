#pragma once
// Splits a PromQL text into tokens.
//
// The lexer keeps the state the language needs to read a token: inside
// braces only label names, matching operators, strings and commas exist;
// inside brackets a word cannot hold a colon. It also checks that
// parentheses, braces and brackets are closed, so that the end of an
// unbalanced text reports the innermost one left open.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "spec/promql/ast.h"

namespace qm::spec::promql {

enum class TokenKind {
  End,
  Error,
  Identifier,
  MetricIdentifier,
  Number,
  String,
  Duration,
  LeftParen,
  RightParen,
  LeftBrace,
  RightBrace,
  LeftBracket,
  RightBracket,
  Comma,
  Colon,
  Assign,
  At,
  // Operators.
  Add,
  Sub,
  Mul,
  Div,
  Mod,
  Pow,
  Eql,
  Neq,
  Lte,
  Lss,
  Gte,
  Gtr,
  TrimUpper,
  TrimLower,
  RegexMatch,
  RegexNoMatch,
  And,
  Or,
  Unless,
  Atan2,
  // Keywords.
  By,
  Without,
  On,
  Ignoring,
  GroupLeft,
  GroupRight,
  Bool,
  Offset,
  Start,
  EndKeyword,
  Aggregator,
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::size_t pos = 0;                         // byte offset of the token's first character
  std::string_view text;                       // the token as written
  std::string value;                           // a string's value with escapes resolved, or an error's message
  Aggregation aggregation = Aggregation::Sum;  // for TokenKind::Aggregator
};

// How messages name a token: "end of input", "identifier \"foo\"",
// "number \"1\"", "\"(\"", "<op:*>", "<by>", "<aggr:sum>".
std::string describe(const Token& token);

class Lexer {
 public:
  explicit Lexer(std::string_view input) : input_(input) {}

  // The next token; after an Error or End token, the same again.
  Token next();

 private:
  Token lex_statement();
  Token lex_in_braces();
  Token lex_word(std::size_t start, bool allow_colon);
  Token lex_number_or_duration(std::size_t start);
  Token lex_quoted_string(std::size_t start);
  Token lex_raw_string(std::size_t start);
  bool lex_escape(char quote, std::string& value, Token& error);
  void skip_blanks();
  Token make(TokenKind kind, std::size_t start);
  Token error(std::size_t at, std::string message);

  std::string_view input_;
  std::size_t pos_ = 0;
  bool finished_ = false;
  Token last_;
  bool in_braces_ = false;
  std::size_t brace_pos_ = 0;
  bool in_brackets_ = false;
  std::size_t bracket_pos_ = 0;
  std::vector<std::size_t> open_parens_;
};

}  // namespace qm::spec::promql
