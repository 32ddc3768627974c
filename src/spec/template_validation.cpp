/*
 * Checks a TemplateSpec's rules and appends one Diagnostic per finding to the caller's vector.
 * validate_template builds a one-shot TemplateChecker whose run walks parameters, then instances,
 * then the forEach tally, useTag and alerts in a fixed order, so tests can compare findings as an
 * ordered list. The checker keeps state across steps: markers_ gathers the marker field names of
 * alert parameters, and tagged_for_each_ gathers the distinct parameter-and-tag pairs of
 * instances, judged once after every instance is seen. parse_param_value checks one value against
 * a Param's type and its `values` list; here it is applied to defaults.
 */
#include "spec/template_validation.h"

#include <set>
#include <utility>

#include <fmt/format.h>

#include "core/duration.h"
#include "core/error.h"
#include "core/text.h"
#include "core/unicode.h"
#include "spec/alert_rule.h"
#include "spec/instance_checks.h"
#include "spec/references.h"
#include "spec/use_checks.h"

namespace qm::spec {
namespace {

using core::Diagnostic;
using core::Json;

// 1 to `max` bytes, a first character that `first` accepts, then ASCII
// letters, digits and "_".
template <class First>
bool is_name(std::string_view name, std::size_t max, First first) {
  // Length is counted in bytes and `max` is inclusive: with max 63, a 63-byte name passes and a
  // 64-byte one fails. The loop also checks the first byte, so `first` only narrows what the
  // word-byte test already allows.
  if (name.empty() || name.size() > max || !first(name.front())) return false;
  for (char c : name) {
    if (!core::is_ascii_word_byte(c)) return false;
  }
  return true;
}

// Turns a core::Error thrown by parse_duration into false. Any other exception passes through to
// the caller.
bool parses_as_duration(std::string_view text) {
  try {
    (void)core::parse_duration(text);
    return true;
  } catch (const core::Error&) {
    return false;
  }
}

// An empty `values` list allows any text. Otherwise the match is exact and case-sensitive, so
// "fast" against slow and medium gives `"fast" is not one of slow, medium`.
std::optional<std::string> check_listed(const Param& param, const std::string& text) {
  if (param.values.empty()) return std::nullopt;
  for (const std::string& entry : param.values) {
    if (entry == text) return std::nullopt;
  }
  return fmt::format("{} is not one of {}", core::quoted_form(text), fmt::join(param.values, ", "));
}

// Holds references to the spec and the output vector, which must outlive run.
class TemplateChecker {
 public:
  // The agent kind is compared once here, and every telegraf-only rule reads this flag.
  TemplateChecker(std::string_view file, const TemplateSpec& spec, std::vector<Diagnostic>& out)
      : file_(file), spec_(spec), out_(out), telegraf_(spec.agent_kind == AgentKind::Telegraf) {}

  void run() {
    for (const auto& [name, param] : spec_.params) check_param(name, param);
    // An empty instance map gives this single finding, and the instance loop below then has
    // nothing to check.
    if (spec_.instances.empty()) {
      add("template.no_instances", "a template needs at least one instance", "spec.instances");
    }
    for (const auto& [key, instance] : spec_.instances) check_instance(key, instance);
    // Pairs are kept in a set, so repeats of one parameter-and-tag pair count once. Two or more
    // distinct pairs give a single finding, placed after every instance finding.
    if (tagged_for_each_.size() >= 2) {
      add("template.for_each", "every tagged forEach of a template names the same parameter and tag", "spec.instances");
    }
    check_use_tag();
    check_alerts();
  }

 private:
  // Every finding carries this checker's file; `path` locates it inside the spec.
  void add(std::string_view code, std::string message, std::string path) {
    out_.push_back(rule_finding(file_, code, std::move(message), std::move(path)));
  }

  void check_param(const std::string& name, const Param& param) {
    const std::string path = "spec.params." + name;
    // The limit is 63 bytes and the first byte must be an ASCII letter, so "1x" fails while "X"
    // and "x_1" pass.
    if (!is_name(name, 63, core::is_ascii_alpha)) {
      add("template.param_name",
          fmt::format("parameter name {} must match [A-Za-z][A-Za-z0-9_]*", core::quoted_form(name)), path);
    }
    // A default is checked against the type even when the parameter is required, so both findings
    // can appear for one parameter.
    if (param.default_value) {
      if (auto message = parse_param_value(param, *param.default_value)) {
        add("template.param_default", fmt::format("default of {}: {}", name, *message), path);
      }
      if (param.required) {
        add("template.param_default", fmt::format("parameter {} is required and has a default", name), path);
      }
    }
    // Any non-string type that lists `values` gets this finding.
    if (!param.values.empty() && param.type != ParamType::String) {
      add("template.param_values", fmt::format("values are for string parameters ({})", name), path);
    }
    // The remaining checks apply only to alert parameters.
    if (!param.alert) return;
    if (param.type != ParamType::Integer && param.type != ParamType::Number) {
      add("template.alert_param", fmt::format("alert parameter {} must be an integer or number", name), path);
    }
    if (!telegraf_) add("template.alerts_telegraf", "alert parameters are for telegraf templates", path);
    // The set starts with "applied". insert fails when the marker name is already present, so only
    // the later of two colliding parameters, in the order params iterate, is reported.
    if (!markers_.insert(marker_field_name(name)).second) {
      add("template.alert_param", fmt::format("alert parameter {} repeats or reserves a marker field", name), path);
    }
  }

