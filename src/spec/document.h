#pragma once
// A spec document as a typed object: its kind, its metadata and the body of
// its kind, built from the document's JSON value form.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.h"
#include "core/selector.h"
#include "core/semver.h"
#include "spec/instances.h"
#include "spec/kinds.h"
#include "spec/metadata.h"
#include "spec/policy_records.h"
#include "spec/secret_journey_records.h"
#include "spec/settings_records.h"
#include "spec/template_records.h"

namespace qm::spec {

// A layer's `agentVersions`: the text as written and the requirement read
// from it.
struct AgentVersions {
  std::string text;
  core::VersionReq requirement;

  bool operator==(const AgentVersions&) const = default;
};

struct LayerSpec {
  std::int64_t precedence = 0;
  AgentKind agent_kind = AgentKind::Telegraf;
  std::optional<AgentVersions> agent_versions;
  core::LabelSelector selector;
  std::map<std::string, std::string> tags;
  std::map<std::string, std::string> tags_from_labels;
  std::optional<std::string> upgrade_to;
  UseDefaults use_defaults;
  std::map<std::string, Use> uses;
  std::vector<std::string> bundles;
  std::vector<std::string> routes;
  Instances instances;

  bool operator==(const LayerSpec&) const = default;
};

struct BundleSpec {
  AgentKind agent_kind = AgentKind::Telegraf;
  Instances instances;

  bool operator==(const BundleSpec&) const = default;
};

struct RouteSpec {
  AgentKind agent_kind = AgentKind::Telegraf;
  std::vector<std::string> usable_by;  // `usableBy.teams`
  core::Json output = core::Json::object();

  bool operator==(const RouteSpec&) const = default;
};

struct TemplateSpec {
  AgentKind agent_kind = AgentKind::Telegraf;
  std::optional<std::string> use_tag;
  std::map<std::string, Param> params;
  std::map<std::string, Alert> alerts;
  std::vector<std::string> usable_by;
  TemplateInstances instances;

  bool operator==(const TemplateSpec&) const = default;
};

// The settings record chosen by the metadata's name, in the order of
// kSettingsNames.
using SettingsObject = std::variant<TelegrafSettings, ElasticSettings, VectorSettings, JourneySettings,
                                    RetentionSettings, AssistantSettings, AlertingSettings>;

inline constexpr std::array<std::string_view, 7> kSettingsNames = {"telegraf",  "elastic-agent", "vector",  "journeys",
                                                                   "retention", "assistant",     "alerting"};

// One alternative per kind, in the order of SpecKind.
using SpecBody = std::variant<LayerSpec, BundleSpec, RouteSpec, Secret, Journey, RolloutPolicy, ApprovalPolicy,
                              SettingsObject, Placement, TemplateSpec>;

struct SpecObject {
  SpecKind kind = SpecKind::Layer;
  Metadata metadata;
  SpecBody spec;

  bool operator==(const SpecObject&) const = default;
};

// Reads a whole document; throws core::Error with the first failure.
SpecObject parse_spec_document(const core::Json& document);
// Reads the body of a kind (without the "spec: " prefix of its messages).
SpecBody build_kind_spec(SpecKind kind, std::string_view name, const core::Json& spec);

// The members of a table whose keys all are in `allowed`; throws
// "expected a table" or "unknown field {quoted}".
const core::Json& check_unknown_keys(const core::Json& value, std::initializer_list<std::string_view> allowed);
AgentKind parse_agent_kind_key(const core::Json& spec);
AgentVersions parse_agent_versions(std::string_view text);
std::vector<std::string> read_usable_by(const core::Json& spec);
std::vector<std::string> read_string_list(const core::Json& spec, std::string_view key);

// Reads the value as T with its key path; throws core::Error with
// "{path}: {message}", or the message alone at the top of the value.
template <class T>
T parse_typed_value(const core::Json& value) {
  try {
    return read_typed<T>(value);
  } catch (const ReadError& e) {
    throw core::Error(e.message());
  }
}

}  // namespace qm::spec
