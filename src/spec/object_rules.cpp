/*
 * Checks the rules that a read spec object must meet. validate_spec_object runs check_common for
 * every kind: name, owner, directory and labels. It then dispatches on the body type: Layer,
 * Bundle, Route, Journey, RolloutPolicy, Settings, Placement and Template each have their own
 * checks, and any other body gets only the common ones. Every check appends to the shared vector
 * through Findings instead of throwing, so one file can report many findings. Wrappers turn the
 * throwing core parsers for durations and label keys into optional or bool results.
 */
#include "spec/object_rules.h"

#include <cmath>

#include <fmt/format.h>

#include "core/error.h"
#include "core/selector.h"
#include "core/text.h"
#include "core/unicode.h"
#include "spec/instance_checks.h"
#include "spec/rule_diagnostics.h"
#include "spec/template_validation.h"
#include "spec/use_checks.h"

namespace qm::spec {
namespace rules {

// A parse failure becomes nullopt, so the caller can add a finding and keep going.
std::optional<core::Duration> try_duration(std::string_view text) {
  try {
    return core::parse_duration(text);
  } catch (const core::Error&) {
    return std::nullopt;
  }
}

// Label-key validity is answered as a bool by catching the selector check's error.
bool is_label_key(std::string_view key) {
  try {
    core::check_selector_label_key(key);
    return true;
  } catch (const core::Error&) {
    return false;
  }
}

// The finding carries both the file and the key path. add_without_path is used for findings that
// no single key path locates.
void Findings::add(std::string_view code, std::string message, std::string_view path) {
  out.push_back(diagnostic_with_path(diagnostic_with_file_message(code, std::move(message), file), path));
}

void Findings::add_without_path(std::string_view code, std::string message) {
  out.push_back(diagnostic_with_file_message(code, std::move(message), file));
}

}  // namespace rules

namespace {

using rules::Findings;
using rules::is_label_key;
using rules::try_duration;

// Non-empty, and every byte must be a word byte. The messages below state this as [A-Za-z0-9_]+.
bool is_secret_word(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!core::is_ascii_word_byte(c)) return false;
  }
  return true;
}

void check_layer(Findings& f, const LayerSpec& layer) {
  // Instance and use checks write straight into f.out.
  check_instances(f.file, layer.agent_kind, layer.instances, f.out);
  validate_uses(f.file, layer, f.out);
  for (const auto& [key, value] : layer.tags) {
    if (key.empty()) f.add("spec.invalid_tag", "empty tag key", "spec.tags");
  }
}

