#pragma once
// The PromQL parser: reads one expression into its syntax tree, checking
// its syntax and the value types of its parts as Prometheus does.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/error.h"
#include "spec/promql/ast.h"

namespace qm::spec::promql {

// Longest text the parser reads.
inline constexpr std::size_t kMaxExpressionBytes = std::size_t{1024} * 1024;
// Deepest nesting of parentheses, argument lists, unary operators and the
// right operands of "^" inside one another.
inline constexpr int kMaxNesting = 256;

// The first problem found in a text, reading it from the start. Its message
// is "<line>:<column>: parse error: <reason>", with the line and the column
// (in bytes) counted from 1.
class ParseError : public core::Error {
 public:
  ParseError(std::string_view input, std::size_t offset, std::string reason);

  std::size_t offset() const { return offset_; }  // in bytes from the start
  std::size_t line() const { return line_; }
  std::size_t column() const { return column_; }
  const std::string& reason() const { return reason_; }

 private:
  std::size_t offset_;
  std::size_t line_;
  std::size_t column_;
  std::string reason_;
};

// The reason given for every text longer than kMaxExpressionBytes. It
// names no length, so that a caller that knows a text would be too long can
// report it without building the text.
std::string too_long_reason();

// Parses the whole text as one expression of any type. Throws ParseError.
Ast parse_promql(std::string_view text);

}  // namespace qm::spec::promql
