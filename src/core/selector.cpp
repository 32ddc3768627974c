// The selector model and its short text form.
#include "core/selector.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <utility>

#include "core/text.h"
#include "core/unicode.h"

namespace qm::core {
namespace {

// The table is searched in both directions: by enumerator in selector_operator_name, and by name
// in build_selector_expression.
struct OperatorName {
  SelectorOperator op;
  std::string_view name;
};

constexpr std::array<OperatorName, 8> kOperatorNames = {{
    {SelectorOperator::In, "In"},
    {SelectorOperator::NotIn, "NotIn"},
    {SelectorOperator::Exists, "Exists"},
    {SelectorOperator::DoesNotExist, "DoesNotExist"},
    {SelectorOperator::Glob, "Glob"},
    {SelectorOperator::NotGlob, "NotGlob"},
    {SelectorOperator::Gt, "Gt"},
    {SelectorOperator::Lt, "Lt"},
}};

// The operators of the text form, each in the order they are looked for.
struct BinaryOperator {
  std::string_view token;
  std::string_view name;
};

// The spaces around each word keep a key such as "login" from being taken as an operator, so
// "login in (a)" splits at the " in " that follows the key.
constexpr std::array<BinaryOperator, 2> kSetOperators = {{
    {" notin ", "NotIn"},
    {" in ", "In"},
}};

// A longer token comes before any shorter token it contains, so "a!=b" is read as NotIn and not as
// "a!" In "b". The first token found in table order wins, not the leftmost one.
constexpr std::array<BinaryOperator, 7> kBinaryOperators = {{
    {"!~=", "NotGlob"},
    {"~=", "Glob"},
    {"!=", "NotIn"},
    {"==", "In"},
    {"=", "In"},
    {">", "Gt"},
    {"<", "Lt"},
}};

// An optional "-" and one or more ASCII digits, nothing else.
bool is_integer_text(std::string_view text) {
  // A lone leading minus is removed once, so "-5" is checked as "5" and "--5" fails.
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  return all_ascii_digits(text);
}

bool is_key_edge_byte(char c) { return is_ascii_lower_or_digit(c); }

bool is_key_byte(char c) { return is_key_edge_byte(c) || c == '-' || c == '.' || c == '/' || c == '_'; }

// Splits the text into terms at the commas outside parentheses.
std::vector<std::string_view> split_terms(std::string_view text) {
  std::vector<std::string_view> terms;
  // Commas inside parentheses belong to a value set, so "a in (x,y),b" gives the terms "a in
  // (x,y)" and "b".
  std::size_t depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case ',':
        if (depth == 0) {
          terms.push_back(text.substr(start, i - start));
          start = i + 1;
        }
        break;
      case '(': ++depth; break;
      case ')':
        // A ")" with no open "(" before it fails at once, before the rest of the text is scanned.
        if (depth == 0) throw SelectorError("unbalanced )");
        --depth;
        break;
      default: break;
    }
  }
  if (depth > 0) throw SelectorError("unbalanced (");
  // A trailing comma leaves an empty final term: "a," gives "a" and "", and parse_selector then
  // reports "empty term". Text that is only white space gives no terms.
  if (!trim_white_space(text).empty()) terms.push_back(text.substr(start));
  return terms;
}

// Handles one term (already trimmed and not empty) of the text form.
void add_term(LabelSelector& selector, std::string_view t) {
  // "!key" means the key must be absent; everything after the "!" is the key.
  if (t.front() == '!') {
    std::string key(trim_white_space(t.substr(1)));
    check_selector_label_key(key);
    selector.match_expressions.push_back(SelectorExpression{std::move(key), SelectorOperator::DoesNotExist, {}, {}});
    return;
  }
  // Set forms are tried before the binary tokens. split_set_term refuses keys holding operator
  // characters, so "a=b in (c)" falls through and is read with "=".
  for (const BinaryOperator& set : kSetOperators) {
    if (auto split = split_set_term(t, set.token)) {
      selector.match_expressions.push_back(
          build_selector_expression(std::string(split->key), set.name, parse_value_set(split->rest)));
      return;
    }
  }
  for (const BinaryOperator& binary : kBinaryOperators) {
    std::size_t at = t.find(binary.token);
    if (at == std::string_view::npos) continue;
    std::string key(trim_white_space(t.substr(0, at)));
    std::string value(trim_white_space(t.substr(at + binary.token.size())));
    // For example, "env=prod" goes into match_labels. A second "env=qa", or "env=" with an empty
    // value, becomes an In expression instead, because match_labels holds only one value per key.
    const bool is_in = binary.name == "In";
    if (value.empty() && !is_in) throw SelectorError(fmt::format("term {} needs a value", t));
    if (is_in && !value.empty() && !selector.match_labels.contains(key)) {
      check_selector_label_key(key);
      selector.match_labels.emplace(std::move(key), std::move(value));
    } else {
      selector.match_expressions.push_back(build_selector_expression(std::move(key), binary.name, {std::move(value)}));
    }
    return;
  }
  // A bare key with no operator means the key must exist.
  check_selector_label_key(t);
  selector.match_expressions.push_back(SelectorExpression{std::string(t), SelectorOperator::Exists, {}, {}});
}

}  // namespace