// section.<name>, the name of lower-case ASCII letters, digits and "_".
bool is_plugin_name(std::string_view plugin, std::string_view section) {
  // With section "outputs", "outputs.http" passes: 12 > 8, the prefix matches and index 7 is '.'.
  // "outputs." fails the length test, and "sinks.x" fails the prefix.
  if (plugin.size() <= section.size() + 1 || !plugin.starts_with(section) || plugin[section.size()] != '.') {
    return false;
  }
  for (char c : plugin.substr(section.size() + 1)) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

void check_route(Findings& f, const RouteSpec& route) {
  const core::Json& output = route.output;
  // Telegraf and vector share the same shape and differ only in the plugin prefix. An extra key, a
  // missing plugin or a bad name all give the same single finding.
  if (route.agent_kind == AgentKind::Telegraf || route.agent_kind == AgentKind::Vector) {
    std::string_view section = route.agent_kind == AgentKind::Telegraf ? "outputs" : "sinks";
    bool ok = true;
    for (auto it = output.begin(); it != output.end(); ++it) {
      if (it.key() != "plugin" && it.key() != "options") ok = false;
    }
    auto plugin = output.find("plugin");
    ok = ok && plugin != output.end() && plugin->is_string() &&
         is_plugin_name(plugin->get_ref<const std::string&>(), section);
    if (!ok) {
      f.add("spec.invalid_route",
            fmt::format("a {} route's output is {{ plugin = \"{}.<plugin>\", options = {{ \u2026 }} }}",
                        agent_kind_text(route.agent_kind), section),
            "spec.output");
    }
    return;
  }
  // Every other agent kind takes this branch and needs only a string `type`; other keys are not
  // checked.
  auto type = output.find("type");
  if (type == output.end() || !type->is_string()) {
    f.add("spec.invalid_route", "an elastic-agent route's output needs a type", "spec.output");
  }
}

void check_journey(Findings& f, const Journey& journey) {
  const std::pair<std::string_view, const std::string*> durations[] = {{"interval", &journey.interval},
                                                                       {"timeout", &journey.timeout}};
  for (const auto& [key, text] : durations) {
    // An unparsable timeout is reported here, and the 60s check below then skips it because its
    // parse fails too.
    if (!try_duration(*text)) {
      f.add("spec.invalid_duration", fmt::format("invalid duration {}", core::quoted_form(*text)),
            fmt::format("spec.{}", key));
    }
  }
  // Only whole seconds are compared, so 60 seconds with a non-zero nanos part is still accepted.
  if (auto timeout = try_duration(journey.timeout); timeout && timeout->seconds >= 61) {
    f.add("journey.timeout", "timeout is at most 60s", "spec.timeout");
  }
  // 262144 bytes is 256 × 1024.
  if (journey.script.size() > 262144) {
    f.add("journey.script_size", "script is larger than 256 KiB", "spec.script");
  }
  // Having both targets or neither gives the same finding. Otherwise exactly one of the branches
  // below runs.
  if (journey.browser.has_value() == journey.desktop.has_value()) {
    f.add("journey.target", "a journey has either browser or desktop", "spec");
  } else if (journey.desktop) {
    // An app name made only of white space counts as empty.
    if (core::trim_white_space(journey.desktop->app).empty()) {
      f.add("journey.app", "desktop.app names the app to start", "spec.desktop.app");
    }
  } else {
    const std::string& url = journey.browser->start_url;
    if (!url.starts_with("https://") && !url.starts_with("http://")) {
      f.add("journey.start_url", "startUrl must be an http(s) URL", "spec.browser.startUrl");
    }
  }
  // The name and its secretRef are checked separately, so one entry can give two findings on the
  // same path.
  for (const auto& [name, ref] : journey.secrets) {
    const std::string path = "spec.secrets." + name;
    if (!is_secret_word(name)) {
      f.add("journey.secret_name", fmt::format("secret name {} must match [A-Za-z0-9_]+", core::quoted_form(name)),
            path);
    }
    if (!is_secret_word(ref.secret_ref)) {
      f.add("journey.secret_name", fmt::format("secretRef {} is not a Secret name", core::quoted_form(ref.secret_ref)),
            path);
    }
  }
}

void check_rollout(Findings& f, const RolloutPolicy& policy) {
  if (policy.stages.empty()) f.add("rollout.no_stages", "a RolloutPolicy needs at least one stage", "spec.stages");
  for (const Stage& stage : policy.stages) {
    // The finding has no path, so it does not say which stage the bad bakeTime belongs to.
    if (stage.bake_time && !try_duration(*stage.bake_time)) {
      f.add_without_path("spec.invalid_duration",
                         fmt::format("invalid bakeTime {}", core::quoted_form(*stage.bake_time)));
    }
  }
  const Guardrails& g = policy.guardrails;
  for (const std::optional<double>* ratio : {&g.min_in_sync_ratio, &g.max_health_regression, &g.max_not_reporting}) {
    // NaN is tested explicitly because it fails both comparisons and would otherwise pass. Each
    // bad ratio adds its own finding.
    if (*ratio && (std::isnan(**ratio) || **ratio < 0 || **ratio > 1)) {
      f.add("rollout.guardrail_range", "guardrails are ratios between 0 and 1", "spec.guardrails");
    }
  }
}

void check_placement(Findings& f, const Placement& placement) {
  // Zero keys or two keys both fail here, and each key present is also checked below.
  if (placement.label.size() != 1) f.add("placement.label", "label sets exactly one key", "spec.label");
  for (const auto& [key, value] : placement.label) {
    if (!is_label_key(key) || !is_valid_label_value(value)) {
      f.add("placement.label", fmt::format("invalid label {}", core::quoted_form(key)), "spec.label");
    }
  }
  if (placement.grace && !try_duration(*placement.grace)) {
    f.add("spec.invalid_duration", fmt::format("invalid grace {}", core::quoted_form(*placement.grace)), "spec.grace");
  }
  if (placement.spread && !is_label_key(*placement.spread)) {
    f.add("placement.spread", fmt::format("invalid spread key {}", core::quoted_form(*placement.spread)),
          "spec.spread");
  }
}

void check_common(Findings& f, const SpecObject& object) {
  const Metadata& metadata = object.metadata;
  if (!is_valid_object_name(object.kind, metadata.name)) {
    f.add("spec.invalid_name",
          fmt::format("invalid {} name {}", spec_kind_name(object.kind), core::quoted_form(metadata.name)),
          "metadata.name");
  }
  if (!is_valid_team_slug(metadata.owner)) {
    f.add("spec.invalid_owner", fmt::format("owner {} is not a team slug", core::quoted_form(metadata.owner)),
          "metadata.owner");
  }
  std::string_view directory = kind_directory(object.kind);
  // This is a plain prefix test, so a Layer at "bundles/a.toml" fails, while any path under
  // "layers/" passes.
  if (!f.file.starts_with(directory)) {
    f.add_without_path("spec.wrong_directory",
                       fmt::format("a {} must live under {}", spec_kind_name(object.kind), directory));
  }
  for (const auto& [key, value] : metadata.labels) {
    if (!is_label_key(key) || !is_valid_label_value(value)) {
      f.add("spec.invalid_label", fmt::format("invalid label {}", core::quoted_form(key)), "metadata.labels");
    }
  }
}

}  // namespace

