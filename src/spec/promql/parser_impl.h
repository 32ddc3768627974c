#pragma once
// The recursive-descent parser behind parse_promql (internal).
//
// Precedence climbing over the binary operators, lowest first: or; and,
// unless; the comparisons; + and -; *, /, %, atan2; ^ (right-associative).
// Unary + and - take the operand up to the next operator below ^. Brackets,
// offset and @ attach to the operand before them.
//
// Errors come in three kinds, as in Prometheus. A syntax error ends the
// reading at once. A mistake that leaves the structure readable (an unknown
// function, a bad duration, an offset in the wrong place...) is kept and
// the reading goes on, so that a syntax error after it does not hide it.
// The type checks of each node run as soon as its last token is read; the
// first of their errors is reported only when the text has neither of the
// other kinds, since a text that does not parse has no types to speak of.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spec/promql/ast.h"
#include "spec/promql/functions.h"
#include "spec/promql/lexer.h"

namespace qm::spec::promql {

class Parser {
 public:
  explicit Parser(std::string_view input) : input_(input), lexer_(input) {}
  Ast parse();

 private:
  // One more level of nesting for as long as it lives.
  class Level {
   public:
    Level(Parser& parser, std::size_t pos);
    ~Level() { --parser_.depth_; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

   private:
    Parser& parser_;
  };

  struct BinaryModifiers {
    bool return_bool = false;
    VectorMatching matching;
  };

  struct Problem {
    std::size_t pos;
    std::string reason;
  };

  // Errors.
  [[noreturn]] void fail(std::size_t pos, std::string reason) const;
  void report(std::size_t pos, std::string reason);
  void report_type(std::size_t pos, std::string reason);

  // Tokens.
  void advance();
  bool at(TokenKind kind) const { return token_.kind == kind; }
  [[noreturn]] void unexpected(std::string_view context = {}, std::string_view expected = {}) const;
  double number_of(const Token& token);
  double duration_seconds(const Token& token);
  std::int64_t signed_duration(std::string_view context);
  std::int64_t positive_duration(std::string_view context);

  // Grammar (parser.cpp).
  Expr* expression(int min_precedence);
  Expr* unary();
  Expr* primary();
  Expr* postfix(Expr* expr);
  Expr* parenthesized();
  Expr* call(const Token& name);
  Expr* aggregation(const Token& op);
  std::vector<Expr*> arguments(bool info = false);
  std::vector<std::string> grouping_labels();
  std::string label_name(std::string_view context);
  BinaryModifiers binary_modifiers();

  // Selectors and their suffixes (parser_selectors.cpp).
  Expr* selector(const Token* name, std::size_t pos);
  void label_matchers(VectorSelector& selector);
  void check_selector(const VectorSelector& selector);
  void check_empty_matchers(const VectorSelector& selector);
  Expr* brackets(Expr* expr);
  Expr* offset_modifier(Expr* expr);
  Expr* at_modifier(Expr* expr);

  // Nodes and their type checks (parser_nodes.cpp).
  Expr* make_binary(const Token& op_token, BinaryOp op, Expr* lhs, Expr* rhs, BinaryModifiers modifiers);
  Expr* make_unary(const Token& op_token, Expr* operand);
  Expr* make_call(const Token& name, const Function& function, std::vector<Expr*> args);
  void fill_aggregate(AggregateExpr& aggregate, const std::vector<Expr*>& args);
  void check_info_labels(const Expr& arg);
  void expect_type(const Expr& expr, ValueType want, std::string_view context);

  std::string_view input_;
  Lexer lexer_;
  Token token_;
  Ast ast_;
  int depth_ = 0;
  std::optional<Problem> problem_;     // the first mistake that did not stop the reading
  std::optional<Problem> type_error_;  // the first error of the type checks
  // The second argument of info() may be a selector whose matchers all match
  // the empty text. The selector that starts where that argument starts
  // leaves its check of them here, to be made only if the argument turns out
  // to be more than the selector.
  std::size_t info_labels_pos_ = std::string_view::npos;
  const VectorSelector* info_labels_ = nullptr;
};

}  // namespace qm::spec::promql
