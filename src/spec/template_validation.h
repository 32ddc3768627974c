#pragma once
// The rule checks of a Template body: its parameters and their defaults,
// its instances with their forEach and option references, its useTag and
// its alert rules.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostic.h"
#include "core/json.h"
#include "spec/document.h"

namespace qm::spec {

// Nothing when the value suits the parameter's type (and its `values`),
// else the message: "expected a {type}" or "{value} is not one of {values}".
std::optional<std::string> parse_param_value(const Param& param, const core::Json& value);

// Appends the template's findings in check order.
void validate_template(std::string_view file, const TemplateSpec& spec, std::vector<core::Diagnostic>& out);

}  // namespace qm::spec
