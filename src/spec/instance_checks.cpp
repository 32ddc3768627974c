/*
 * Checks instance keys against a grammar chosen by agent kind and turns broken rules in a map of
 * instances into diagnostics. A key is split on every dot, and its first part must name one of the
 * kind's sections. The rest is checked by one of three rules: settings keys, elastic-agent inputs,
 * or section.plugin with an optional name. check_instances walks the map in key order and may
 * append several findings for one key.
 */
#include "spec/instance_checks.h"

#include <fmt/format.h>

#include "core/unicode.h"

namespace qm::spec {
namespace {

std::vector<std::string_view> sections_of(AgentKind kind) {
  switch (kind) {
    case AgentKind::Telegraf: return {"inputs", "outputs", "processors", "aggregators", "secretstores", "settings"};
    case AgentKind::ElasticAgent: return {"inputs", "settings"};
    case AgentKind::Vector: return {"sources", "transforms", "sinks", "enrichment_tables", "settings"};
    // No sections, so every key of this kind fails the first check, with an empty list in the
    // message.
    case AgentKind::QuillmeshAgent: return {};
  }
  return {};
}

// Splits on every dot and keeps empty parts, so the result is never empty: "" gives [""] and
// "inputs..cpu" gives ["inputs", "", "cpu"]; is_word later rejects the empty parts.
std::vector<std::string_view> split_dots(std::string_view key) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = key.find('.', start);
    parts.push_back(key.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// Non-empty, of lower-case ASCII letters, digits, "_" and the given extras.
bool is_word(std::string_view part, bool hyphen) {
  if (part.empty()) return false;
  for (char c : part) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || (hyphen && c == '-');
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> parse_instance_key(AgentKind kind, std::string_view key) {
  const std::vector<std::string_view> parts = split_dots(key);
  const std::vector<std::string_view> sections = sections_of(kind);
  const std::string quoted = core::quoted_form(key);
  if (std::find(sections.begin(), sections.end(), parts[0]) == sections.end()) {
    return fmt::format("instance key {}: section must be one of {}", quoted, fmt::join(sections, ", "));
  }
  if (parts[0] == "settings") {
    std::string_view word = kind == AgentKind::Vector ? "global" : "agent";
    bool ok = parts.size() >= 2 && parts[1] == word;
    // Parts after the settings word are optional and take no hyphen, so settings.agent.a.b passes
    // while settings.agent. fails on its empty last part.
    for (std::size_t i = 2; ok && i < parts.size(); ++i) ok = is_word(parts[i], false);
    if (ok) return std::nullopt;
    return fmt::format("instance key {}: settings keys are settings.{}[.<part>]", quoted, word);
  }
  if (kind == AgentKind::ElasticAgent) {
    // Exactly one id after the section, hyphens allowed, as in inputs.system-metrics.
    if (parts.size() == 2 && is_word(parts[1], true)) return std::nullopt;
    return fmt::format("instance key {}: elastic-agent inputs are inputs.<id>", quoted);
  }
  // The plugin takes no hyphen but the optional name may, so inputs.cpu.per-core passes and
  // inputs.cpu-2 fails.
  bool ok = (parts.size() == 2 || parts.size() == 3) && is_word(parts[1], false) &&
            (parts.size() == 2 || is_word(parts[2], true));
  if (ok) return std::nullopt;
  return fmt::format("instance key {} must be <section>.<plugin>[.<name>]", quoted);
}

void check_instances(std::string_view file, AgentKind kind, const Instances& instances,
                     std::vector<core::Diagnostic>& out) {
  for (const auto& [key, instance] : instances) {
    const std::string path = "spec.instances." + core::quoted_form(key);
    if (auto message = parse_instance_key(kind, key)) {
      out.push_back(rule_finding(file, "spec.instance_key", std::move(*message), path));
    }
    // The prefix includes the dot, so a raw instance keyed plain "settings" gets only the key
    // finding.
    if (instance.raw && key.starts_with("settings.")) {
      out.push_back(rule_finding(file, "spec.raw_settings", "settings instances cannot be raw", path));
    }
    // Only present elastic-agent inputs have options.type checked; an absent instance or a missing
    // type adds nothing.
    if (kind == AgentKind::ElasticAgent && key.starts_with("inputs.") && instance.ensure == Ensure::Present) {
      auto type = instance.options.find("type");
      if (type != instance.options.end() && !type->is_string()) {
        out.push_back(rule_finding(file, "elastic.input_type", "options.type must be a string", path));
      }
    }
  }
}

}  // namespace qm::spec
