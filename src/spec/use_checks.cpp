/*
 * Validates a layer's uses and use defaults, appending every finding rather than stopping at the
 * first. validate_uses checks the defaults' tags and labels once. It then walks each use: its
 * name, its template name, its tags and alert labels merged over the defaults, and the label keys
 * referenced from its with table. check_tags_and_labels applies the telegraf restriction, the
 * identifier and value rules, the reserved names and the tag/label overlap in that fixed order.
 * That order sets the order of findings for one path.
 */
#include "spec/use_checks.h"

#include <fmt/format.h>

#include "core/error.h"
#include "core/selector.h"
#include "core/text.h"
#include "core/unicode.h"
#include "spec/instance_checks.h"

namespace qm::spec {
namespace {

bool is_valid_use_name(std::string_view name) {
  // Names of 1 to 63 bytes, with both ends passing is_ascii_lower_or_digit; '-' and '_' are
  // allowed only between the ends, so "web-1" passes while "_web" and "web-" fail.
  if (name.empty() || name.size() > 63) return false;
  if (!core::is_ascii_lower_or_digit(name.front()) || !core::is_ascii_lower_or_digit(name.back())) return false;
  for (char c : name) {
    if (!core::is_ascii_lower_or_digit(c) && c != '-' && c != '_') return false;
  }
  return true;
}

TagMap merged(const TagMap& defaults, const TagMap& own) {
  // The defaults are copied, then overwritten by the use's own entries: defaults {env=a, x=1} and
  // own {env=b} give {env=b, x=1}.
  TagMap out = defaults;
  for (const auto& [key, value] : own) out[key] = value;
  return out;
}

bool is_valid_label_key(const std::string& key) {
  // check_selector_label_key reports a bad key by throwing core::Error, which is turned into false
  // here; other exception types propagate.
  try {
    core::check_selector_label_key(key);
    return true;
  } catch (const core::Error&) {
    return false;
  }
}

}  // namespace

bool is_valid_tag_identifier(std::string_view name) {
  // A leading "__" is refused even when the rest is valid, while "_" and "_a" pass.
  if (name.empty() || name.starts_with("__")) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(name.front())) return false;
  // The loop rechecks the first byte too; since that byte passed the letter test, digits can only
  // be accepted from the second byte on.
  for (char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

bool is_reserved_tag_name(std::string_view name) {
  return name == "template_version" || name == "template" || name == "host";
}

TagMap effective_use_tags(const Use& use, const UseDefaults& defaults) { return merged(defaults.tags, use.tags); }

TagMap effective_use_alert_labels(const Use& use, const UseDefaults& defaults) {
  return merged(defaults.alert_labels, use.alert_labels);
}

void check_tags_and_labels(bool telegraf, std::string_view file, const std::string& path, const TagMap& tags,
                           const TagMap& alert_labels, std::vector<core::Diagnostic>& out) {
  // Non-telegraf layers get one finding per path when either map has entries, and the remaining
  // checks still run on those entries.
  if (!telegraf && (!tags.empty() || !alert_labels.empty())) {
    out.push_back(
        rule_finding(file, "template.tags_telegraf", "tags and alertLabels of uses are for telegraf layers", path));
  }
  // There is one finding per bad key or bad value, naming the key. Tags are checked before alert
  // labels, so a key that is bad in both maps is reported twice.
  for (const TagMap* table : {&tags, &alert_labels}) {
    for (const auto& [key, value] : *table) {
      if (!is_valid_tag_identifier(key) || !is_valid_label_value(value)) {
        out.push_back(rule_finding(file, "spec.invalid_tag", "invalid tag or label " + core::quoted_form(key), path));
      }
    }
  }
  for (const TagMap* table : {&tags, &alert_labels}) {
    for (const auto& [key, value] : *table) {
      if (is_reserved_tag_name(key)) {
        out.push_back(
            rule_finding(file, "template.tag", fmt::format("tag {} is reserved", core::quoted_form(key)), path));
      }
    }
  }
  // Only the first key in map order that the two maps share is reported, and then the loop stops.
  for (const auto& [key, value] : tags) {
    if (alert_labels.count(key) != 0) {
      out.push_back(rule_finding(file, "template.tag",
                                 fmt::format("{} is both a tag and an alert label", core::quoted_form(key)), path));
      break;
    }
  }
}

void validate_uses(std::string_view file, const LayerSpec& layer, std::vector<core::Diagnostic>& out) {
  // The defaults are checked here under their own path and again under each use through the merged
  // maps, so a bad default is also reported at every use.
  const bool telegraf = layer.agent_kind == AgentKind::Telegraf;
  check_tags_and_labels(telegraf, file, "spec.useDefaults", layer.use_defaults.tags, layer.use_defaults.alert_labels,
                        out);
  for (const auto& [name, use] : layer.uses) {
    const std::string path = "spec.uses." + name;
    if (!is_valid_use_name(name)) {
      out.push_back(rule_finding(
          file, "template.use_name",
          fmt::format("use name {} must match [a-z0-9][a-z0-9_-]*, at most 63 characters", core::quoted_form(name)),
          path));
    }
    if (!is_valid_object_name(SpecKind::Template, use.template_name)) {
      out.push_back(rule_finding(file, "spec.invalid_name",
                                 "invalid template name " + core::quoted_form(use.template_name), path));
    }
    check_tags_and_labels(telegraf, file, path, effective_use_tags(use, layer.use_defaults),
                          effective_use_alert_labels(use, layer.use_defaults), out);
    for (const auto& [key, value] : use.with) {
      // A with entry is checked only when it is an object whose single member is a string named
      // label; { label = "Zone", x = 1 } and { label = 5 } are skipped.
      if (!value.is_object() || value.size() != 1) continue;
      auto label = value.find("label");
      if (label == value.end() || !label->is_string()) continue;
      const std::string& label_key = label->get_ref<const std::string&>();
      if (!is_valid_label_key(label_key)) {
        out.push_back(rule_finding(file, "spec.invalid_label",
                                   fmt::format("with.{}: invalid label key {}", key, core::quoted_form(label_key)),
                                   path));
      }
    }
  }
}

}  // namespace qm::spec
