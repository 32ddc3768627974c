#pragma once
// Writes a syntax tree back as PromQL text.
#include <string>

#include "spec/promql/ast.h"

namespace qm::spec::promql {

// The fully parenthesised form of an expression: every binary and unary
// operation and every negative number stands in parentheses of its own, so
// that the grouping the parser chose can be read off; parentheses of the
// source add none. Numbers, strings and durations are written in one
// normal form ("0x10" as 16, '\x41' as "A", 90m as 1h30m). The text parses
// back to a tree that prints the same, unless its added parentheses nest
// deeper than the parser's limit. Recursive: meant for trees whose
// height is within the nesting limit's order (tests, diagnostics).
std::string to_parenthesized_string(const Expr& expr);

}  // namespace qm::spec::promql
