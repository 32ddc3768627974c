/*
 * Builds and sends the requests of the `journey explore` subcommands through ctx.api(). start
 * composes its body from an optional Journey file and the flags. do, snapshot and stop first pick
 * a session, either the typed one or the only open one in the list. The step replies go to
 * show_explore_reply, whose result is the exit status.
 */
#include "commands/journey/explore_command.h"

#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/user_files.h"
#include "commands/journey/explore_reply.h"
#include "commands/journey/journey_file.h"
#include "commands/journey/journey_views.h"
#include "commands/output/streams.h"
#include "commands/output/view_support.h"
#include "core/shared_records.h"
#include "core/unicode.h"

namespace qm::commands {

using core::Json;

namespace {

// Session paths are this base path plus "/" and the encoded session segment.
constexpr std::string_view kSessionsPath = "/api/v1/explore-sessions";

// Trims white space, drops one leading '+' and then accepts only ASCII digits. For "++1" the
// second '+' fails the digit check, and "+" alone ends up empty.
std::optional<std::uint32_t> parse_viewport_side(std::string_view text) {
  text = core::trim_white_space(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // The value is kept in 64 bits so that value * 10 + 9 cannot wrap before the check below.
  // "4294967296" fails at its last digit.
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + std::uint64_t(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return std::uint32_t(value);
}

Json start_body(const explore::Start& args, CommandContext& ctx) {
  Json body = Json::object();
  // This value is the default; it is replaced when a browser Journey supplies hosts.
  body["allow_hosts"] = args.allow;
  body["screenshot"] = args.screenshot.has_value();
  if (args.journey) {
    spec::Journey journey = load_journey_file(ctx, *args.journey).journey;
    if (journey.browser) {
      body["start_url"] = journey.browser->start_url;
      // The file's hosts come first and the --allow hosts are appended after them, which fixes the
      // order the server sees.
      Json hosts = journey.browser->allow_hosts;
      for (const std::string& host : args.allow) hosts.push_back(host);
      body["allow_hosts"] = std::move(hosts);
      if (const auto& viewport = journey.browser->viewport) {
        body["viewport"] = core::viewport_to_json(core::Viewport{viewport->width, viewport->height});
      }
    }
    if (journey.desktop) body["app"] = journey.desktop->app;
  }
  // A URL removes any app taken from the Journey.
  if (args.url) {
    body["start_url"] = *args.url;
    body.erase("app");
  }
  // --app is applied after the URL, so when both are given the body keeps only the app.
  if (args.app) {
    body["app"] = *args.app;
    body.erase("start_url");
  }
  // An empty URL still counts, because only the presence of the key is checked.
  if (!body.contains("start_url") && !body.contains("app")) {
    throw message_error("journey explore start needs URL, --app NAME or --journey FILE");
  }
  // The viewport is parsed after the target check, so a missing target is reported first. A given
  // --viewport replaces the file's viewport.
  if (args.viewport) body["viewport"] = parse_viewport_arg(*args.viewport);
  if (args.runner) body["runner"] = *args.runner;
  return body;
}

std::string step_path(const ExploreSession& session) { return fmt::format("{}/{}/do", kSessionsPath, session.segment); }

Json step_body(std::string script, bool screenshot) {
  return Json{{"script", std::move(script)}, {"screenshot", screenshot}};
}

}  // namespace

int run_explore_start(const explore::Start& args, CommandContext& ctx) {
  Json body = start_body(args, ctx);
  return show_explore_reply(ctx, api::post_json(ctx.api(), kSessionsPath, body), args.screenshot);
}

int run_explore_do(const explore::Do& args, CommandContext& ctx) {
  // Both or neither is an error; exactly one must be given.
  if (args.script.has_value() == args.file.has_value()) {
    throw message_error("journey explore do needs SCRIPT or --file F");
  }
  // The file is read before the session is picked, so a missing file ends the run without any
  // request.
  std::string script = args.script ? *args.script : read_text_file(ctx, resolve_user_path(ctx, *args.file));
  ExploreSession session = pick_explore_session(args.session, ctx);
  Json reply = api::post_json(ctx.api(), step_path(session), step_body(std::move(script), args.screenshot.has_value()));
  return show_explore_reply(ctx, std::move(reply), args.screenshot);
}

int run_explore_snapshot(const explore::Snapshot& args, CommandContext& ctx) {
  ExploreSession session = pick_explore_session(args.session, ctx);
  // A snapshot is a step with the empty script.
  Json reply = api::post_json(ctx.api(), step_path(session), step_body("", args.screenshot.has_value()));
  return show_explore_reply(ctx, std::move(reply), args.screenshot);
}

int run_explore_stop(const explore::Stop& args, CommandContext& ctx) {
  ExploreSession session = pick_explore_session(args.session, ctx);
  api::delete_json(ctx.api(), fmt::format("{}/{}", kSessionsPath, session.segment));
  // In JSON mode nothing is printed.
  if (!ctx.json) print_line(ctx, "stopped " + session.id);
  return 0;
}

int run_explore_list(const explore::List&, CommandContext& ctx) {
  print_explore_sessions(ctx, api::get_json(ctx.api(), kSessionsPath));
  return 0;
}

int run_explore_runners(const explore::Runners&, CommandContext& ctx) {
  print_explore_runners(ctx, api::get_json(ctx.api(), "/api/v1/explore-runners"));
  return 0;
}

int run_explore_pair(const explore::Pair&, CommandContext& ctx) {
  print_runner_pairing(ctx, api::post_json(ctx.api(), "/api/v1/explore-pairings", Json::object()));
  return 0;
}

Json parse_viewport_arg(std::string_view text) {
  // The split is at the first "x" or "X". For "1280x800x2" the height side "800x2" fails the digit
  // check, and text with no "x" leaves both sides empty, which is an error.
  const std::size_t split = text.find_first_of("xX");
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  if (split != std::string_view::npos) {
    width = parse_viewport_side(text.substr(0, split));
    height = parse_viewport_side(text.substr(split + 1));
  }
  if (!width || !height) throw viewport_size_error(text);
  return Json{{"height", *height}, {"width", *width}};
}

ExploreSession pick_explore_session(const std::optional<std::string>& session, CommandContext& ctx) {
  // A typed id is only encoded, and no list is fetched.
  if (session) return ExploreSession{*session, api::arg_path_segment(*session)};
  Json reply = api::get_json(ctx.api(), kSessionsPath);
  const Json& items = member_or_null(reply, "items");
  // A missing "items" member, or one that is not an array, counts as no sessions.
  const std::size_t count = items.is_array() ? items.size() : 0;
  if (count == 0) throw message_error("no open exploration session: journey explore start URL");
  if (count > 1) {
    throw core::UsageError(fmt::format("{} open exploration sessions: pass --session (journey explore list)", count));
  }
  // Only reached when there is exactly one session, so front() is that session.
  const Json* id = find_member(items.front(), "id");
  if (!id || !id->is_string()) throw core::Error("the open exploration session has no id");
  const std::string& text = id->get_ref<const std::string&>();
  // An id from the server is encoded by reply_path_segment, which has its own error for ids that
  // cannot be used as a segment.
  return ExploreSession{text, api::reply_path_segment(text)};
}

}  // namespace qm::commands
