#include "spec/alert_rule.h"

#include <fmt/format.h>

#include "core/unicode.h"
#include "spec/promql/check.h"

namespace qm::spec {
namespace {

constexpr std::string_view kPrefix = "quillmesh_use";
constexpr std::string_view kApplied = "applied";
constexpr std::string_view kParamPlaceholder = "$param.";
constexpr std::string_view kWindowPlaceholder = "$window";

bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string join_labels(const std::vector<std::string>& labels) {
  return fmt::format("{}", fmt::join(labels, ", "));
}

// "host", the use tag, then the tag of the first instance (in key order)
// whose forEach carries one.
std::vector<std::string> group_labels_of(const TemplateSpec& spec) {
  std::vector<std::string> labels{"host"};
  if (spec.use_tag) labels.push_back(*spec.use_tag);
  for (const auto& [key, instance] : spec.instances) {
    if (instance.for_each && instance.for_each->tag) {
      labels.push_back(*instance.for_each->tag);
      break;
    }
  }
  return labels;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(from, start);
    if (at == std::string_view::npos) break;
    out.append(text.substr(start, at - start));
    out.append(to);
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

// max by (labels) (max_over_time(quillmesh_use_<field>{selector}[window]))
std::string marker_max(std::string_view labels, std::string_view field, std::string_view selector,
                       std::string_view window) {
  return fmt::format("max by ({}) (max_over_time({}_{}{}[{}]))", labels, kPrefix, field, selector,
                     window);
}

}  // namespace

std::string render_alert_rule(std::string_view template_name, std::string_view template_version,
                              const TemplateSpec& template_spec, const Alert& alert,
                              const std::vector<std::string>& carried_labels) {
  const std::vector<std::string> group = group_labels_of(template_spec);
  std::vector<std::string> carried;
  for (const std::string& label : carried_labels) {
    if (std::find(group.begin(), group.end(), label) == group.end()) carried.push_back(label);
  }
  std::vector<std::string> all = group;
  all.insert(all.end(), carried.begin(), carried.end());
  const std::string g = join_labels(group);
  const std::string a = join_labels(all);
  const std::string c = join_labels(carried);
  const std::string s = fmt::format("{{template={},template_version={}}}",
                                    quote_promql_string(template_name),
                                    quote_promql_string(template_version));
  const std::string& w = alert.window;

  std::string applied;
  if (carried.empty()) {
    applied = marker_max(g, kApplied, s, w);
  } else {
    applied = fmt::format(
        "({}\nand on ({}) topk by ({}) (1, max by ({}) (max_over_time(timestamp({}_applied{})[{}:]))))",
        marker_max(a, kApplied, s, w), a, g, a, kPrefix, s, w);
  }

  if (alert.absent) {
    return fmt::format("{}\nunless on ({}) max_over_time({}[{}])", applied, g, *alert.absent, w);
  }

  std::string expr = replace_all(alert.expr.value_or(""), kWindowPlaceholder, w);
  for (const std::string& name : find_param_refs(expr)) {
    const std::string join = fmt::format("on ({}) group_left () {}", g,
                                         marker_max(g, marker_field_name(name), s, w));
    const std::string placeholder = std::string(kParamPlaceholder) + name;
    std::size_t at = expr.find(placeholder);
    if (at != std::string::npos) expr.replace(at, placeholder.size(), join);
  }
  return fmt::format("({})\n* on ({}) group_left ({})\n{}", core::trim_white_space(expr), g, c,
                     applied);
}

std::vector<std::string> find_param_refs(std::string_view text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(kParamPlaceholder, start);
    if (at == std::string_view::npos) return names;
    start = at + kParamPlaceholder.size();
    names.push_back(take_identifier(text.substr(start)));
  }
}

std::string take_identifier(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && is_identifier_char(text[end])) ++end;
  return std::string(text.substr(0, end));
}

std::string quote_promql_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string marker_field_name(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') {
      if (i > 0) out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> check_promql(std::string_view text) {
  return promql::check_promql(text);
}

}  // namespace qm::spec