// The trailing slash keeps "layersx/" from matching. A value outside the enum gets "", which every
// path starts with.
std::string_view kind_directory(SpecKind kind) {
  switch (kind) {
    case SpecKind::Layer: return "layers/";
    case SpecKind::Bundle: return "bundles/";
    case SpecKind::Route: return "routes/";
    case SpecKind::Secret: return "secrets/";
    case SpecKind::Journey: return "journeys/";
    case SpecKind::RolloutPolicy: return "policies/rollout/";
    case SpecKind::ApprovalPolicy: return "policies/approval/";
    case SpecKind::Settings: return "settings/";
    case SpecKind::Placement: return "placements/";
    case SpecKind::Template: return "templates/";
  }
  return "";
}

bool is_valid_telemetry_interval(const std::optional<core::Duration>& parsed) {
  // Whole seconds from 15 to 300 only: 15s passes, while 301s, any non-zero nanos and an unparsed
  // value fail.
  return parsed && parsed->nanos == 0 && parsed->seconds >= 15 && parsed->seconds <= 300;
}

std::vector<core::Diagnostic> validate_spec_object(std::string_view file, const SpecObject& object) {
  std::vector<core::Diagnostic> out;
  // Findings holds the file name and a reference to out, so the check functions and the direct
  // calls below fill the same vector.
  Findings f{file, out};
  check_common(f, object);
  std::visit(
      [&](const auto& body) {
        using Body = std::decay_t<decltype(body)>;
        if constexpr (std::is_same_v<Body, LayerSpec>) {
          check_layer(f, body);
        } else if constexpr (std::is_same_v<Body, BundleSpec>) {
          // Bundles get only the instance checks.
          check_instances(file, body.agent_kind, body.instances, out);
        } else if constexpr (std::is_same_v<Body, RouteSpec>) {
          check_route(f, body);
        } else if constexpr (std::is_same_v<Body, Journey>) {
          check_journey(f, body);
        } else if constexpr (std::is_same_v<Body, RolloutPolicy>) {
          check_rollout(f, body);
        } else if constexpr (std::is_same_v<Body, SettingsObject>) {
          rules::check_settings(f, body);
        } else if constexpr (std::is_same_v<Body, Placement>) {
          check_placement(f, body);
        } else if constexpr (std::is_same_v<Body, TemplateSpec>) {
          // Templates are checked by validate_template, which appends straight to out.
          validate_template(file, body, out);
        }
      },
      object.spec);
  return out;
}

}  // namespace qm::spec