  void check_instance(const std::string& key, const TemplateInstance& instance) {
    const std::string path = "spec.instances." + core::quoted_form(key);
    // An instance key that does not parse stops all further checks of that instance.
    if (auto message = parse_instance_key(spec_.agent_kind, key)) {
      add("spec.instance_key", std::move(*message), path);
      return;
    }
    // Splits on every dot and keeps empty segments; "inputs.cpu.marker_2" gives inputs, cpu and
    // marker_2. On the last segment, npos as the length takes the rest of the key, so `parts`
    // always has at least one entry.
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
      std::size_t dot = key.find('.', start);
      parts.push_back(std::string_view(key).substr(start, dot == std::string::npos ? dot : dot - start));
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    if (parts[0] == "settings") add("template.settings", "templates hold no settings instances", path);
    // Vector templates need exactly three parts, because the third part becomes part of the
    // component id.
    if (spec_.agent_kind == AgentKind::Vector && parts.size() != 3) {
      add("template.vector_name",
          fmt::format("{}: vector template instances are named (<section>.<type>.<name>), the name "
                      "joins the component id",
                      key),
          path);
    }
    // Applies only to three-part keys, so "inputs.marker" passes. "marker_2" also passes because
    // it does not start with "marker-".
    if (parts.size() == 3 && (parts[2] == "marker" || parts[2].starts_with("marker-"))) {
      add("template.reserved_name", fmt::format("{}: instance names marker and marker-\u2026 are reserved", key), path);
    }
    if (instance.for_each) check_for_each(key, *instance.for_each, path);
    if (!instance.instance.options.empty()) {
      std::vector<std::string> messages;
      // check_references appends messages to the local vector, and each message becomes a
      // template.reference finding for this instance.
      ReferenceContext context{spec_, messages, key, instance, telegraf_};
      check_references(instance.instance.options, context);
      for (std::string& message : messages) add("template.reference", std::move(message), path);
    }
  }

  void check_for_each(const std::string& key, const ForEach& for_each, const std::string& path) {
    // An unknown parameter and a non-list parameter rule each other out. The tag checks below
    // still run in either case.
    auto param = spec_.params.find(for_each.param);
    if (param == spec_.params.end()) {
      add("template.unknown_param",
          fmt::format("{}: forEach names no parameter {}", key, core::quoted_form(for_each.param)), path);
    } else if (param->second.type != ParamType::List) {
      add("template.for_each", fmt::format("{}: forEach parameter {} is not a list", key, for_each.param), path);
    }
    if (!for_each.tag) return;
    const std::string& tag = *for_each.tag;
    if (!telegraf_) add("template.tags_telegraf", "forEach tags are for telegraf templates", path);
    // A tag equal to the template's useTag is refused together with invalid identifiers and
    // reserved names.
    if (!is_valid_tag_identifier(tag) || is_reserved_tag_name(tag) || spec_.use_tag == tag) {
      add("template.tag", fmt::format("{}: invalid or reserved forEach tag {}", key, core::quoted_form(tag)), path);
    }
    // The pair is recorded even when the checks above found fault, so tags outside telegraf still
    // count toward the tally in run.
    tagged_for_each_.emplace(for_each.param, tag);
  }

  void check_use_tag() {
    // Without a useTag there is nothing to check here. check_alerts reports it separately if
    // alerts exist.
    if (!spec_.use_tag) return;
    if (!telegraf_) add("template.tags_telegraf", "useTag is for telegraf templates", "spec.useTag");
    const std::string& tag = *spec_.use_tag;
    if (!is_valid_tag_identifier(tag) || is_reserved_tag_name(tag)) {
      add("template.tag", fmt::format("invalid or reserved useTag {}", core::quoted_form(tag)), "spec.useTag");
    }
  }

