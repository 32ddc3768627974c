#pragma once
// Label selectors: the model, the short text form people type
// ("env=prod,tier in (web,api),!legacy") and the table/JSON form.
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.h"
#include "core/glob.h"
#include "core/json.h"

namespace qm::core {

// The one failure of every selector routine; its message is shown unchanged.
class SelectorError : public Error {
 public:
  using Error::Error;
};

enum class SelectorOperator { In, NotIn, Exists, DoesNotExist, Glob, NotGlob, Gt, Lt };

// "In", "NotIn", "Exists", "DoesNotExist", "Glob", "NotGlob", "Gt", "Lt".
std::string_view selector_operator_name(SelectorOperator op);

struct SelectorExpression {
  std::string key;
  SelectorOperator op = SelectorOperator::Exists;
  std::vector<std::string> values;     // In, NotIn; Gt and Lt hold one integer text
  std::vector<GlobPattern> patterns;   // Glob, NotGlob
  bool operator==(const SelectorExpression&) const = default;
};

struct LabelSelector {
  std::map<std::string, std::string> match_labels;  // ascending byte order
  std::vector<SelectorExpression> match_expressions;
  bool empty() const { return match_labels.empty() && match_expressions.empty(); }
  bool operator==(const LabelSelector&) const = default;
};

// Text form. All throw SelectorError.
LabelSelector parse_selector(std::string_view text);
SelectorExpression build_selector_expression(std::string key, std::string_view op_name,
                                             std::vector<std::string> values);
void check_selector_label_key(std::string_view key);

// Table and JSON forms.
Json selector_to_json(const LabelSelector& selector);
LabelSelector selector_from_json(const Json& value);
std::vector<std::string> expression_values(const SelectorExpression& expression);
std::vector<std::string> selector_values_from_json(const Json& values);

}  // namespace qm::core
