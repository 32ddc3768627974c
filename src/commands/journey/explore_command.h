#pragma once
// `quillctl journey explore`: drive a web page or a desktop app on an
// exploration runner one step at a time.
//
//   start     POST /api/v1/explore-sessions {allow_hosts, app?, runner?, screenshot, start_url?, viewport?}
//   do        POST /api/v1/explore-sessions/{id}/do {script, screenshot}
//   snapshot  the same with the empty script
//   stop      DELETE /api/v1/explore-sessions/{id}; "stopped {id}" (nothing in JSON mode)
//   list      GET /api/v1/explore-sessions     runners  GET /api/v1/explore-runners
//   pair      POST /api/v1/explore-pairings {}
// The step replies are shown by show_explore_reply (explore_reply.h), whose
// status (0 for a "passed" step, else 3) is the command's.
//
// The start body: the --allow hosts and whether a screenshot is asked for;
// with --journey, the file's startUrl, allowHosts (then the --allow hosts)
// and viewport, or its app; URL replaces the app, --app the start URL;
// --viewport replaces the file's viewport. Usage errors (exit status 2),
// checked in this order before any request:
//   "journey explore start needs URL, --app NAME or --journey FILE"
//   "--viewport {text}: expected WIDTHxHEIGHT"
//   "journey explore do needs SCRIPT or --file F"          (both or neither)
//   "no open exploration session: journey explore start URL"
//   "{n} open exploration sessions: pass --session (journey explore list)"
// A typed --session is used as it is (an id of "", "." or ".." is a usage
// error); an open session whose id is no usable string is an error and
// nothing is sent.
#include <optional>
#include <string>
#include <string_view>

#include "commands/framework/context.h"
#include "commands/journey/journey_args.h"
#include "core/json.h"

namespace qm::commands {

// The handlers of the subcommands, one per row.
int run_explore_start(const explore::Start& args, CommandContext& ctx);
int run_explore_do(const explore::Do& args, CommandContext& ctx);
int run_explore_snapshot(const explore::Snapshot& args, CommandContext& ctx);
int run_explore_stop(const explore::Stop& args, CommandContext& ctx);
int run_explore_list(const explore::List& args, CommandContext& ctx);
int run_explore_runners(const explore::Runners& args, CommandContext& ctx);
int run_explore_pair(const explore::Pair& args, CommandContext& ctx);

// The session a step or stop goes to: --session as typed, or the one open
// session of the list.
struct ExploreSession {
  std::string id;       // as typed or as the server sent it
  std::string segment;  // the id encoded as one path segment
};
ExploreSession pick_explore_session(const std::optional<std::string>& session, CommandContext& ctx);

// "1280x800", "1280 X 800", "+1280x+800" -> {"height": 800, "width": 1280}.
// Split at the first "x" or "X"; each side, trimmed of white space, is one
// or more decimal digits with at most one leading "+" and fits 32 unsigned
// bits.
core::Json parse_viewport_arg(std::string_view text);

}  // namespace qm::commands
