#pragma once
// Label selectors: the model, the short text form people type
// ("env=prod,tier in (web,api),!legacy") and the table/JSON form.
#include <map>
#include <optional>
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
  std::vector<std::string> values;    // In, NotIn; Gt and Lt hold one integer text
  std::vector<GlobPattern> patterns;  // Glob, NotGlob
  bool operator==(const SelectorExpression&) const = default;
};

struct LabelSelector {
  std::map<std::string, std::string> match_labels;  // ascending byte order
  std::vector<SelectorExpression> match_expressions;
  bool empty() const { return match_labels.empty() && match_expressions.empty(); }
  bool operator==(const LabelSelector&) const = default;
};

// The message of a selector failure, unchanged.
std::string display_selector_error(const SelectorError& error);

// Text form. All throw SelectorError.
LabelSelector parse_selector(std::string_view text);
// Checks the operator's value rules first, then the key.
SelectorExpression build_selector_expression(std::string key, std::string_view op_name,
                                             std::vector<std::string> values);
// 1 to 128 bytes of a-z 0-9 - . / _, beginning and ending with a-z or 0-9;
// else "invalid label key {}".
void check_selector_label_key(std::string_view key);

// A set term ("tier in (web,api)") split at its separator (" in " or
// " notin "): the key and the rest, both trimmed and pointing into the term.
struct SetTermSplit {
  std::string_view key;
  std::string_view rest;
};
// Nothing when the separator does not occur or the key part holds one of
// the characters ! < = > ~ (.
std::optional<SetTermSplit> split_set_term(std::string_view term, std::string_view separator);
// "(a, b)" gives a and b; throws "expected (values) in {}" or "empty value
// in set".
std::vector<std::string> parse_value_set(std::string_view rest);

// Table and JSON forms.
Json selector_to_json(const LabelSelector& selector);
LabelSelector selector_from_json(const Json& value);
std::vector<std::string> expression_values(const SelectorExpression& expression);
std::vector<std::string> selector_values_from_json(const Json& values);

class ValueReader;
// A selector field of a record (record_reader.h): any value, read by
// selector_from_json, whose message becomes the failure at the field.
void read_into(ValueReader& reader, LabelSelector& out);

}  // namespace qm::core