std::string_view selector_operator_name(SelectorOperator op) {
  for (const OperatorName& entry : kOperatorNames) {
    if (entry.op == op) return entry.name;
  }
  return "";
}

std::string display_selector_error(const SelectorError& error) { return error.message(); }

void check_selector_label_key(std::string_view key) {
  // The loop below stops at the first byte that fails the check; the length and edge checks have
  // already run.
  bool valid = !key.empty() && key.size() <= 128 && is_key_edge_byte(key.front()) && is_key_edge_byte(key.back());
  for (std::size_t i = 0; valid && i < key.size(); ++i) valid = is_key_byte(key[i]);
  if (!valid) throw SelectorError(fmt::format("invalid label key {}", key));
}

std::optional<SetTermSplit> split_set_term(std::string_view term, std::string_view separator) {
  std::size_t at = term.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view key = trim_white_space(term.substr(0, at));
  // A key holding one of these characters means the separator belongs to a different kind of term.
  if (key.find_first_of("!<=>~(") != std::string_view::npos) return std::nullopt;
  return SetTermSplit{key, trim_white_space(term.substr(at + separator.size()))};
}

std::vector<std::string> parse_value_set(std::string_view rest) {
  // The rest must be wrapped in parentheses, so "web" or "(web" throws.
  if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') {
    throw SelectorError(fmt::format("expected (values) in {}", rest));
  }
  std::string_view inner = rest.substr(1, rest.size() - 2);
  std::vector<std::string> values;
  while (true) {
    std::size_t comma = inner.find(',');
    // When no comma remains, substr takes the whole of what is left, so the last piece is read and
    // then the loop ends. For example, "(a, b)" gives a then b, while "()" or "(a,)" has an empty
    // piece and throws.
    std::string_view piece = trim_white_space(inner.substr(0, comma));
    if (piece.empty()) throw SelectorError("empty value in set");
    values.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    inner.remove_prefix(comma + 1);
  }
  return values;
}

SelectorExpression build_selector_expression(std::string key, std::string_view op_name,
                                             std::vector<std::string> values) {
  // The names in kOperatorNames are distinct, so at most one entry matches.
  const OperatorName* entry = nullptr;
  for (const OperatorName& candidate : kOperatorNames) {
    if (candidate.name == op_name) entry = &candidate;
  }
  if (entry == nullptr) throw SelectorError(fmt::format("unknown operator {}", op_name));

  SelectorExpression expression;
  expression.op = entry->op;
  switch (entry->op) {
    case SelectorOperator::In:
    case SelectorOperator::NotIn:
      if (values.empty()) {
        throw SelectorError(fmt::format("operator {} needs at least one value", op_name));
      }
      expression.values = std::move(values);
      break;
    case SelectorOperator::Exists:
    case SelectorOperator::DoesNotExist:
      if (!values.empty()) throw SelectorError(fmt::format("operator {} takes no values", op_name));
      break;
    case SelectorOperator::Glob:
    case SelectorOperator::NotGlob:
      if (values.empty()) {
        throw SelectorError(fmt::format("operator {} needs at least one value", op_name));
      }
      expression.patterns = compile_glob_values(values);
      break;
    case SelectorOperator::Gt:
    case SelectorOperator::Lt:
      // The value must be a single whole number: "-5" is accepted, while "5.0" or two values are
      // refused.
      if (values.size() != 1 || !is_integer_text(values.front())) {
        throw SelectorError(fmt::format("operator {} needs exactly one integer value", op_name));
      }
      expression.values = std::move(values);
      break;
  }
  // For example, an invalid key with operator Gt and no values reports the Gt value error, not the
  // key error.
  check_selector_label_key(key);
  expression.key = std::move(key);
  return expression;
}

// Empty text yields an empty selector. Each term is trimmed and must not be empty.
LabelSelector parse_selector(std::string_view text) {
  LabelSelector selector;
  for (std::string_view term : split_terms(text)) {
    std::string_view t = trim_white_space(term);
    if (t.empty()) throw SelectorError("empty term");
    add_term(selector, t);
  }
  return selector;
}

}  // namespace qm::core
