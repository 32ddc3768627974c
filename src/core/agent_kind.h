#pragma once
#include <array>
#include <optional>
#include <string_view>

namespace qm::core {

// The agent kinds, in their fixed order.
enum class AgentKind { Telegraf, ElasticAgent, QuillmeshAgent, Vector };

inline constexpr std::array<AgentKind, 4> kAgentKinds = {AgentKind::Telegraf, AgentKind::ElasticAgent,
                                                         AgentKind::QuillmeshAgent, AgentKind::Vector};

// "telegraf", "elastic-agent", "quillmesh-agent", "vector".
constexpr std::string_view agent_kind_name(AgentKind kind) {
  switch (kind) {
    case AgentKind::Telegraf: return "telegraf";
    case AgentKind::ElasticAgent: return "elastic-agent";
    case AgentKind::QuillmeshAgent: return "quillmesh-agent";
    case AgentKind::Vector: return "vector";
  }
  return "";
}

// The kind with exactly this name, or nothing.
constexpr std::optional<AgentKind> agent_kind_from_name(std::string_view name) {
  for (AgentKind kind : kAgentKinds) {
    if (agent_kind_name(kind) == name) return kind;
  }
  return std::nullopt;
}

}  // namespace qm::core
