// The table (JSON) form of label selectors.
#include <fmt/format.h>

#include "core/record_reader.h"
#include "core/selector.h"

namespace qm::core {
namespace {

SelectorExpression read_expression(const Json& element) {
  if (!element.is_object()) throw SelectorError("expression must be a table");
  // Unknown fields are checked before key, operator and values, so {"x": 1} reports the unknown
  // field and not the missing key.
  for (const auto& [name, member] : element.items()) {
    if (name != "key" && name != "operator" && name != "values") {
      throw SelectorError(fmt::format("unknown expression field {}", name));
    }
  }
  auto key = element.find("key");
  // A key that is present but not a string gives the same message as one that is absent.
  if (key == element.end() || !key->is_string()) throw SelectorError("expression needs key");
  auto op = element.find("operator");
  if (op == element.end() || !op->is_string()) throw SelectorError("expression needs operator");
  std::vector<std::string> values;
  auto found = element.find("values");
  // When values is absent it stays empty, which Exists and DoesNotExist require and In, NotIn,
  // Glob and NotGlob refuse.
  if (found != element.end()) {
    if (!found->is_array()) throw SelectorError("values must be an array");
    values = selector_values_from_json(*found);
  }
  // Building goes through the same build_selector_expression as the text form, so both forms keep
  // the same operator and key rules.
  return build_selector_expression(key->get<std::string>(), op->get_ref<const std::string&>(), std::move(values));
}

void read_match_labels(LabelSelector& selector, const Json& labels) {
  if (!labels.is_object()) throw SelectorError("matchLabels must be a table");
  for (const auto& [name, value] : labels.items()) {
    // The key is checked before the value type, so a bad key with a non-string value reports the
    // key.
    check_selector_label_key(name);
    if (!value.is_string()) throw SelectorError(fmt::format("matchLabels.{} must be a string", name));
    selector.match_labels.emplace(name, value.get<std::string>());
  }
}

void read_match_expressions(LabelSelector& selector, const Json& expressions) {
  if (!expressions.is_array()) throw SelectorError("matchExpressions must be an array");
  for (const Json& element : expressions) {
    selector.match_expressions.push_back(read_expression(element));
  }
}

}  // namespace

// Glob expressions keep compiled patterns rather than values, so their texts are rebuilt from each
// pattern's text for output.
std::vector<std::string> expression_values(const SelectorExpression& expression) {
  switch (expression.op) {
    case SelectorOperator::Glob:
    case SelectorOperator::NotGlob: {
      std::vector<std::string> texts;
      texts.reserve(expression.patterns.size());
      for (const GlobPattern& pattern : expression.patterns) texts.push_back(pattern.text);
      return texts;
    }
    case SelectorOperator::Exists:
    case SelectorOperator::DoesNotExist: return {};
    default: return expression.values;
  }
}

Json selector_to_json(const LabelSelector& selector) {
  Json out = Json::object();
  // Empty parts are left out, so an empty selector writes as {}.
  if (!selector.match_labels.empty()) {
    Json labels = Json::object();
    for (const auto& [key, value] : selector.match_labels) labels[key] = value;
    out["matchLabels"] = std::move(labels);
  }
  if (!selector.match_expressions.empty()) {
    Json expressions = Json::array();
    for (const SelectorExpression& expression : selector.match_expressions) {
      Json item = Json::object();
      item["key"] = expression.key;
      item["operator"] = std::string(selector_operator_name(expression.op));
      std::vector<std::string> values = expression_values(expression);
      // Exists and DoesNotExist have no values, so their expressions are written without a values
      // member.
      if (!values.empty()) item["values"] = values;
      expressions.push_back(std::move(item));
    }
    out["matchExpressions"] = std::move(expressions);
  }
  return out;
}

LabelSelector selector_from_json(const Json& value) {
  if (!value.is_object()) throw SelectorError("selector must be a table");
  LabelSelector selector;
  // Members come in ascending byte order of their names, so the first bad
  // one in that order is the one reported.
  for (const auto& [name, member] : value.items()) {
    if (name == "matchLabels") {
      read_match_labels(selector, member);
    } else if (name == "matchExpressions") {
      read_match_expressions(selector, member);
    } else {
      throw SelectorError(fmt::format("unknown selector field {}", name));
    }
  }
  return selector;
}

std::vector<std::string> selector_values_from_json(const Json& values) {
  if (!values.is_array()) throw SelectorError("values must be an array");
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (const Json& element : values) {
    if (element.is_string()) {
      texts.push_back(element.get<std::string>());
    } else if (element.is_number_unsigned()) {
      texts.push_back(std::to_string(element.get<std::uint64_t>()));
    } else if (element.is_number_integer()) {
      texts.push_back(std::to_string(element.get<std::int64_t>()));
    } else {
      throw SelectorError("values must be strings");
    }
  }
  return texts;
}

void read_into(ValueReader& reader, LabelSelector& out) {
  // The whole value is read first, and any selector failure is then handed to the reader with its
  // chain, so it is reported at this field.
  Json value = reader.read_any();
  try {
    out = selector_from_json(value);
  } catch (const Error& error) {
    reader.fail(error.chain());
  }
}

}  // namespace qm::core
