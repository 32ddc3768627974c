#pragma once
// The token scan of journey scripts: an approximate JavaScript lexer that
// gives the script checker (script_check.h) the identifiers and the tokens
// beside them without being misled by strings, comments, template literals
// and regular-expression literals. It does not validate syntax (the engine
// does); it reports only three unterminated constructs.
//
// Tokens:
// - Identifier: an ASCII letter, "$", "_" or a non-ASCII Alphabetic
//   character, then ASCII letters and digits, "_", "$" and non-ASCII
//   Alphabetic or Numeric characters. Keywords are identifiers too.
// - Punctuation: one character ("=>" is "=" then ">", "..." three "."), or
//   the pair "?." when no digit follows it ("a?.5:1" is "?" then a number).
// - StringLiteral: a "…" or '…' literal with its decoded text (\n and \t
//   decoded, every other escaped character taken as it is, a backslash before
//   a line feed dropped).
// - OtherLiteral, without text: a number ("0x1F", "1_000", "1.5e3", "1.toFixed"
//   are one token each), a regular expression with its flags, and each piece
//   of a template literal (the ordinary tokens of a "${…}" substitution lie
//   between its pieces).
// A "/" is a regular expression after no token, after a string or number
// literal never, after an identifier only for do in of new case else void
// throw return typeof delete, and after punctuation but ")", "]" and "}".
//
// Each token has the 1-based line on which it begins; only line feeds count.
// Errors end the scan, and no tokens come with them:
//   "unterminated string"              a line feed inside a quoted string (line:
//                                      its first line plus its continuations)
//   "unterminated template literal"    the end inside a template piece (line:
//                                      the piece's first line)
//   "unterminated regular expression"  a line feed inside a regular expression
// A quoted string or regular expression cut by the end of the script, and an
// unclosed block comment, are not errors.
//
//   tokenize_journey_script("x = /ab+c/gi.test(s)")
//     -> x  =  <literal>  .  test  (  s  )      all on line 1
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::journey {

enum class ScriptTokenKind { Identifier, Punctuation, StringLiteral, OtherLiteral };

struct ScriptToken {
  ScriptTokenKind kind = ScriptTokenKind::Punctuation;
  std::string text;  // empty for OtherLiteral
  std::uint32_t line = 1;

  bool operator==(const ScriptToken&) const = default;
};

struct ScriptTokenError {
  std::uint32_t line = 1;
  std::string message;

  bool operator==(const ScriptTokenError&) const = default;
};

// Either the tokens or the error that ended the scan.
struct ScriptTokens {
  std::vector<ScriptToken> tokens;  // empty when there is an error
  std::optional<ScriptTokenError> error;
};

// Scans the whole script (UTF-8; an ill-formed byte is read as U+FFFD). One
// pass; never throws but for lack of memory.
ScriptTokens tokenize_journey_script(std::string_view script);

}  // namespace qm::journey