  void check_alerts() {
    if (spec_.alerts.empty()) return;
    // Outside telegraf, this one finding replaces all per-alert checks.
    if (!telegraf_) {
      add("template.alerts_telegraf", "alerts are for telegraf templates", "spec.alerts");
      return;
    }
    // Without useTag, no alert is checked any further.
    if (!spec_.use_tag) {
      add("template.use_tag", "a template with alerts sets useTag: its alerts tell the uses apart by it",
          "spec.useTag");
      return;
    }
    for (const auto& [name, alert] : spec_.alerts) check_alert(name, alert);
  }

  void check_alert(const std::string& name, const Alert& alert) {
    const std::string path = "spec.alerts." + name;
    // Alert names allow up to 128 bytes and must start with an ASCII capital letter.
    auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    if (!is_name(name, 128, upper)) {
      add("template.alert_name", fmt::format("alert name {} must match [A-Z][A-Za-z0-9_]*", core::quoted_form(name)),
          path);
    }
    // Exactly one of `expr` and `absent` must be set. Having both or neither ends this alert's
    // checks, after any name finding.
    if (alert.expr.has_value() == alert.absent.has_value()) {
      add("template.alert", fmt::format("alert {} has either expr or absent", name), path);
      return;
    }
    // Window is checked before for, and each finding's path names the field, for example
    // "spec.alerts.High.window".
    const std::pair<std::string_view, const std::string*> durations[] = {{"window", &alert.window},
                                                                         {"for", &alert.for_duration}};
    for (const auto& [key, text] : durations) {
      if (!parses_as_duration(*text)) {
        add("spec.invalid_duration", fmt::format("alert {}: invalid {} {}", name, key, core::quoted_form(*text)),
            fmt::format("{}.{}", path, key));
      }
    }
    // Only label keys are checked; any value is accepted.
    for (const auto& [key, value] : alert.labels) {
      if (!is_valid_tag_identifier(key)) {
        add("template.alert_label", fmt::format("alert {}: invalid label {}", name, core::quoted_form(key)), path);
      }
    }
    // Only `expr` is searched for $param references. Each reference must name a declared parameter
    // that has `alert` set.
    if (alert.expr) {
      for (const std::string& ref : find_param_refs(*alert.expr)) {
        auto param = spec_.params.find(ref);
        if (param == spec_.params.end() || !param->second.alert) {
          add("template.alert_param", fmt::format("alert {}: $param.{} is no alert parameter", name, ref), path);
        }
      }
    }
    // This runs even after the checks above have found fault, so a bad window can show up both as
    // an invalid duration and as a PromQL parse error.
    if (auto message = check_alert_rule("t", "v", spec_, alert, {})) {
      add("template.promql", fmt::format("alert {}: {}", name, *message), path);
    }
  }

  std::string_view file_;
  const TemplateSpec& spec_;
  std::vector<Diagnostic>& out_;
  bool telegraf_;
  std::set<std::string> markers_{"applied"};
  std::set<std::pair<std::string, std::string>> tagged_for_each_;
};

}  // namespace

// String and Duration return the listed-value check directly. Duration text must parse before the
// list is consulted, so "x" gives "expected a duration" even when `values` is set. Every other
// type only sets `accepted`.
std::optional<std::string> parse_param_value(const Param& param, const Json& value) {
  bool accepted = false;
  switch (param.type) {
    case ParamType::String:
      if (value.is_string()) return check_listed(param, value.get<std::string>());
      break;
    case ParamType::Duration:
      if (value.is_string() && parses_as_duration(value.get_ref<const std::string&>())) {
        return check_listed(param, value.get<std::string>());
      }
      break;
    // Only JSON integers count, so 1.0 is refused, while Number accepts both forms.
    case ParamType::Integer: accepted = value.is_number_integer(); break;
    case ParamType::Number: accepted = value.is_number(); break;
    case ParamType::Boolean: accepted = value.is_boolean(); break;
    case ParamType::List: accepted = value.is_array(); break;
    // An object that has a `secretRef` key is refused as a table.
    case ParamType::Table: accepted = value.is_object() && !value.contains("secretRef"); break;
    // A secret is an object whose `secretRef` is a string; other keys may sit beside it.
    case ParamType::Secret: {
      auto ref = value.is_object() ? value.find("secretRef") : value.end();
      accepted = value.is_object() && ref != value.end() && ref->is_string();
      break;
    }
  }
  if (accepted) return std::nullopt;
  // The article is always "a", giving "expected a integer".
  return fmt::format("expected a {}", param_type_name(param.type));
}

void validate_template(std::string_view file, const TemplateSpec& spec, std::vector<Diagnostic>& out) {
  TemplateChecker(file, spec, out).run();
}

}  // namespace qm::spec
