#include "spec/alert_rule.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/text.h"
#include "core/unicode.h"
#include "spec/promql/check.h"
#include "spec/promql/parser.h"

namespace qm::spec {
namespace {

constexpr std::string_view kPrefix = "quillmesh_use";
constexpr std::string_view kApplied = "applied";
constexpr std::string_view kParamPlaceholder = "$param.";
constexpr std::string_view kWindowPlaceholder = "$window";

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

// Joins the pieces of a text, leaving out the white space at both ends of
// the whole as it goes: white space before the first other character is
// dropped, white space at the end of a piece waits until something follows.
// Gives up once the kept text is longer than `limit`.
class TrimmedJoin {
 public:
  explicit TrimmedJoin(std::size_t limit) : limit_(limit) {}

  // False once the kept text is longer than the limit.
  bool append(std::string_view piece) {
    std::string_view core = core::trim_white_space(piece);
    if (core.empty()) {
      if (!text_.empty()) pending_.push_back(piece);
      return true;
    }
    std::size_t core_end = static_cast<std::size_t>(core.data() - piece.data()) + core.size();
    if (text_.empty()) {
      text_.append(core);
    } else {
      for (std::string_view waiting : pending_) text_.append(waiting);
      text_.append(piece.substr(0, core_end));
    }
    pending_.clear();
    if (core_end < piece.size()) pending_.push_back(piece.substr(core_end));
    return text_.size() <= limit_;
  }

  std::string take() { return std::move(text_); }

 private:
  std::size_t limit_;
  std::string text_;
  std::vector<std::string_view> pending_;
};

// `expr` with every "$window" replaced by the window, scanning from the
// start (replaced text is not scanned again), and trimmed; nothing when that
// is longer than `limit`. Each piece is a whole UTF-8 text, so the trimming
// never splits a character.
std::optional<std::string> expand_window(std::string_view expr, std::string_view window, std::size_t limit) {
  TrimmedJoin join(limit);
  std::size_t start = 0;
  while (true) {
    std::size_t at = expr.find(kWindowPlaceholder, start);
    if (at == std::string_view::npos) break;
    if (!join.append(expr.substr(start, at - start)) || !join.append(window)) return std::nullopt;
    start = at + kWindowPlaceholder.size();
  }
  if (!join.append(expr.substr(start))) return std::nullopt;
  return join.take();
}

// max by (labels) (max_over_time(quillmesh_use_<field>{selector}[window]))
std::string marker_max(std::string_view labels, std::string_view field, std::string_view selector,
                       std::string_view window) {
  return fmt::format("max by ({}) (max_over_time({}_{}{}[{}]))", labels, kPrefix, field, selector, window);
}

std::size_t marker_max_size(std::string_view labels, std::string_view field, std::string_view selector,
                            std::string_view window) {
  static const std::size_t fixed = marker_max("", "", "", "").size();
  return fixed + labels.size() + field.size() + selector.size() + window.size();
}

// The rule text, or nothing when it is longer than `limit` bytes; a rule
// over the limit is never built.
std::optional<std::string> render_alert_rule_within(std::size_t limit, std::string_view template_name,
                                                    std::string_view template_version,
                                                    const TemplateSpec& template_spec, const Alert& alert,
                                                    const std::vector<std::string>& carried_labels) {
  const std::vector<std::string> group = group_labels_of(template_spec);
  std::vector<std::string> carried;
  for (const std::string& label : carried_labels) {
    if (std::find(group.begin(), group.end(), label) == group.end()) carried.push_back(label);
  }
  std::vector<std::string> all = group;
  all.insert(all.end(), carried.begin(), carried.end());
  const std::string g = core::join(group, ", ");
  const std::string a = core::join(all, ", ");
  const std::string c = core::join(carried, ", ");
  const std::string s = fmt::format("{{template={},template_version={}}}", quote_promql_string(template_name),
                                    quote_promql_string(template_version));
  const std::string& w = alert.window;

  std::string applied;
  if (carried.empty()) {
    applied = marker_max(g, kApplied, s, w);
  } else {
    applied =
        fmt::format("({}\nand on ({}) topk by ({}) (1, max by ({}) (max_over_time(timestamp({}_applied{})[{}:]))))",
                    marker_max(a, kApplied, s, w), a, g, a, kPrefix, s, w);
  }

  if (alert.absent) {
    std::string rule = fmt::format("{}\nunless on ({}) max_over_time({}[{}])", applied, g, *alert.absent, w);
    if (rule.size() > limit) return std::nullopt;
    return rule;
  }

  // The condition is trimmed before its "$param" joins go in: a join starts
  // and ends with other characters than white space, so the result is the
  // same, and the white space a repeated window may add is never kept. Each
  // join makes the text longer, so a condition over the limit already is
  // too long, and the length of the whole rule is known before it is built.
  std::optional<std::string> expanded = expand_window(alert.expr.value_or(""), w, limit);
  if (!expanded) return std::nullopt;
  std::string expr = std::move(*expanded);
  const std::vector<std::string> refs = find_param_refs(expr);
  std::size_t size = fmt::formatted_size("({})\n* on ({}) group_left ({})\n{}", expr, g, c, applied);
  for (const std::string& name : refs) {
    std::size_t join =
        fmt::formatted_size("on ({}) group_left () ", g) + marker_max_size(g, marker_field_name(name), s, w);
    size += join - kParamPlaceholder.size() - name.size();
  }
  if (size > limit) return std::nullopt;
  for (const std::string& name : refs) {
    const std::string join = fmt::format("on ({}) group_left () {}", g, marker_max(g, marker_field_name(name), s, w));
    const std::string placeholder = std::string(kParamPlaceholder) + name;
    std::size_t at = expr.find(placeholder);
    if (at != std::string::npos) expr.replace(at, placeholder.size(), join);
  }
  return fmt::format("({})\n* on ({}) group_left ({})\n{}", expr, g, c, applied);
}

}  // namespace

std::string render_alert_rule(std::string_view template_name, std::string_view template_version,
                              const TemplateSpec& template_spec, const Alert& alert,
                              const std::vector<std::string>& carried) {
  return *render_alert_rule_within(std::string::npos, template_name, template_version, template_spec, alert, carried);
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
  while (end < text.size() && core::is_ascii_word_byte(text[end])) ++end;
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

std::optional<std::string> check_promql(std::string_view text) { return promql::check_promql(text); }

std::optional<std::string> check_alert_rule(std::string_view template_name, std::string_view template_version,
                                            const TemplateSpec& template_spec, const Alert& alert,
                                            const std::vector<std::string>& carried) {
  std::optional<std::string> rule = render_alert_rule_within(promql::kMaxExpressionBytes, template_name,
                                                             template_version, template_spec, alert, carried);
  if (!rule) return promql::too_long_message();
  return check_promql(*rule);
}

}  // namespace qm::spec
