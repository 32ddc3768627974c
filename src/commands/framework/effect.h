#pragma once
// What running a command may touch, from reading local files to writing on
// the server. Every runnable command of the grammar carries one; the
// registry lists it and keeps the remote writes from assistants.
#include <cstdint>
#include <string_view>

namespace qm::commands {

// The order is fixed.
enum class Effect : std::uint8_t { LocalRead, LocalStage, RemoteRead, RemoteStage, RemoteRun, RemoteWrite };

// "local-read", "local-stage", "remote-read", "remote-stage", "remote-run", "remote-write".
constexpr std::string_view effect_name(Effect effect) {
  switch (effect) {
    case Effect::LocalRead: return "local-read";
    case Effect::LocalStage: return "local-stage";
    case Effect::RemoteRead: return "remote-read";
    case Effect::RemoteStage: return "remote-stage";
    case Effect::RemoteRun: return "remote-run";
    case Effect::RemoteWrite: return "remote-write";
  }
  return "";
}

}  // namespace qm::commands
