#pragma once
// Alert rules of templates: the PromQL rule text that one alert of one
// template version becomes, the placeholders it replaces, and the PromQL
// syntax check of that text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spec/document.h"

namespace qm::spec {

// The full rule: the condition with "$window" replaced by the window and
// every "$param.<name>" joined with the name's marker series, multiplied by
// the applied marker of the template version, grouped by host, the use tag
// and the first forEach tag. `carried` are labels taken over from the
// applied marker into the result. Never fails.
std::string render_alert_rule(std::string_view template_name, std::string_view template_version,
                              const TemplateSpec& template_spec, const Alert& alert,
                              const std::vector<std::string>& carried);

// The names after each "$param." in the text, in order, one per occurrence
// (possibly empty).
std::vector<std::string> find_param_refs(std::string_view text);

// The longest beginning made of ASCII letters, digits and "_".
std::string take_identifier(std::string_view text);

// The text as a PromQL double-quoted string: backslashes doubled, then a
// backslash before every double quote.
std::string quote_promql_string(std::string_view text);

// The series suffix of an alert parameter: "_" and the lower-case letter
// for every ASCII upper-case letter but a first one (maxCpu -> max_cpu).
std::string marker_field_name(std::string_view name);

// Nothing when the text parses as one PromQL expression, else the parser's
// message.
std::optional<std::string> check_promql(std::string_view text);

// check_promql of the rendered rule; a rule longer than the parser reads
// gets the parser's message for such texts without being built.
std::optional<std::string> check_alert_rule(std::string_view template_name, std::string_view template_version,
                                            const TemplateSpec& template_spec, const Alert& alert,
                                            const std::vector<std::string>& carried);

}  // namespace qm::spec
