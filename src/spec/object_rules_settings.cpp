// The rules of the seven Settings objects.
#include <set>

#include <fmt/format.h>

#include "core/unicode.h"
#include "spec/object_rules.h"
#include "spec/use_checks.h"

namespace qm::spec::rules {
namespace {

using Field = std::pair<std::string_view, const std::optional<std::string>*>;

// Reports spec.invalid_duration, in list order at path spec.<key>, for each field holding text
// that does not parse. A field holding nothing is skipped, so a caller may pass a pointer to an
// empty optional but never a null pointer.
void check_durations(Findings& f, std::initializer_list<Field> fields) {
  for (const auto& [key, text] : fields) {
    if (*text && !try_duration(**text)) {
      f.add("spec.invalid_duration", fmt::format("invalid duration {}", core::quoted_form(**text)),
            fmt::format("spec.{}", key));
    }
  }
}

// Points at the heartbeat's interval, or at a static empty optional when there is no heartbeat.
// Either way check_durations gets a pointer it can dereference, and the pointer outlives the call.
const std::optional<std::string>* heartbeat_interval(const std::optional<Heartbeat>& heartbeat) {
  static const std::optional<std::string> kAbsent;
  return heartbeat ? &heartbeat->interval : &kAbsent;
}

// An absent level or any level from 1 up passes; only 0 is reported.
void check_render_level(Findings& f, const std::optional<std::uint32_t>& level) {
  if (level && *level == 0) f.add("settings.render_level", "renderLevel starts at 1", "spec.renderLevel");
}

void check(Findings& f, const TelegrafSettings& s) {
  check_durations(f, {{"watchInterval", &s.watch_interval}, {"heartbeat.interval", heartbeat_interval(s.heartbeat)}});
  check_render_level(f, s.render_level);
}

void check(Findings& f, const ElasticSettings& s) {
  check_durations(f, {{"pollTimeout", &s.poll_timeout}});
  if (s.upgrade_source_uri && !s.upgrade_source_uri->starts_with("https://")) {
    f.add("settings.upgrade_source",
          fmt::format("upgradeSourceUri {} is not an https:// URL", core::quoted_form(*s.upgrade_source_uri)),
          "spec.upgradeSourceUri");
  }
  check_render_level(f, s.render_level);
}

void check(Findings& f, const VectorSettings& s) {
  // Text that does not parse gives nullopt, which is_valid_telemetry_interval rejects, so "abc"
  // yields this finding only. telemetry.interval is not passed to check_durations below.
  if (s.telemetry && s.telemetry->interval && !is_valid_telemetry_interval(try_duration(*s.telemetry->interval))) {
    f.add("vector.telemetry_interval", "telemetry.interval must be whole seconds from 15s to 5m",
          "spec.telemetry.interval");
  }
  check_durations(f, {{"pollInterval", &s.poll_interval}, {"heartbeat.interval", heartbeat_interval(s.heartbeat)}});
  check_render_level(f, s.render_level);
}

void check(Findings& f, const JourneySettings& s) { check_render_level(f, s.render_level); }

void check(Findings& f, const RetentionSettings& s) {
  check_durations(f, {{"statusEvents", &s.status_events},
                      {"agentLogs", &s.agent_logs},
                      {"secretDeliveries", &s.secret_deliveries},
                      {"artifactsUnreferenced", &s.artifacts_unreferenced},
                      {"silentAgents", &s.silent_agents},
                      {"diagnostics", &s.diagnostics}});
  if (s.silent_agents) {
    // 86400 seconds is one day, so "23h" (82800) is reported and "24h" passes. Text that does not
    // parse was already reported by check_durations and is not reported again here.
    if (auto parsed = try_duration(*s.silent_agents); parsed && parsed->seconds < 86400) {
      f.add("settings.silent_agents",
            fmt::format("silentAgents {} is shorter than 1d", core::quoted_form(*s.silent_agents)),
            "spec.silentAgents");
    }
  }
}

void check(Findings&, const AssistantSettings&) {}

void check(Findings& f, const AlertingSettings& s) {
  // The views point into s.labels, which outlives the set. Only the first repeat is reported, so
  // [team, team, a, a] gives one finding.
  std::set<std::string_view> seen;
  for (const std::string& label : s.labels) {
    if (!seen.insert(label).second) {
      f.add("settings.alerting", "labels must be distinct", "spec.labels");
      break;
    }
  }
  // labels is checked again here, so every entry of all five lists is tested, duplicates included,
  // and each finding has the path spec.
  for (const auto* list :
       {&s.labels, &s.required_tags, &s.required_any_tags, &s.forbidden_tags, &s.forbidden_alert_labels}) {
    for (const std::string& entry : *list) {
      // A label name follows the tag identifier rule.
      if (!is_valid_tag_identifier(entry)) {
        f.add("settings.alerting", fmt::format("{} is not a label name", core::quoted_form(entry)), "spec");
      }
    }
  }
}

}  // namespace

// std::visit calls the check overload for the alternative the variant holds; the AssistantSettings
// overload adds nothing.
void check_settings(Findings& findings, const SettingsObject& settings) {
  std::visit([&](const auto& s) { check(findings, s); }, settings);
}

}  // namespace qm::spec::rules
