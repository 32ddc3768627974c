/*
 * Gives the PromQL spelling of the value types, binary operators, aggregations and label match
 * operators. It also answers three questions about an operator: whether it is a comparison,
 * whether it is a set operator, and whether an aggregation takes a parameter.
 */
#include "spec/promql/ast.h"

namespace qm::spec::promql {

std::string_view value_type_name(ValueType type) {
  switch (type) {
    case ValueType::Scalar: return "scalar";
    case ValueType::String: return "string";
    case ValueType::InstantVector: return "instant vector";
    case ValueType::RangeVector: return "range vector";
  }
  // Reached only for a value outside the enumerators, such as one cast from an out-of-range
  // integer. The switch has no default, so a compiler can warn when an enumerator is added without
  // a case.
  return "?";
}

std::string_view binary_op_text(BinaryOp op) {
  switch (op) {
    case BinaryOp::Add: return "+";
    case BinaryOp::Sub: return "-";
    case BinaryOp::Mul: return "*";
    case BinaryOp::Div: return "/";
    case BinaryOp::Mod: return "%";
    case BinaryOp::Pow: return "^";
    case BinaryOp::Atan2: return "atan2";
    // The trim operators are spelled as two characters: a comparison sign followed by a slash.
    case BinaryOp::TrimUpper: return "</";
    case BinaryOp::TrimLower: return ">/";
    case BinaryOp::Eql: return "==";
    case BinaryOp::Neq: return "!=";
    case BinaryOp::Lte: return "<=";
    case BinaryOp::Lss: return "<";
    case BinaryOp::Gte: return ">=";
    case BinaryOp::Gtr: return ">";
    case BinaryOp::And: return "and";
    case BinaryOp::Or: return "or";
    case BinaryOp::Unless: return "unless";
  }
  return "?";
}

// The six comparisons; in PromQL only these may carry the bool modifier.
bool is_comparison(BinaryOp op) {
  switch (op) {
    case BinaryOp::Eql:
    case BinaryOp::Neq:
    case BinaryOp::Lte:
    case BinaryOp::Lss:
    case BinaryOp::Gte:
    case BinaryOp::Gtr: return true;
    default: return false;
  }
}

// and, or and unless match series by their labels rather than combining sample values.
bool is_set_operator(BinaryOp op) { return op == BinaryOp::And || op == BinaryOp::Or || op == BinaryOp::Unless; }

std::string_view aggregation_name(Aggregation op) {
  switch (op) {
    case Aggregation::Sum: return "sum";
    case Aggregation::Avg: return "avg";
    case Aggregation::Count: return "count";
    case Aggregation::Min: return "min";
    case Aggregation::Max: return "max";
    case Aggregation::Group: return "group";
    case Aggregation::Stddev: return "stddev";
    case Aggregation::Stdvar: return "stdvar";
    case Aggregation::Topk: return "topk";
    case Aggregation::Bottomk: return "bottomk";
    case Aggregation::CountValues: return "count_values";
    case Aggregation::Quantile: return "quantile";
    case Aggregation::Limitk: return "limitk";
    case Aggregation::LimitRatio: return "limit_ratio";
  }
  return "?";
}

// Six of the fourteen aggregations: topk(5, x) has the parameter 5, count_values("v", x) has a
// string, and quantile(0.9, x) has a fraction.
bool takes_parameter(Aggregation op) {
  switch (op) {
    case Aggregation::Topk:
    case Aggregation::Bottomk:
    case Aggregation::CountValues:
    case Aggregation::Quantile:
    case Aggregation::Limitk:
    case Aggregation::LimitRatio: return true;
    default: return false;
  }
}

std::string_view match_op_text(MatchOp op) {
  switch (op) {
    case MatchOp::Equal: return "=";
    case MatchOp::NotEqual: return "!=";
    case MatchOp::Regex: return "=~";
    case MatchOp::NotRegex: return "!~";
  }
  return "?";
}

}  // namespace qm::spec::promql
