/*
 * Builds the `quillctl journey` command tree and holds the handlers for list, show, run, runs and
 * run-show. The handlers for try, explore and import-chrome come from their own headers.
 * augment_journey_command adds one row per subcommand, and each row binds an arguments record from
 * journey_args.h to its handler through arg<&Record::field> specs. The parser fills the record and
 * refuses bad values first: an empty path, a URL given together with --app, or a repeated option.
 * Only then does the handler run; it calls the API through ctx.api() and prints in table or JSON
 * mode. kJourneyCommand is a constinit record that hands augment_journey_command to the framework,
 * which builds the rows from it.
 */
#include "commands/journey/journey_command.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
#include "commands/framework/user_files.h"
#include "commands/journey/explore_command.h"
#include "commands/journey/import_chrome_command.h"
#include "commands/journey/journey_args.h"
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

// The name goes through arg_path_segment as one segment, so "shop checkout" becomes
// /api/v1/journeys/shop%20checkout.
std::string journey_path(std::string_view name) { return "/api/v1/journeys/" + api::arg_path_segment(name); }

int run_journey_list(const journey::List& args, CommandContext& ctx) {
  // with_query leaves out an unset status. As the tests show, the pager then adds limit=1000 after
  // any query, giving "?limit=1000" or "?status=failed&limit=1000".
  std::string path = api::with_query("/api/v1/journeys", {{"status", args.status}});
  print_list_pages(ctx, path, journeys_view());
  return 0;
}

int run_journey_show(const journey::Show& args, CommandContext& ctx) {
  print_journey(ctx, api::get_json(ctx.api(), journey_path(args.name)));
  return 0;
}

int run_journey_run(const journey::Run& args, CommandContext& ctx) {
  Json body = Json::object();
  // Without --runner the body stays {}, and the server runs the journey on all its runners.
  if (args.runner) body["runner"] = *args.runner;
  Json reply = api::post_json(ctx.api(), journey_path(args.name) + "/runs", body);
  print_journey_run_results(ctx, reply);
  const Json& items = member_or_null(reply, "items");
  // A missing or non-array "items" passes nullopt, which ends in status 3. {"items": []} gives 0,
  // and {"items": [{"result": "failed"}]} gives 3.
  return all_runs_passed(items.is_array() ? std::optional(items.get<std::vector<Json>>()) : std::nullopt) ? 0 : 3;
}

int run_journey_runs(const journey::Runs& args, CommandContext& ctx) {
  // An empty filter keeps every item. The lambda returns true for the items to keep: the runs that
  // are not passed.
  ItemFilter not_passed;
  if (!args.all) not_passed = [](const Json& run) { return !core::is_passed_run(run); };
  print_list_pages(ctx, journey_path(args.name) + "/runs", journey_runs_view(), not_passed);
  return 0;
}

// Downloads every evidence entry of the run into `dir`, in order.
std::vector<fs::path> download_run_evidence(CommandContext& ctx, const std::string& run_path, const Json& run,
                                            const fs::path& dir) {
  // The directory is created before "evidence" is checked. A run without evidence therefore still
  // leaves an empty DIR, and run-show reports "evidence_files": [].
  ctx.system.files->create_directories(dir, platform::Access::Shared);
  std::vector<fs::path> written;
  const Json& evidence = member_or_null(run, "evidence");
  if (!evidence.is_array()) return written;
  for (const Json& entry : evidence) {
    std::string bytes =
        api::get_bytes(ctx.api(), fmt::format("{}/evidence/{}", run_path, int64_member_or_zero(entry, "idx")));
    // The file name comes from run_evidence_file_name(entry), not from idx.
    fs::path path = dir / run_evidence_file_name(entry);
    ctx.system.files->write_file(path, bytes, platform::Access::Shared);
    written.push_back(std::move(path));
  }
  return written;
}

