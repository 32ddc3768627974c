/*
 * Turns PromQL text into an Ast by recursive descent with precedence climbing. parse() pulls
 * tokens from the lexer through advance(), expression() climbs the binary operators over unary()
 * and primary(), and postfix() attaches brackets, offset and @ to each operand. Grammar methods
 * start on their first token and leave the token after what they read current; arguments() and
 * grouping_labels() instead stop on ")" and their callers advance past it. Level objects share
 * depth_ across the recursion and fail once it passes kMaxNesting. Errors either throw at once
 * through fail() or are kept by report() and report_type(), and parse() throws the kept ones at
 * the end.
 */
#include "spec/promql/parser.h"

#include <utility>

#include <fmt/format.h>

#include "core/unicode.h"
#include "spec/promql/literals.h"
#include "spec/promql/parser_impl.h"
#include "spec/promql/quote.h"

namespace qm::spec::promql {

namespace {

// A higher precedence binds tighter; values run from 1 (or) to 6 (^).
struct OperatorInfo {
  BinaryOp op;
  int precedence;
};

// nullopt means the token is not a binary operator, which ends the loop in expression().
std::optional<OperatorInfo> binary_operator(TokenKind kind) {
  switch (kind) {
    case TokenKind::Or: return OperatorInfo{BinaryOp::Or, 1};
    case TokenKind::And: return OperatorInfo{BinaryOp::And, 2};
    case TokenKind::Unless: return OperatorInfo{BinaryOp::Unless, 2};
    case TokenKind::Eql: return OperatorInfo{BinaryOp::Eql, 3};
    case TokenKind::Neq: return OperatorInfo{BinaryOp::Neq, 3};
    case TokenKind::Lte: return OperatorInfo{BinaryOp::Lte, 3};
    case TokenKind::Lss: return OperatorInfo{BinaryOp::Lss, 3};
    case TokenKind::Gte: return OperatorInfo{BinaryOp::Gte, 3};
    case TokenKind::Gtr: return OperatorInfo{BinaryOp::Gtr, 3};
    case TokenKind::TrimUpper: return OperatorInfo{BinaryOp::TrimUpper, 3};
    case TokenKind::TrimLower: return OperatorInfo{BinaryOp::TrimLower, 3};
    case TokenKind::Add: return OperatorInfo{BinaryOp::Add, 4};
    case TokenKind::Sub: return OperatorInfo{BinaryOp::Sub, 4};
    case TokenKind::Mul: return OperatorInfo{BinaryOp::Mul, 5};
    case TokenKind::Div: return OperatorInfo{BinaryOp::Div, 5};
    case TokenKind::Mod: return OperatorInfo{BinaryOp::Mod, 5};
    case TokenKind::Atan2: return OperatorInfo{BinaryOp::Atan2, 5};
    case TokenKind::Pow: return OperatorInfo{BinaryOp::Pow, 6};
    default: return std::nullopt;
  }
}

// unary() reads its operand at this precedence, so the operand takes in "^" but stops at "*":
// "-2^2" is -(2^2) and "-a*b" is (-a)*b.
constexpr int kPowPrecedence = 6;

// Words that name a metric where an expression starts; the aggregation
// operators do so too when neither "(" nor by/without follows them.
bool is_metric_word(TokenKind kind) {
  switch (kind) {
    case TokenKind::Identifier:
    case TokenKind::MetricIdentifier:
    case TokenKind::By:
    case TokenKind::Without:
    case TokenKind::Offset:
    case TokenKind::And:
    case TokenKind::Or:
    case TokenKind::Unless:
    case TokenKind::Start:
    case TokenKind::EndKeyword: return true;
    default: return false;
  }
}

// Words that may be a label name in a list of labels. A word with a colon
// (":x") is one too, as the server reads it.
bool is_label_word(TokenKind kind) {
  // The default case relies on the keywords from By to EndKeyword lying together in TokenKind's
  // order.
  switch (kind) {
    case TokenKind::Identifier:
    case TokenKind::MetricIdentifier:
    case TokenKind::And:
    case TokenKind::Or:
    case TokenKind::Unless:
    case TokenKind::Atan2:
    case TokenKind::Aggregator: return true;
    default: return kind >= TokenKind::By && kind <= TokenKind::EndKeyword;
  }
}

std::pair<std::size_t, std::size_t> line_and_column(std::string_view input, std::size_t offset) {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset && i < input.size(); ++i) {
    if (input[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return {line, offset - line_start + 1};
}

std::string error_message(std::string_view input, std::size_t offset, std::string_view reason) {
  const auto [line, column] = line_and_column(input, offset);
  return fmt::format("{}:{}: parse error: {}", line, column, reason);
}

}  // namespace

// The base class is built from the finished message, so the line and column are worked out again
// here for the accessors.
ParseError::ParseError(std::string_view input, std::size_t offset, std::string reason)
    : core::Error(error_message(input, offset, reason)), offset_(offset), reason_(std::move(reason)) {
  std::tie(line_, column_) = line_and_column(input, offset);
}

Ast parse_promql(std::string_view text) { return Parser(text).parse(); }

std::string too_long_reason() { return fmt::format("expression too long: more than {} bytes", kMaxExpressionBytes); }

// A constructor that throws leaves no object to destroy, so the increment is undone by hand before
// fail().
Parser::Level::Level(Parser& parser, std::size_t pos) : parser_(parser) {
  if (++parser_.depth_ > kMaxNesting) {
    --parser_.depth_;
    parser_.fail(pos, fmt::format("expression nests too deeply (more than {} levels)", kMaxNesting));
  }
}

Ast Parser::parse() {
  // The length is checked before any token is read.
  if (input_.size() > kMaxExpressionBytes) {
    fail(0, too_long_reason());
  }
  // Primes token_ with the first token.
  advance();
  if (at(TokenKind::End)) fail(0, "no expression found in input");
  Expr* root = expression(0);
  // Anything left after one whole expression is a syntax error at that token.
  if (!at(TokenKind::End)) unexpected();
  // A kept structural mistake wins over a type error, which is reported only when nothing else
  // went wrong.
  if (problem_ || type_error_) {
    const Problem& first = problem_ ? *problem_ : *type_error_;
    throw ParseError(input_, first.pos, first.reason);
  }
  ast_.set_root(root);
  return std::move(ast_);
}

void Parser::advance() {
  // The lexer signals a bad token as an Error token whose value holds the reason, and that reason
  // ends the parse at its position.
  token_ = lexer_.next();
  if (at(TokenKind::Error)) fail(token_.pos, token_.value);
}

// A mistake kept from earlier in the text comes first.
void Parser::fail(std::size_t pos, std::string reason) const {
  if (problem_) throw ParseError(input_, problem_->pos, problem_->reason);
  throw ParseError(input_, pos, std::move(reason));
}

void Parser::report(std::size_t pos, std::string reason) {
  // Only the first kept mistake counts; later ones are dropped.
  if (!problem_) problem_ = Problem{pos, std::move(reason)};
}

void Parser::report_type(std::size_t pos, std::string reason) {
  if (!type_error_) type_error_ = Problem{pos, std::move(reason)};
}

void Parser::unexpected(std::string_view context, std::string_view expected) const {
  // Builds "unexpected <token>[ in <context>][, expected <what>]" for the current token.
  std::string message = "unexpected " + describe(token_);
  if (!context.empty()) message += fmt::format(" in {}", context);
  if (!expected.empty()) message += fmt::format(", expected {}", expected);
  fail(token_.pos, std::move(message));
}

// Precedence climbing. An operator below min_precedence returns lhs to the caller.
// Left-associative operators read their right side at precedence+1, so "a-b-c" is (a-b)-c. "^"
// reads at its own precedence, so "a^b^c" is a^(b^c), and it counts a Level so that long chains
// hit the nesting limit.
Expr* Parser::expression(int min_precedence) {
  Expr* lhs = unary();
  while (true) {
    const auto info = binary_operator(token_.kind);
    if (!info || info->precedence < min_precedence) return lhs;
    // The operator token is copied because advance() overwrites token_.
    const Token op_token = token_;
    advance();
    // Modifiers such as bool, on/ignoring and group_left/right sit between the operator and its
    // right operand.
    BinaryModifiers modifiers = binary_modifiers();
    Expr* rhs = nullptr;
    if (info->op == BinaryOp::Pow) {
      Level level(*this, token_.pos);
      rhs = expression(info->precedence);
    } else {
      rhs = expression(info->precedence + 1);
    }
    lhs = make_binary(op_token, info->op, lhs, rhs, std::move(modifiers));
  }
}

Expr* Parser::unary() {
  if (at(TokenKind::Add) || at(TokenKind::Sub)) {
    const Token op_token = token_;
    advance();
    Level level(*this, op_token.pos);
    Expr* operand = expression(kPowPrecedence);
    return make_unary(op_token, operand);
  }
  return postfix(primary());
}

Expr* Parser::primary() {
  const Token token = token_;
  switch (token.kind) {
    case TokenKind::Number: {
      Expr* number = ast_.make<NumberLiteral>(token.pos, number_of(token));
      advance();
      return number;
    }
    case TokenKind::Duration: {
      // A duration literal becomes a number of seconds, flagged as written as a duration.
      Expr* number = ast_.make<NumberLiteral>(token.pos, duration_seconds(token), true);
      advance();
      return number;
    }
    case TokenKind::String: {
      Expr* string = ast_.make<StringLiteral>(token.pos, token.value);
      advance();
      return string;
    }
    case TokenKind::LeftParen: return parenthesized();
    case TokenKind::LeftBrace: return selector(nullptr, token.pos);
    // After the aggregator word, "(" or by/without starts an aggregation; otherwise the word names
    // a metric, as in "sum" alone.
    case TokenKind::Aggregator:
      advance();
      if (at(TokenKind::LeftParen) || at(TokenKind::By) || at(TokenKind::Without)) return aggregation(token);
      return selector(&token, token.pos);
    default: break;
  }
  if (!is_metric_word(token.kind)) unexpected();
  advance();
  // Only a plain Identifier followed by "(" is a function call; every other metric word starts a
  // selector.
  if (token.kind == TokenKind::Identifier && at(TokenKind::LeftParen)) return call(token);
  return selector(&token, token.pos);
}

Expr* Parser::postfix(Expr* expr) {
  // The loop lets suffixes chain, as in "x[5m] offset 1h @ 10".
  while (true) {
    if (at(TokenKind::LeftBracket)) {
      expr = brackets(expr);
    } else if (at(TokenKind::Offset)) {
      expr = offset_modifier(expr);
    } else if (at(TokenKind::At)) {
      expr = at_modifier(expr);
    } else {
      return expr;
    }
  }
}

Expr* Parser::parenthesized() {
  const std::size_t pos = token_.pos;
  // The Level lives until the ")" is consumed, so nested parentheses each count once.
  Level level(*this, pos);
  advance();
  Expr* inner = expression(0);
  if (!at(TokenKind::RightParen)) unexpected({}, "\")\"");
  Expr* paren = ast_.make<ParenExpr>(pos, inner);
  advance();
  return paren;
}

Expr* Parser::call(const Token& name) {
  const Function* function = find_function(name.text);
  Level level(*this, name.pos);
  Expr* node = nullptr;
  // Only info() gets the special reading of its second argument.
  if (function) {
    node = make_call(name, *function, arguments(function->name == "info"));
  } else {
    // An unknown name is kept rather than thrown, and its arguments are still parsed so that a
    // later syntax error can surface; the node has no function and is typed as an instant vector.
    report(name.pos, "unknown function with name " + go_quote(name.text));
    auto* call = ast_.make<Call>(name.pos, ValueType::InstantVector, nullptr);
    call->args = arguments();
    node = call;
  }
  // Moves past the ")" that arguments() left current.
  advance();
  return node;
}

// Accepts both "sum by (x) (y)" and "sum (y) by (x)", and "sum (y)" with no grouping.
Expr* Parser::aggregation(const Token& op) {
  auto* node = ast_.make<AggregateExpr>(op.pos, op.aggregation);
  auto read_grouping = [&] {
    node->has_grouping = true;
    node->without = at(TokenKind::Without);
    advance();
    node->grouping = grouping_labels();
  };
  Level level(*this, op.pos);
  if (!at(TokenKind::LeftParen)) {
    read_grouping();
    // Moves past the ")" of the grouping labels.
    advance();
    if (!at(TokenKind::LeftParen)) unexpected("aggregation", "\"(\"");
    fill_aggregate(*node, arguments());
  } else {
    const std::vector<Expr*> args = arguments();
    advance();
    if (at(TokenKind::By) || at(TokenKind::Without)) {
      read_grouping();
      fill_aggregate(*node, args);
    } else {
      fill_aggregate(*node, args);
      return node;
    }
  }
  advance();
  return node;
}

// From "(" to ")", leaving the ")" as the current token. For info(), the
// second argument is read as check_info_labels expects it.
std::vector<Expr*> Parser::arguments(bool info) {
  advance();
  std::vector<Expr*> args;
  if (at(TokenKind::RightParen)) return args;
  while (true) {
    if (info && args.size() == 1) {
      // Saves the pending selector of an enclosing info() call so nested calls do not clobber it,
      // and lets the selector that starts here record itself.
      const std::size_t outer_pos = std::exchange(info_labels_pos_, token_.pos);
      const VectorSelector* outer = std::exchange(info_labels_, nullptr);
      args.push_back(expression(0));
      // If the recorded selector is only part of a larger argument, its matchers are checked as an
      // ordinary selector's would be.
      if (info_labels_ && info_labels_ != args.back()) check_empty_matchers(*info_labels_);
      info_labels_pos_ = outer_pos;
      info_labels_ = outer;
    } else {
      args.push_back(expression(0));
    }
    if (at(TokenKind::RightParen)) return args;
    if (!at(TokenKind::Comma)) unexpected({}, "\",\" or \")\"");
    const std::size_t comma = token_.pos;
    advance();
    // A trailing comma is kept as a mistake, and the list ends with ")" current.
    if (at(TokenKind::RightParen)) {
      report(comma, "trailing commas not allowed in function call args");
      return args;
    }
  }
}

// From "(" to ")", leaving the ")" as the current token.
std::vector<std::string> Parser::grouping_labels() {
  // "()" gives an empty list; a label followed by anything but "," or ")" is a syntax error.
  if (!at(TokenKind::LeftParen)) unexpected("grouping opts", "\"(\"");
  advance();
  std::vector<std::string> labels;
  while (!at(TokenKind::RightParen)) {
    labels.push_back(label_name("grouping opts"));
    if (at(TokenKind::Comma)) {
      advance();
    } else if (!at(TokenKind::RightParen)) {
      unexpected("grouping opts", "\",\" or \")\"");
    }
  }
  return labels;
}

// A label name of a list: a word, or a quoted name ("a.b"), which must be
// neither empty nor invalid UTF-8. Leaves the token after it current.
std::string Parser::label_name(std::string_view context) {
  if (at(TokenKind::String)) {
    // A bad quoted name is kept as a mistake, and its text is still returned so the reading goes
    // on.
    if (token_.value.empty() || !core::is_valid_utf8(token_.value)) {
      report(token_.pos, "invalid label name for grouping: " + go_quote(token_.value));
    }
    std::string name = std::move(token_.value);
    advance();
    return name;
  }
  if (!is_label_word(token_.kind)) unexpected(context, "label");
  std::string name(token_.text);
  advance();
  return name;
}

// Reads the optional modifiers in their fixed order: bool, then on(...) or ignoring(...), then
// group_left or group_right with an optional label list. Group modifiers are looked for only after
// on/ignoring.
Parser::BinaryModifiers Parser::binary_modifiers() {
  BinaryModifiers modifiers;
  if (at(TokenKind::Bool)) {
    modifiers.return_bool = true;
    advance();
  }
  if (!at(TokenKind::On) && !at(TokenKind::Ignoring)) return modifiers;
  VectorMatching& matching = modifiers.matching;
  matching.kind = at(TokenKind::On) ? VectorMatching::Labels::On : VectorMatching::Labels::Ignoring;
  advance();
  matching.labels = grouping_labels();
  // Moves past the ")" of the matching labels.
  advance();
  if (!at(TokenKind::GroupLeft) && !at(TokenKind::GroupRight)) return modifiers;
  matching.group = at(TokenKind::GroupLeft) ? VectorMatching::Group::Left : VectorMatching::Group::Right;
  advance();
  if (at(TokenKind::LeftParen)) {
    matching.include = grouping_labels();
    advance();
  }
  return modifiers;
}

}  // namespace qm::spec::promql
