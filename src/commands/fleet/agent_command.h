#pragma once
// `quillctl agent`: inspect and steer one agent instance. Every subcommand
// that names an agent looks up the host's agent first (GET
// /api/v1/hosts/{HOST}), then sends one request to the agent's path:
//
//   show               GET    {agent}
//   config             GET    {agent}/config?which=desired|served|applied
//   pipeline           GET    {agent}/pipeline?which=…&measure=…&minutes=…
//   logs               GET    {agent}/logs[?level=LEVEL], or {agent}/components for an Elastic Agent
//   events             GET    {agent}/events
//   approve            POST   {agent}/approve {"labels":{…}}         "approved {kind} agent on {HOST}"
//   quarantine         POST   {agent}/quarantine {"reason":…}        "quarantined {kind} agent on {HOST}"
//   release            DELETE {agent}/quarantine                     "released {kind} agent on {HOST}"
//   action             POST   {agent}/actions {"data":{…},"type":…}
//   revoke-credential  POST   {agent}/revoke-credential {}
//                                                       "revoked the credential of the {kind} agent on {HOST}"
//   forget             DELETE {agent}                                "forgot the {kind} agent on {HOST}"
//
// `diagnostics` (diagnostics_command.h) and `enroll` (enroll_command.h) have
// rows and handlers of their own.
#include "commands/fleet/agent_args.h"
#include "commands/framework/command_record.h"

namespace qm::commands {

extern const CommandRecord kAgentCommand;

}  // namespace qm::commands