int run_journey_run_show(const journey::RunShow& args, CommandContext& ctx) {
  const std::string run_path = "/api/v1/journey-runs/" + api::arg_path_segment(args.run);
  Json reply = api::get_json(ctx.api(), run_path);
  std::vector<fs::path> written;
  // resolve_user_path joins the typed directory to the working directory, so "ev" becomes /w/ev in
  // the tests.
  if (args.evidence) written = download_run_evidence(ctx, run_path, reply, resolve_user_path(ctx, *args.evidence));
  if (ctx.json) {
    // Without --evidence the reply is printed as it came, even when it is not an object.
    if (!args.evidence) {
      print_json(ctx, reply);
      return 0;
    }
    // "evidence_files" can only be added to an object. When the reply is not one, this throws
    // after the files are already written.
    if (!reply.is_object()) throw reply_not_object_error();
    Json files = Json::array();
    for (const fs::path& path : written) files.push_back(path_json_text(path));
    Json copy = reply;
    copy["evidence_files"] = std::move(files);
    print_json(ctx, copy);
    return 0;
  }
  write_stdout(ctx, render_journey_run(reply));
  // In table mode the "wrote" lines follow the rendered run, one per file, in download order.
  for (const fs::path& path : written) print_line(ctx, "wrote " + path.string());
  return 0;
}

// Shared by explore start and try. The --runner of run has its own help because its default is all
// runners of the journey.
constexpr std::string_view kRunnerHelp = "Exploration runner: host name or agent id (default: picked by the server)";

// An empty path names no file: the parser refuses it, before any request.
std::optional<std::string> non_empty_path(std::string_view value) {
  // A returned string rejects the value, and the parser prints it after "invalid value '' for
  // '--out <OUT>': ". nullopt accepts the value.
  if (value.empty()) return std::string("a path must not be empty");
  return std::nullopt;
}

// The id doubles as the long name. The id is also what conflicts() refers to: "app" below names
// --app.
ArgSpec text_option(std::string_view id, std::string_view value_name, std::string_view help = "") {
  return ArgSpec::option(std::string(id), std::string(id), std::string(value_name), std::string(help));
}

// An empty value is refused at parse time; any other bytes are kept as typed.
ArgSpec path_option(std::string_view id, std::string_view value_name, std::string_view help = "") {
  return text_option(id, value_name, help).path_value().checked(non_empty_path);
}

// When missing, the parse fails with "the following required arguments were not provided".
ArgSpec required_text(std::string_view id, std::string_view value_name) {
  return ArgSpec::positional_arg(std::string(id), std::string(value_name), "").require();
}

ArgSpec required_path(std::string_view id, std::string_view value_name) {
  return required_text(id, value_name).path_value().checked(non_empty_path);
}

// `journey explore`: the session's steps, then the lists and the pairing.
CommandSpec explore_group() {
  using namespace explore;
  // A bare `journey explore` ends in HelpOnBare with exit code 2.
  return group_row(
      "explore", "Explore a target on an exploration runner",
      {command_row<run_explore_start>(
           "start", "Open a session at URL, or at a Journey file's startUrl", Effect::RemoteRun,
           {arg<&Start::url>(ArgSpec::positional_arg("url", "URL", "").conflicts("app")),
            arg<&Start::app>(
                text_option("app", "APP", "Start this app on a runner that explores desktop apps (instead of a URL)")),
            arg<&Start::journey>(path_option(
                "journey", "JOURNEY", "Take startUrl, allowHosts and viewport (or the app) from this Journey file")),
            arg<&Start::allow>(
                text_option("allow", "HOST",
                            "Allowed host besides the start URL's (repeatable; *.example.com for subdomains)")
                    .append()),
            arg<&Start::viewport>(text_option("viewport", "VIEWPORT", "Viewport WIDTHxHEIGHT (default 1280x800)")),
            arg<&Start::runner>(text_option("runner", "RUNNER", kRunnerHelp)),
            arg<&Start::screenshot>(path_option("screenshot", "FILE", "Save a screenshot of the page (PNG)"))}),
       command_row<run_explore_do>(
           "do", "Run a script fragment against the session's page", Effect::RemoteRun,
           {arg<&Do::script>(ArgSpec::positional_arg(
                "script", "SCRIPT", "Journey API calls, e.g. 'app.click({ role: \"button\", name: \"Next\" })'")),
            arg<&Do::file>(path_option("file", "FILE", "Read the fragment from this file instead")),
            arg<&Do::screenshot>(
                path_option("screenshot", "FILE", "Save a screenshot of the page after the fragment (PNG)")),
            arg<&Do::session>(text_option("session", "SESSION"))}),
       command_row<run_explore_snapshot>("snapshot", "The page without acting", Effect::RemoteRun,
                                         {arg<&Snapshot::screenshot>(path_option("screenshot", "FILE")),
                                          arg<&Snapshot::session>(text_option("session", "SESSION"))}),
       command_row<run_explore_stop>("stop", "End the session", Effect::RemoteRun,
                                     {arg<&Stop::session>(text_option("session", "SESSION"))}),
       command_row<run_explore_list>("list", "Your open sessions", Effect::RemoteRead),
       command_row<run_explore_runners>("runners", "Exploration runners you may use", Effect::RemoteRead),
       command_row<run_explore_pair>(
           "pair", "A pairing code and the command that lends this computer as your exploration runner",
           Effect::RemoteWrite)});
}

