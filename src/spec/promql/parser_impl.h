#pragma once
// The recursive-descent parser behind parse_promql (internal).
//
// Precedence climbing over the binary operators, lowest first: or; and,
// unless; the comparisons; + and -; *, /, %, atan2; ^ (right-associative).
// Unary + and - take the operand up to the next operator below ^. Brackets,
// offset and @ attach to the operand before them. Each node is checked as
// soon as its last token is read, so the first problem in reading order is
// the one reported.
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

  // Tokens.
  void advance();
  bool at(TokenKind kind) const { return token_.kind == kind; }
  [[noreturn]] void fail(std::size_t pos, std::string reason) const;
  [[noreturn]] void unexpected(std::string_view context = {}, std::string_view expected = {}) const;
  std::int64_t duration_value(const Token& token) const;
  double number_of(const Token& token) const;

  // Grammar (parser.cpp).
  Expr* expression(int min_precedence);
  Expr* unary();
  Expr* primary();
  Expr* postfix(Expr* expr);
  Expr* parenthesized();
  Expr* call(const Token& name);
  Expr* aggregation(const Token& op);
  std::vector<Expr*> arguments();
  std::vector<std::string> grouping_labels();
  BinaryModifiers binary_modifiers();

  // Selectors and their suffixes (parser_selectors.cpp).
  Expr* selector(const Token* name, std::size_t pos);
  void label_matchers(VectorSelector& selector);
  void check_selector(const VectorSelector& selector) const;
  Expr* brackets(Expr* expr);
  Expr* offset_modifier(Expr* expr);
  Expr* at_modifier(Expr* expr);

  // Nodes and their type checks (parser_nodes.cpp).
  Expr* make_binary(const Token& op_token, BinaryOp op, Expr* lhs, Expr* rhs, BinaryModifiers modifiers);
  Expr* make_unary(const Token& op_token, Expr* operand);
  Expr* make_call(const Token& name, const Function& function, std::vector<Expr*> args);
  void fill_aggregate(AggregateExpr& aggregate, const std::vector<Expr*>& args) const;
  void expect_type(const Expr& expr, ValueType want, std::string_view context) const;

  std::string_view input_;
  Lexer lexer_;
  Token token_;
  Ast ast_;
  int depth_ = 0;
};

}  // namespace qm::spec::promql
