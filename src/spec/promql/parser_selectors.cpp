// Vector selectors, ranges, subqueries and the offset and @ modifiers.
#include <cmath>

#include <fmt/format.h>

#include "spec/promql/literals.h"
#include "spec/promql/parser_impl.h"
#include "spec/promql/quote.h"
#include "spec/promql/regex_check.h"

namespace qm::spec::promql {

namespace {

// The modifiers an expression can carry, or nullptr.
Modifiers* modifiers_of(Expr& expr) {
  switch (expr.kind) {
    case ExprKind::VectorSelector: return &static_cast<VectorSelector&>(expr).modifiers;
    case ExprKind::MatrixSelector: return &static_cast<MatrixSelector&>(expr).modifiers;
    case ExprKind::Subquery: return &static_cast<SubqueryExpr&>(expr).modifiers;
    default: return nullptr;
  }
}

bool matches_empty(const LabelMatcher& matcher) {
  switch (matcher.op) {
    case MatchOp::Equal: return matcher.value.empty();
    case MatchOp::NotEqual: return !matcher.value.empty();
    case MatchOp::Regex: return check_regex(matcher.value).matches_empty;
    case MatchOp::NotRegex: return !check_regex(matcher.value).matches_empty;
  }
  return true;
}

// Seconds since the epoch that a millisecond count of int64 can hold.
bool timestamp_in_range(double seconds) {
  return std::isfinite(seconds) && std::fabs(seconds * 1000.0) < 9.2233720368547758e18;
}

}  // namespace

// The seconds of a duration written where a number goes ("time() - 1h");
// one that cannot be read counts as zero from here on.
double Parser::duration_seconds(const Token& token) {
  std::string error;
  const auto ns = duration_ns(token.text, error);
  if (!ns) {
    report(token.pos, error);
    return 0;
  }
  return static_cast<double>(*ns) / kNsPerSecond;
}

// A duration where one goes (a range, a step, an offset): a duration or a
// number of seconds, after any number of signs ("x offset -1.5",
// "x[--5m]"). Leaves the token after it current; one that cannot be read
// counts as zero from here on.
std::int64_t Parser::signed_duration(std::string_view context) {
  const std::size_t start = token_.pos;
  bool negative = false;
  while (at(TokenKind::Add) || at(TokenKind::Sub)) {
    negative = negative != at(TokenKind::Sub);
    advance();
  }
  if (!at(TokenKind::Duration) && !at(TokenKind::Number)) unexpected(context, "number or duration");
  std::optional<std::int64_t> ns;
  if (at(TokenKind::Duration)) {
    std::string error;
    ns = duration_ns(token_.text, error);
    if (!ns) report(token_.pos, error);
  } else {
    ns = seconds_to_ns(number_of(token_));
    if (!ns) report(start, "duration out of range");
  }
  advance();
  if (!ns) return 0;
  return negative ? -*ns : *ns;
}

// A range or a step: as signed_duration, and greater than zero.
std::int64_t Parser::positive_duration(std::string_view context) {
  const std::size_t start = token_.pos;
  const std::int64_t ns = signed_duration(context);
  if (ns <= 0) report(start, "duration must be greater than 0");
  return ns;
}

// A number that cannot be read counts as zero from here on.
double Parser::number_of(const Token& token) {
  const auto value = number_value(token.text);
  if (!value) {
    report(token.pos, "number out of range: " + go_quote(token.text));
    return 0;
  }
  return *value;
}

// After the metric name, if any; the current token may open the braces.
Expr* Parser::selector(const Token* name, std::size_t pos) {
  auto* node = ast_.make<VectorSelector>(pos);
  if (name) node->name = std::string(name->text);
  if (!at(TokenKind::LeftBrace)) {
    check_selector(*node);
    return node;
  }
  label_matchers(*node);
  check_selector(*node);
  advance();
  return node;
}

// From "{" to "}", leaving the "}" as the current token. A label name may
// be quoted ({"a.b"="c"}); a quoted name alone is the metric name
// ({"a.b"} is {__name__="a.b"}).
void Parser::label_matchers(VectorSelector& selector) {
  advance();
  while (!at(TokenKind::RightBrace)) {
    if (!at(TokenKind::Identifier) && !at(TokenKind::String)) unexpected("label matching", "identifier or \"}\"");
    LabelMatcher matcher;
    const bool quoted = at(TokenKind::String);
    matcher.name = quoted ? std::move(token_.value) : std::string(token_.text);
    advance();
    if (quoted && (at(TokenKind::Comma) || at(TokenKind::RightBrace))) {
      matcher.value = std::move(matcher.name);
      matcher.name = "__name__";
    } else {
      switch (token_.kind) {
        case TokenKind::Assign: matcher.op = MatchOp::Equal; break;
        case TokenKind::Neq: matcher.op = MatchOp::NotEqual; break;
        case TokenKind::RegexMatch: matcher.op = MatchOp::Regex; break;
        case TokenKind::RegexNoMatch: matcher.op = MatchOp::NotRegex; break;
        default: unexpected("label matching", "label matching operator");
      }
      advance();
      if (!at(TokenKind::String)) unexpected("label matching", "string");
      matcher.value = token_.value;
      if (matcher.op == MatchOp::Regex || matcher.op == MatchOp::NotRegex) {
        if (auto error = check_regex(matcher.value).error) {
          report(token_.pos, fmt::format("invalid regular expression {}: {}", go_quote(matcher.value), *error));
        }
      }
      advance();
    }
    selector.matchers.push_back(std::move(matcher));
    if (at(TokenKind::Comma)) {
      advance();
    } else if (!at(TokenKind::RightBrace)) {
      unexpected("label matching", "\",\" or \"}\"");
    }
  }
}

void Parser::check_selector(const VectorSelector& selector) {
  if (!selector.name.empty()) {
    for (const LabelMatcher& matcher : selector.matchers) {
      if (matcher.name == "__name__") {
        report_type(selector.pos, fmt::format("metric name must not be set twice: {} or {}", go_quote(selector.name),
                                              go_quote(matcher.value)));
      }
    }
    return;
  }
  if (selector.pos == info_labels_pos_) {
    info_labels_ = &selector;
    return;
  }
  check_empty_matchers(selector);
}

void Parser::check_empty_matchers(const VectorSelector& selector) {
  for (const LabelMatcher& matcher : selector.matchers) {
    if (!matches_empty(matcher)) return;
  }
  report_type(selector.pos, "vector selector must contain at least one non-empty matcher");
}

Expr* Parser::brackets(Expr* expr) {
  const std::size_t open = token_.pos;
  advance();
  const std::int64_t range = positive_duration("range or subquery selector");
  if (at(TokenKind::RightBracket)) {
    // Where the range cannot apply, the reading goes on with the operand.
    Expr* node = expr;
    auto* selector = expr->kind == ExprKind::VectorSelector ? static_cast<VectorSelector*>(expr) : nullptr;
    if (!selector) {
      report(open, "ranges only allowed for vector selectors");
    } else if (selector->modifiers.has_offset) {
      report(open, "no offset modifiers allowed before range");
    } else if (selector->modifiers.at == Modifiers::At::Timestamp) {
      report(open, "no @ modifiers allowed before range");
    } else {
      // The server takes "@ start()" and "@ end()" written before the
      // range as the range's own: x @ start()[5m] is x[5m] @ start().
      auto* matrix = ast_.make<MatrixSelector>(expr->pos, selector, range);
      matrix->modifiers.at = selector->modifiers.at;
      selector->modifiers.at = Modifiers::At::None;
      node = matrix;
    }
    advance();
    return node;
  }
  if (!at(TokenKind::Colon)) unexpected("range or subquery selector", "\":\" or \"]\"");
  advance();
  std::int64_t step = 0;
  if (!at(TokenKind::RightBracket)) {
    step = positive_duration("subquery selector");
    if (!at(TokenKind::RightBracket)) unexpected("subquery selector", "\"]\"");
  }
  if (expr->type != ValueType::InstantVector) {
    report_type(expr->pos,
                fmt::format("subquery is only allowed on instant vector, got {}", value_type_name(expr->type)));
  }
  Expr* node = ast_.make<SubqueryExpr>(expr->pos, expr, range, step);
  advance();
  return node;
}

Expr* Parser::offset_modifier(Expr* expr) {
  advance();
  const std::int64_t ns = signed_duration("offset");
  Modifiers* modifiers = modifiers_of(*expr);
  if (!modifiers) {
    report(expr->pos,
           "offset modifier must be preceded by an instant vector selector or range vector selector or a subquery");
  } else if (modifiers->has_offset) {
    report(expr->pos, "offset may not be set multiple times");
  } else {
    modifiers->has_offset = true;
    modifiers->offset_ns = ns;
  }
  return expr;
}

Expr* Parser::at_modifier(Expr* expr) {
  advance();
  Modifiers::At at_kind = Modifiers::At::Timestamp;
  double seconds = 0;
  if (at(TokenKind::Start) || at(TokenKind::EndKeyword)) {
    at_kind = at(TokenKind::Start) ? Modifiers::At::Start : Modifiers::At::End;
    advance();
    if (!at(TokenKind::LeftParen)) unexpected("@", "\"(\"");
    advance();
    if (!at(TokenKind::RightParen)) unexpected("@", "\")\"");
  } else {
    const bool negative = at(TokenKind::Sub);
    if (negative || at(TokenKind::Add)) advance();
    if (!at(TokenKind::Number) && !at(TokenKind::Duration)) unexpected("@", "timestamp");
    seconds = at(TokenKind::Number) ? number_of(token_) : duration_seconds(token_);
    if (negative) seconds = -seconds;
    if (!timestamp_in_range(seconds)) {
      report(expr->pos, "timestamp out of bounds for @ modifier: " + format_number(seconds));
      seconds = 0;
    }
  }
  Modifiers* modifiers = modifiers_of(*expr);
  if (!modifiers) {
    report(expr->pos,
           "@ modifier must be preceded by an instant vector selector or range vector selector or a subquery");
  } else if (modifiers->at != Modifiers::At::None) {
    report(expr->pos, "@ <timestamp> may not be set multiple times");
  } else {
    modifiers->at = at_kind;
    modifiers->at_ms = static_cast<std::int64_t>(std::llround(seconds * 1000.0));
  }
  advance();
  return expr;
}

}  // namespace qm::spec::promql
