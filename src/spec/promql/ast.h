#pragma once
// Syntax tree of one PromQL expression.
//
// Every node is an `Expr` of one `ExprKind`, with the value type it yields
// and the byte offset where it starts in the parsed text. Nodes are owned by
// their `Ast` and point at their children with plain pointers, so that a tree
// of any shape is freed without recursion.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm::spec::promql {

enum class ValueType { Scalar, String, InstantVector, RangeVector };

// "scalar", "string", "instant vector", "range vector".
std::string_view value_type_name(ValueType type);

enum class BinaryOp {
  Add,
  Sub,
  Mul,
  Div,
  Mod,
  Pow,
  Atan2,
  TrimUpper,
  TrimLower,  // "</" and ">/": the buckets of native histograms above or below a bound
  Eql,
  Neq,
  Lte,
  Lss,
  Gte,
  Gtr,
  And,
  Or,
  Unless,
};

// The operator as PromQL writes it: "+", "==", "and", "atan2"...
std::string_view binary_op_text(BinaryOp op);
bool is_comparison(BinaryOp op);
bool is_set_operator(BinaryOp op);

enum class Aggregation {
  Sum,
  Avg,
  Count,
  Min,
  Max,
  Group,
  Stddev,
  Stdvar,
  Topk,
  Bottomk,
  CountValues,
  Quantile,
  Limitk,
  LimitRatio,
};

// The operator's name in lower case: "sum", "count_values"...
std::string_view aggregation_name(Aggregation op);
// Whether the operator takes a parameter before the vector (topk(5, x)).
bool takes_parameter(Aggregation op);

enum class MatchOp { Equal, NotEqual, Regex, NotRegex };

// "=", "!=", "=~", "!~".
std::string_view match_op_text(MatchOp op);

struct LabelMatcher {
  std::string name;
  MatchOp op = MatchOp::Equal;
  std::string value;
};

// The offset and @ modifiers of a selector or subquery. Durations are in
// nanoseconds, as the server holds them.
struct Modifiers {
  enum class At { None, Timestamp, Start, End };
  bool has_offset = false;
  std::int64_t offset_ns = 0;  // negative for an offset into the future
  At at = At::None;
  std::int64_t at_ms = 0;  // milliseconds since the epoch, for At::Timestamp
};

enum class ExprKind {
  Number,
  String,
  VectorSelector,
  MatrixSelector,
  Subquery,
  Call,
  Aggregate,
  Binary,
  Unary,
  Paren,
};

struct Expr {
  Expr(ExprKind kind, ValueType type, std::size_t pos) : kind(kind), type(type), pos(pos) {}
  virtual ~Expr() = default;
  Expr(const Expr&) = delete;
  Expr& operator=(const Expr&) = delete;

  ExprKind kind;
  ValueType type;
  std::size_t pos;  // byte offset of the expression's first character
};

struct NumberLiteral : Expr {
  NumberLiteral(std::size_t pos, double value, bool duration = false)
      : Expr(ExprKind::Number, ValueType::Scalar, pos), value(value), duration(duration) {}
  double value;
  bool duration;  // written as a duration ("1h" is 3600)
};

struct StringLiteral : Expr {
  StringLiteral(std::size_t pos, std::string value)
      : Expr(ExprKind::String, ValueType::String, pos), value(std::move(value)) {}
  std::string value;  // with its escapes resolved
};

struct VectorSelector : Expr {
  explicit VectorSelector(std::size_t pos) : Expr(ExprKind::VectorSelector, ValueType::InstantVector, pos) {}
  std::string name;  // the metric name written before the braces, or empty
  // Those written inside the braces; a quoted name alone ({"a.b"}) is the
  // matcher __name__="a.b".
  std::vector<LabelMatcher> matchers;
  Modifiers modifiers;
};

struct MatrixSelector : Expr {
  MatrixSelector(std::size_t pos, VectorSelector* selector, std::int64_t range_ns)
      : Expr(ExprKind::MatrixSelector, ValueType::RangeVector, pos), selector(selector), range_ns(range_ns) {}
  VectorSelector* selector;  // never carries modifiers of its own
  std::int64_t range_ns;
  Modifiers modifiers;
};

struct SubqueryExpr : Expr {
  SubqueryExpr(std::size_t pos, Expr* expr, std::int64_t range_ns, std::int64_t step_ns)
      : Expr(ExprKind::Subquery, ValueType::RangeVector, pos), expr(expr), range_ns(range_ns), step_ns(step_ns) {}
  Expr* expr;
  std::int64_t range_ns;
  std::int64_t step_ns;  // 0 when the step was left out ([5m:])
  Modifiers modifiers;
};

struct Function;

struct Call : Expr {
  Call(std::size_t pos, ValueType type, const Function* function)
      : Expr(ExprKind::Call, type, pos), function(function) {}
  const Function* function;  // never null in a tree that parse_promql returns
  std::vector<Expr*> args;
};

struct AggregateExpr : Expr {
  AggregateExpr(std::size_t pos, Aggregation op) : Expr(ExprKind::Aggregate, ValueType::InstantVector, pos), op(op) {}
  Aggregation op;
  Expr* expr = nullptr;
  Expr* param = nullptr;      // for the operators that take one
  bool has_grouping = false;  // by (...) or without (...) was written
  bool without = false;
  std::vector<std::string> grouping;
};

struct VectorMatching {
  enum class Labels { None, On, Ignoring };
  enum class Group { None, Left, Right };
  Labels kind = Labels::None;
  std::vector<std::string> labels;
  Group group = Group::None;
  std::vector<std::string> include;  // the labels of group_left (...) / group_right (...)
};

struct BinaryExpr : Expr {
  BinaryExpr(std::size_t pos, ValueType type, BinaryOp op, Expr* lhs, Expr* rhs)
      : Expr(ExprKind::Binary, type, pos), op(op), lhs(lhs), rhs(rhs) {}
  BinaryOp op;
  Expr* lhs;
  Expr* rhs;
  bool return_bool = false;
  VectorMatching matching;
};

struct UnaryExpr : Expr {
  UnaryExpr(std::size_t pos, bool negate, Expr* expr)
      : Expr(ExprKind::Unary, expr->type, pos), negate(negate), expr(expr) {}
  bool negate;  // "-", else "+"
  Expr* expr;
};

struct ParenExpr : Expr {
  ParenExpr(std::size_t pos, Expr* expr) : Expr(ExprKind::Paren, expr->type, pos), expr(expr) {}
  Expr* expr;
};

// A parsed expression and the nodes it is made of.
class Ast {
 public:
  const Expr& root() const { return *root_; }

  // Makes a node owned by this tree.
  template <typename Node, typename... Args>
  Node* make(Args&&... args) {
    auto node = std::make_unique<Node>(std::forward<Args>(args)...);
    Node* raw = node.get();
    nodes_.push_back(std::move(node));
    return raw;
  }
  void set_root(Expr* root) { root_ = root; }

 private:
  std::vector<std::unique_ptr<Expr>> nodes_;
  Expr* root_ = nullptr;
};

}  // namespace qm::spec::promql
