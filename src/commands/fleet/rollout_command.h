#pragma once
// `quillctl rollout`: follow and steer the staged rollouts in which the
// server delivers a revision to the agents of one kind.
//
//   list [--state S]       GET  /api/v1/rollouts[?state=S] (every page)
//   show RO                GET  /api/v1/rollouts/{RO}
//   start KIND [--to N] [--policy P]
//                          GET  /api/v1/spec/revisions/latest (without --to), then
//                          POST /api/v1/rollouts {"agent_kind":…,"policy":…,"to_revision":…}
//   pause|resume|advance|abort|approve|start-stage RO [--reason R]
//                          POST /api/v1/rollouts/{RO}/{subcommand} {"reason":…}
//   wait RO                GET  /api/v1/rollouts/{RO} every poll interval until it is
//                          "completed" (status 0), "halted" or "aborted" (status 3)
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/framework/command_record.h"
#include "core/agent_kind.h"
#include "core/json.h"

namespace qm::commands {

// The arguments of the six steering subcommands (pause, resume, advance,
// abort, approve, start-stage). RO is the rollout as typed; the server
// resolves it.
struct RolloutAct {
  std::string ro;
  std::optional<std::string> reason;
};

namespace rollout {
struct List {
  std::optional<std::string> state;
};
struct Show {
  std::string ro;
};
struct Start {
  core::AgentKind kind = core::AgentKind::Telegraf;
  std::optional<std::int64_t> to;
  std::optional<std::string> policy;
};
struct Wait {
  std::string ro;
};
}  // namespace rollout

// "/api/v1/rollouts/" and RO as one encoded path segment.
std::string rollout_path(std::string_view ro);

// The progress line of `rollout wait`: "RO-{n} {state}: stage {name} {stage
// state} {applied}/{total}" while a stage runs, else "RO-{n} {state}".
std::string rollout_progress_line(const core::Json& rollout);

extern const CommandRecord kRolloutCommand;

}  // namespace qm::commands