// Takes the bare group built from kJourneyCommand and returns it with every subcommand row added.
CommandSpec augment_journey_command(CommandSpec command) {
  using namespace journey;
  command.add(command_row<run_journey_list>("list", "Journeys with runners and latest results", Effect::RemoteRead,
                                            {arg<&List::status>(text_option("status", "STATUS"))}));
  command.add(command_row<run_journey_show>("show", "A journey", Effect::RemoteRead,
                                            {arg<&Show::name>(required_text("name", "NAME"))}));
  command.add(command_row<run_journey_run>(
      "run", "Run a journey now on its runners, or one", Effect::RemoteRun,
      {arg<&Run::name>(required_text("name", "NAME")),
       arg<&Run::runner>(text_option("runner", "RUNNER",
                                     "One runner: host name or agent id (default: all runners of the journey)"))}));
  command.add(command_row<run_journey_runs>("runs", "Failed runs of a journey", Effect::RemoteRead,
                                            {arg<&Runs::name>(required_text("name", "NAME")),
                                             arg<&Runs::all>(ArgSpec::flag("all", "all", "Also passed runs"))}));
  command.add(command_row<run_journey_run_show>(
      "run-show", "A run; --evidence downloads screenshot and snapshot", Effect::RemoteRead,
      {arg<&RunShow::run>(required_text("run", "RUN")), arg<&RunShow::evidence>(path_option("evidence", "EVIDENCE"))}));
  command.add(command_row<run_journey_try>(
      "try", "Run a Journey file once on an exploration runner", Effect::RemoteRun,
      {arg<&Try::file>(required_path("file", "FILE")),
       arg<&Try::out>(path_option("out", "OUT", "Write result.json, a snapshot per step and the last screenshot here")),
       arg<&Try::runner>(text_option("runner", "RUNNER", kRunnerHelp))}));
  command.add(explore_group());
  // LocalStage: it writes the Journey file under the working directory and sends no request.
  command.add(command_row<run_import_chrome>(
      "import-chrome", "Convert a Chrome Recorder export into a Journey file", Effect::LocalStage,
      {arg<&ImportChrome::name>(required_text("name", "NAME")), arg<&ImportChrome::file>(required_path("file", "FILE")),
       arg<&ImportChrome::owner>(text_option("owner", "OWNER", "Owner team (default: a placeholder to fill in)")),
       arg<&ImportChrome::selector>(text_option("selector", "SELECTOR", "Runner selector in the short form")),
       arg<&ImportChrome::interval>(text_option("interval", "INTERVAL"))}));
  return command;
}

}  // namespace

// Shape::Group makes `journey` a group of subcommands; augment_journey_command adds the rows when
// the command is built.
constinit const CommandRecord kJourneyCommand{"journey", "Journeys", Server::Called, Shape::Group,
                                              augment_journey_command};

}  // namespace qm::commands
