#include "commands/journey/journey_command.h"

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/user_files.h"
#include "commands/journey/explore_command.h"
#include "commands/journey/import_chrome_command.h"
#include "commands/journey/journey_run.h"
#include "commands/journey/journey_try.h"
#include "commands/journey/journey_views.h"
#include "commands/journey/run_evidence.h"
#include "commands/output/streams.h"
#include "commands/output/view_support.h"
#include "core/shared_records.h"

namespace qm::commands {

using core::Json;
namespace fs = std::filesystem;

namespace {

std::string journey_path(std::string_view name) { return "/api/v1/journeys/" + api::arg_path_segment(name); }

int run_journey_subcommand(const journey::List& args, CommandContext& ctx) {
  std::string path = api::with_query("/api/v1/journeys", {{"status", args.status}});
  print_journeys(ctx, api::get_all_pages(ctx.api(), path));
  return 0;
}

int run_journey_subcommand(const journey::Show& args, CommandContext& ctx) {
  print_journey(ctx, api::get_json(ctx.api(), journey_path(args.name)));
  return 0;
}

int run_journey_subcommand(const journey::Run& args, CommandContext& ctx) {
  Json body = Json::object();
  if (args.runner) body["runner"] = *args.runner;
  Json reply = api::post_json(ctx.api(), journey_path(args.name) + "/runs", body);
  print_journey_run_results(ctx, reply);
  const Json& items = member_or_null(reply, "items");
  return all_runs_passed(items.is_array() ? std::optional(items.get<std::vector<Json>>()) : std::nullopt) ? 0 : 3;
}

int run_journey_subcommand(const journey::Runs& args, CommandContext& ctx) {
  Json reply = api::get_all_pages(ctx.api(), journey_path(args.name) + "/runs");
  if (!args.all) {
    if (!reply.is_object()) throw reply_not_object_error();
    const Json& items = member_or_null(reply, "items");
    std::vector<Json> kept = items.is_array() ? items.get<std::vector<Json>>() : std::vector<Json>{};
    core::drop_passed_runs(kept);
    reply["items"] = std::move(kept);
  }
  print_journey_runs(ctx, reply);
  return 0;
}

// Downloads every evidence entry of the run into `dir`, in order.
std::vector<fs::path> download_run_evidence(CommandContext& ctx, const std::string& run_path, const Json& run,
                                            const fs::path& dir) {
  ctx.system.files->create_directories(dir, platform::Access::Shared);
  std::vector<fs::path> written;
  const Json& evidence = member_or_null(run, "evidence");
  if (!evidence.is_array()) return written;
  for (const Json& entry : evidence) {
    std::string bytes =
        api::get_bytes(ctx.api(), fmt::format("{}/evidence/{}", run_path, int64_member_or_zero(entry, "idx")));
    fs::path path = dir / run_evidence_file_name(entry);
    ctx.system.files->write_file(path, bytes, platform::Access::Shared);
    written.push_back(std::move(path));
  }
  return written;
}

int run_journey_subcommand(const journey::RunShow& args, CommandContext& ctx) {
  const std::string run_path = "/api/v1/journey-runs/" + api::arg_path_segment(args.run);
  Json reply = api::get_json(ctx.api(), run_path);
  std::vector<fs::path> written;
  if (args.evidence) written = download_run_evidence(ctx, run_path, reply, resolve_user_path(ctx, *args.evidence));
  if (ctx.json) {
    if (!args.evidence) {
      print_json(ctx, reply);
      return 0;
    }
    if (!reply.is_object()) throw reply_not_object_error();
    Json files = Json::array();
    for (const fs::path& path : written) files.push_back(path_json_text(path));
    Json copy = reply;
    copy["evidence_files"] = std::move(files);
    print_json(ctx, copy);
    return 0;
  }
  write_stdout(ctx, render_journey_run(reply));
  for (const fs::path& path : written) print_line(ctx, "wrote " + path.string());
  return 0;
}

int run_journey_subcommand(const journey::Try& args, CommandContext& ctx) { return run_journey_try(args, ctx); }

int run_journey_subcommand(const journey::Explore& args, CommandContext& ctx) {
  return run_explore_command(args.command, ctx);
}

int run_journey_subcommand(const journey::ImportChrome& args, CommandContext& ctx) {
  return run_import_chrome(args, ctx);
}

}  // namespace

int run_journey_command(JourneyCommand command, CommandContext& ctx) {
  return std::visit([&ctx](const auto& args) { return run_journey_subcommand(args, ctx); }, command);
}

constinit const CommandRecord kJourneyCommand =
    command_record<augment_journey_command, journey_command_from_matches, run_journey_command>(
        "journey", "Journeys", Server::Called, Shape::Group);

}  // namespace qm::commands
