// The nodes that combine others, with the type checks Prometheus makes.
#include <algorithm>

#include <fmt/format.h>

#include "spec/promql/parser_impl.h"
#include "spec/promql/quote.h"

namespace qm::spec::promql {

namespace {

// The only operand types that binary and unary expressions accept. Strings and range vectors fail
// this test, so "a * b[5m:]" is reported.
bool is_scalar_or_vector(ValueType type) { return type == ValueType::Scalar || type == ValueType::InstantVector; }

}  // namespace

// Reports a type error at the expression's own position and returns, so parsing continues. The
// context names the place in the message, e.g. "call to function \"rate\"".
void Parser::expect_type(const Expr& expr, ValueType want, std::string_view context) {
  if (expr.type == want) return;
  report_type(expr.pos, fmt::format("expected type {} in {}, got {}", value_type_name(want), context,
                                    value_type_name(expr.type)));
}

// Each check below reports on its own, so one input can collect several errors. The node is built
// even after errors. Its type is Scalar only when both sides are scalars, so "1 + time()" is
// Scalar and "up + 1" is an instant vector.
Expr* Parser::make_binary(const Token& op_token, BinaryOp op, Expr* lhs, Expr* rhs, BinaryModifiers modifiers) {
  const std::size_t op_pos = op_token.pos;
  const VectorMatching& matching = modifiers.matching;
  const std::string op_name = go_quote(binary_op_text(op));
  if (modifiers.return_bool && !is_comparison(op)) {
    report_type(op_pos, "bool modifier can only be used on comparison operators");
  }
  // Scalar-to-scalar comparisons need bool: "1 == 1" is reported, while "1 == bool 1" passes.
  const bool scalars = lhs->type == ValueType::Scalar && rhs->type == ValueType::Scalar;
  if (is_comparison(op) && !modifiers.return_bool && scalars) {
    report_type(op_pos, "comparisons between scalars must use BOOL modifier");
  }
  // A label listed in both on(...) and group_left/group_right(...), as in on(a) group_left(a), is
  // reported once per repeated label. Labels given with ignoring are not checked here.
  if (matching.kind == VectorMatching::Labels::On) {
    for (const std::string& label : matching.labels) {
      if (std::find(matching.include.begin(), matching.include.end(), label) != matching.include.end()) {
        report_type(op_pos, fmt::format("label {} must not occur in ON and GROUP clause at once", go_quote(label)));
      }
    }
  }
  if (!is_scalar_or_vector(lhs->type))
    report_type(lhs->pos, "binary expression must contain only scalar and instant vector types");
  if (!is_scalar_or_vector(rhs->type))
    report_type(rhs->pos, "binary expression must contain only scalar and instant vector types");
  const bool vectors = lhs->type == ValueType::InstantVector && rhs->type == ValueType::InstantVector;
  // Only non-empty label lists count here, so "1 + on() up" is accepted.
  if (!vectors && !matching.labels.empty()) report_type(op_pos, "vector matching only allowed between instant vectors");
  if (vectors && is_set_operator(op) && matching.group != VectorMatching::Group::None) {
    report_type(op_pos, fmt::format("no grouping allowed for {} operation", op_name));
  }
  // and/or/unless need instant vectors on both sides.
  if (!vectors && is_set_operator(op)) {
    report_type(op_pos, fmt::format("set operator {} not allowed in binary scalar expression", op_name));
  }
  // The node takes the left operand's position, not the operator's.
  auto* node = ast_.make<BinaryExpr>(lhs->pos, scalars ? ValueType::Scalar : ValueType::InstantVector, op, lhs, rhs);
  node->return_bool = modifiers.return_bool;
  // The move comes last because `matching` refers to modifiers.matching and is read by the checks
  // above.
  node->matching = std::move(modifiers.matching);
  return node;
}

// A sign before a number literal is part of the number.
Expr* Parser::make_unary(const Token& op_token, Expr* operand) {
  // Only "-" negates; "+" is kept as a sign that does nothing.
  const bool negate = op_token.kind == TokenKind::Sub;
  // The sign folds into a number literal, and the literal's position moves back to the sign. "--1"
  // folds twice, -1 then 1, and prints "1".
  if (operand->kind == ExprKind::Number) {
    auto* number = static_cast<NumberLiteral*>(operand);
    if (negate) number->value = -number->value;
    number->pos = op_token.pos;
    return number;
  }
  if (!is_scalar_or_vector(operand->type)) {
    report_type(op_token.pos,
                fmt::format("unary expression only allowed on expressions of type scalar or instant vector, got {}",
                            go_quote(value_type_name(operand->type))));
  }
  return ast_.make<UnaryExpr>(op_token.pos, negate, operand);
}

// The result node has the function's declared return type even when the arguments were reported as
// wrong.
Expr* Parser::make_call(const Token& name, const Function& function, std::vector<Expr*> args) {
  const std::size_t declared = function.arg_types.size();
  const std::string quoted = go_quote(function.name);
  // A variadic value of 0 means an exact count. Otherwise the last declared type is optional, and
  // a positive variadic caps how many extra arguments may follow it. With 3 declared types and
  // variadic 2, from 2 to 4 arguments are accepted. A negative variadic sets no upper bound.
  if (function.variadic == 0) {
    if (args.size() != declared) {
      report_type(name.pos,
                  fmt::format("expected {} argument(s) in call to {}, got {}", declared, quoted, args.size()));
    }
  } else {
    const std::size_t least = declared - 1;
    if (args.size() < least) {
      report_type(name.pos,
                  fmt::format("expected at least {} argument(s) in call to {}, got {}", least, quoted, args.size()));
    }
    const std::size_t most = least + static_cast<std::size_t>(function.variadic);
    if (function.variadic > 0 && args.size() > most) {
      report_type(name.pos,
                  fmt::format("expected at most {} argument(s) in call to {}, got {}", most, quoted, args.size()));
    }
  }
  // Only info's second argument is checked as a label-only selector.
  if (function.name == "info" && args.size() > 1) check_info_labels(*args[1]);
  const std::string context = "call to function " + quoted;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A non-variadic call with too many arguments skips type checks on the extras.
    if (i >= declared && function.variadic == 0) break;  // already reported as too many
    // Arguments past the declared list are checked against the last declared type. With 3 declared
    // types, argument index 5 uses arg_types[2].
    expect_type(*args[i], function.arg_types[std::min(i, declared - 1)], context);
  }
  auto* node = ast_.make<Call>(name.pos, function.return_type, &function);
  node->args = std::move(args);
  return node;
}

