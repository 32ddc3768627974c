/*
 * Turns a parsed expression tree back into query text, with every binary and unary node wrapped in
 * parentheses, so tests can show how the parser grouped an input. to_parenthesized_string recurses
 * on the node kind. Small helpers render label names, durations, numbers, timestamps, the @ and
 * offset modifiers, and vector-matching clauses. Paren nodes print only their contents, so the
 * parentheses in the output come from binary and unary nodes alone.
 */
#include "spec/promql/printer.h"

#include <cmath>

#include <fmt/format.h>

#include "spec/promql/functions.h"
#include "spec/promql/literals.h"
#include "spec/promql/quote.h"

namespace qm::spec::promql {

namespace {

// A label name as written: bare when it is a plain identifier, else quoted.
std::string label_text(std::string_view name) {
  // A name is bare only if it is non-empty, does not start with a digit, and uses only letters,
  // digits and "_". So "job" stays bare, while "a.b" and "" are quoted.
  bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (char c : name) {
    plain = plain && (c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
  }
  return plain ? std::string(name) : promql_string(name);
}

// An empty list gives an empty string, which is how "without ()" prints.
std::string join(const std::vector<std::string>& labels) {
  std::string out;
  for (const std::string& label : labels) {
    if (!out.empty()) out += ", ";
    out += label_text(label);
  }
  return out;
}

// A duration in nanoseconds: in units when it is whole milliseconds, else
// as a number of seconds ("x[0.0001]").
std::string duration_text(std::int64_t ns) {
  // With whole milliseconds, 90,000,000,000 ns becomes format_duration(90000), which the tests
  // show as "1m30s". Otherwise 100,000 ns prints as 0.0001.
  if (ns % kNsPerMs == 0) return format_duration(ns / kNsPerMs);
  return format_number(static_cast<double>(ns) / kNsPerSecond);
}

std::string number_text(const NumberLiteral& number) {
  const double value = number.value;
  if (std::isnan(value)) return "NaN";
  // Negative values, infinity included, print parenthesized so they cannot read as a binary minus.
  if (std::isinf(value)) return value > 0 ? "Inf" : "(-Inf)";
  std::string text = fmt::format("{}", std::fabs(value));
  // A literal written as a duration prints as one again, but only when its value is a whole number
  // of milliseconds.
  if (number.duration) {
    if (const auto ns = seconds_to_ns(std::fabs(value)); ns && *ns % kNsPerMs == 0)
      text = format_duration(*ns / kNsPerMs);
  }
  // signbit is used rather than value < 0, so that -0 prints "(-0)".
  if (std::signbit(value)) return "(-" + text + ")";
  return text;
}

// Seconds with up to three decimals, from milliseconds.
std::string timestamp_text(std::int64_t ms) {
  // Negating in unsigned arithmetic keeps the most negative int64 in range. For -10250 ms the
  // magnitude is 10250, which gives "-10" plus ".25".
  const std::uint64_t magnitude = ms < 0 ? 0 - static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms);
  std::string out = fmt::format("{}{}", ms < 0 ? "-" : "", magnitude / 1000);
  if (const std::uint64_t fraction = magnitude % 1000; fraction != 0) {
    std::string digits = fmt::format("{:03}", fraction);
    while (digits.back() == '0') digits.pop_back();
    out += "." + digits;
  }
  return out;
}

std::string modifiers_text(const Modifiers& modifiers) {
  std::string out;
  switch (modifiers.at) {
    case Modifiers::At::None: break;
    case Modifiers::At::Timestamp: out += " @ " + timestamp_text(modifiers.at_ms); break;
    case Modifiers::At::Start: out += " @ start()"; break;
    case Modifiers::At::End: out += " @ end()"; break;
  }
  if (modifiers.has_offset) out += " offset " + duration_text(modifiers.offset_ns);
  return out;
}

std::string selector_text(const VectorSelector& selector) {
  std::string out = selector.name;
  // "up{}" prints as "up". A selector with neither a name nor matchers prints "{}".
  if (selector.matchers.empty()) return out.empty() ? "{}" : out;  // info(x, {}) has neither
  out += '{';
  for (std::size_t i = 0; i < selector.matchers.size(); ++i) {
    const LabelMatcher& matcher = selector.matchers[i];
    if (i > 0) out += ',';
    // Matchers are joined by "," with no space, unlike grouping lists.
    out += label_text(matcher.name);
    out += match_op_text(matcher.op);
    out += promql_string(matcher.value);
  }
  out += '}';
  return out;
}

// Prints in the order bool, on/ignoring, group_left/group_right. A group clause with no labels
// still prints "()".
std::string matching_text(const BinaryExpr& binary) {
  const VectorMatching& matching = binary.matching;
  std::string out;
  if (binary.return_bool) out += " bool";
  if (matching.kind != VectorMatching::Labels::None) {
    out += matching.kind == VectorMatching::Labels::On ? " on(" : " ignoring(";
    out += join(matching.labels) + ")";
  }
  if (matching.group != VectorMatching::Group::None) {
    out += matching.group == VectorMatching::Group::Left ? " group_left(" : " group_right(";
    out += join(matching.include) + ")";
  }
  return out;
}

}  // namespace

std::string to_parenthesized_string(const Expr& expr) {
  switch (expr.kind) {
    case ExprKind::Number: return number_text(static_cast<const NumberLiteral&>(expr));
    case ExprKind::String: return promql_string(static_cast<const StringLiteral&>(expr).value);
    case ExprKind::VectorSelector: {
      const auto& selector = static_cast<const VectorSelector&>(expr);
      return selector_text(selector) + modifiers_text(selector.modifiers);
    }
    case ExprKind::MatrixSelector: {
      const auto& matrix = static_cast<const MatrixSelector&>(expr);
      return fmt::format("{}[{}]{}", selector_text(*matrix.selector), duration_text(matrix.range_ns),
                         modifiers_text(matrix.modifiers));
    }
    case ExprKind::Subquery: {
      const auto& subquery = static_cast<const SubqueryExpr&>(expr);
      // A step of 0 means none was written, so nothing follows the colon.
      return fmt::format("{}[{}:{}]{}", to_parenthesized_string(*subquery.expr), duration_text(subquery.range_ns),
                         subquery.step_ns == 0 ? "" : duration_text(subquery.step_ns),
                         modifiers_text(subquery.modifiers));
    }
    case ExprKind::Call: {
      const auto& call = static_cast<const Call&>(expr);
      std::string out = std::string(call.function->name) + "(";
      for (std::size_t i = 0; i < call.args.size(); ++i) {
        if (i > 0) out += ", ";
        out += to_parenthesized_string(*call.args[i]);
      }
      return out + ")";
    }
    case ExprKind::Aggregate: {
      const auto& aggregate = static_cast<const AggregateExpr&>(expr);
      std::string out(aggregation_name(aggregate.op));
      // Grouping always prints before the parenthesized arguments, wherever the input placed it.
      if (aggregate.has_grouping)
        out += fmt::format(" {} ({}) ", aggregate.without ? "without" : "by", join(aggregate.grouping));
      out += "(";
      // The parameter comes first, as it was written, e.g. "topk(5, up)".
      if (aggregate.param) out += to_parenthesized_string(*aggregate.param) + ", ";
      return out + to_parenthesized_string(*aggregate.expr) + ")";
    }
    case ExprKind::Binary: {
      const auto& binary = static_cast<const BinaryExpr&>(expr);
      // Every binary node prints parenthesized, with single spaces around the operator.
      return fmt::format("({} {}{} {})", to_parenthesized_string(*binary.lhs), binary_op_text(binary.op),
                         matching_text(binary), to_parenthesized_string(*binary.rhs));
    }
    case ExprKind::Unary: {
      // A sign directly before a number would become part of it: the
      // number keeps the parentheses that separated it from the sign.
      const auto& unary = static_cast<const UnaryExpr&>(expr);
      const Expr* operand = unary.expr;
      while (operand->kind == ExprKind::Paren) operand = static_cast<const ParenExpr*>(operand)->expr;
      // Prints the direct operand, whose Paren nodes add nothing. So "-(1)" becomes "(-(1))", and
      // "-(-1)" becomes "(-((-1)))".
      const std::string text = to_parenthesized_string(*unary.expr);
      const char* sign = unary.negate ? "-" : "+";
      if (operand->kind == ExprKind::Number) return fmt::format("({}({}))", sign, text);
      return fmt::format("({}{})", sign, text);
    }
    // Grouping from parentheses shows only through the binary and unary nodes they contain.
    case ExprKind::Paren: return to_parenthesized_string(*static_cast<const ParenExpr&>(expr).expr);
  }
  // A kind not handled by the switch yields an empty string.
  return {};
}

}  // namespace qm::spec::promql
