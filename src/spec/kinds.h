#pragma once
// What a spec document is (its kind), which agent it configures, and the
// name rules for object names, owners and label values.
#include <array>
#include <string>
#include <string_view>

#include "core/agent_kind.h"

namespace qm::spec {

enum class SpecKind {
  Layer,
  Bundle,
  Route,
  Secret,
  Journey,
  RolloutPolicy,
  ApprovalPolicy,
  Settings,
  Placement,
  Template,
};

inline constexpr std::array<SpecKind, 10> kSpecKinds = {
    SpecKind::Layer,         SpecKind::Bundle,         SpecKind::Route,    SpecKind::Secret,    SpecKind::Journey,
    SpecKind::RolloutPolicy, SpecKind::ApprovalPolicy, SpecKind::Settings, SpecKind::Placement, SpecKind::Template};

// The agent kinds are the program's own; the spec library uses them as they are.
using AgentKind = core::AgentKind;

// The kind's name ("Layer", "RolloutPolicy", …).
std::string_view spec_kind_name(SpecKind kind);
void write_spec_kind_name(std::string& out, SpecKind kind);
// Exact match of one of the ten names; throws core::Error
// "unknown SpecKind {quoted}" otherwise.
SpecKind parse_spec_kind(std::string_view text);

// "telegraf", "elastic-agent", "quillmesh-agent", "vector".
std::string_view agent_kind_text(AgentKind kind);
void write_agent_kind_name(std::string& out, AgentKind kind);
// Exact match of one of the four names; throws core::Error
// "unknown AgentKind {quoted}" otherwise.
AgentKind parse_agent_kind(std::string_view text);

// The metadata name rule: secrets take ASCII letters, digits and "_";
// every other kind 1 to 253 bytes of lower-case letters, digits, "-" and
// ".", beginning and ending with a letter or digit.
bool is_valid_object_name(SpecKind kind, std::string_view name);
// The owner rule: 1 to 63 bytes of lower-case letters, digits and "-",
// beginning with a letter or digit.
bool is_valid_team_slug(std::string_view slug);
// Label and tag values: at most 256 characters, none of them a control
// character (below 32, or 127 to 159).
bool is_valid_label_value(std::string_view value);

}  // namespace qm::spec