// The second argument of info() selects the labels to add: a selector of
// labels alone, with no metric name before its braces. Its matchers may all
// match the empty text ({env=~".*"}), which an ordinary selector may not.
void Parser::check_info_labels(const Expr& arg) {
  // Anything other than a bare vector selector is reported here, and the name check below is
  // skipped.
  if (arg.kind != ExprKind::VectorSelector) {
    report_type(arg.pos, "expected label selectors only");
    return;
  }
  // A selector with a metric name, such as info(x, up{a="b"}), is rejected.
  if (!static_cast<const VectorSelector&>(arg).name.empty()) {
    report_type(arg.pos, "expected label selectors only, got vector selector instead");
  }
}

// The arguments come in written order: the parameter, if any, first and the aggregated expression
// last. Count errors use report, not report_type.
void Parser::fill_aggregate(AggregateExpr& node, const std::vector<Expr*>& args) {
  if (args.empty()) {
    report(node.pos, "no arguments for aggregate expression provided");
    return;
  }
  // For an aggregation that takes a parameter, e.g. topk(5, up), two arguments are wanted.
  const std::size_t wanted = takes_parameter(node.op) ? 2 : 1;
  if (args.size() != wanted) {
    report(node.pos, fmt::format("wrong number of arguments for aggregate expression provided, expected {}, got {}",
                                 wanted, args.size()));
    // On a wrong count the node still gets an operand, but no types are checked.
    node.expr = args.back();
    return;
  }
  node.expr = args.back();
  node.param = wanted == 2 ? args.front() : nullptr;
  expect_type(*node.expr, ValueType::InstantVector, "aggregation expression");
  if (node.param) {
    // count_values takes its label name as a string ("value"); the other parameterised
    // aggregations take a scalar.
    const ValueType want = node.op == Aggregation::CountValues ? ValueType::String : ValueType::Scalar;
    expect_type(*node.param, want, "aggregation parameter");
  }
}

}  // namespace qm::spec::promql
