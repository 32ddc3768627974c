/*
 * Defines the argument grammar of the journey subcommands and turns the parsed matches back into
 * typed command values. augment_journey_command adds each subcommand to the given command spec,
 * with explore built as a nested group. journey_command_from_matches and
 * explore_command_from_matches take the chosen subcommand and read its values by the same ids. An
 * id renamed in one place must therefore be renamed in the other. Path options and required paths
 * share a check that refuses an empty value inside the parser.
 */
#include "commands/journey/journey_args.h"

#include <initializer_list>
#include <string_view>

namespace qm::commands {

namespace {

// Shared by `journey try` and `explore start`, which both pick an exploration runner.
constexpr std::string_view kRunnerHelp = "Exploration runner: host name or agent id (default: picked by the server)";

// An empty path names no file: the parser refuses it, before any request.
std::optional<std::string> non_empty_path(std::string_view value) {
  if (value.empty()) return std::string("a path must not be empty");
  return std::nullopt;
}

// The id doubles as the long option name, so the id "screenshot" is given as --screenshot and read
// back with the same id.
ArgSpec text_option(std::string_view id, std::string_view value_name, std::string_view help = "") {
  return ArgSpec::option(std::string(id), std::string(id), std::string(value_name), std::string(help));
}

// Marks the value as a path and attaches the empty-path check, so --out "" fails at parsing.
ArgSpec path_option(std::string_view id, std::string_view value_name, std::string_view help = "") {
  return text_option(id, value_name, help).path_value().checked(non_empty_path);
}

// A positional with no help text that the parser requires. take_required can then read it in the
// matches.
ArgSpec required_text(std::string_view id, std::string_view value_name) {
  return ArgSpec::positional_arg(std::string(id), std::string(value_name), "").require();
}

ArgSpec required_path(std::string_view id, std::string_view value_name) {
  return required_text(id, value_name).path_value().checked(non_empty_path);
}

// URL and --app exclude each other, and --allow collects every repetition, read back with
// take_all. --journey and the three --screenshot options are paths.
CommandSpec explore_command() {
  CommandSpec explore = subcommand_spec("explore", "Explore a target on an exploration runner");
  explore.group();
  explore.add(subcommand_spec(
      "start", "Open a session at URL, or at a Journey file's startUrl",
      {ArgSpec::positional_arg("url", "URL", "").conflicts("app"),
       text_option("app", "APP", "Start this app on a runner that explores desktop apps (instead of a URL)"),
       path_option("journey", "JOURNEY", "Take startUrl, allowHosts and viewport (or the app) from this Journey file"),
       text_option("allow", "HOST", "Allowed host besides the start URL's (repeatable; *.example.com for subdomains)")
           .append(),
       text_option("viewport", "VIEWPORT", "Viewport WIDTHxHEIGHT (default 1280x800)"),
       text_option("runner", "RUNNER", kRunnerHelp),
       path_option("screenshot", "FILE", "Save a screenshot of the page (PNG)")}));
  explore.add(subcommand_spec(
      "do", "Run a script fragment against the session's page",
      {ArgSpec::positional_arg("script", "SCRIPT",
                               "Journey API calls, e.g. 'app.click({ role: \"button\", name: \"Next\" })'"),
       path_option("file", "FILE", "Read the fragment from this file instead"),
       path_option("screenshot", "FILE", "Save a screenshot of the page after the fragment (PNG)"),
       text_option("session", "SESSION")}));
  explore.add(subcommand_spec("snapshot", "The page without acting",
                              {path_option("screenshot", "FILE"), text_option("session", "SESSION")}));
  explore.add(subcommand_spec("stop", "End the session", {text_option("session", "SESSION")}));
  explore.add(subcommand_spec("list", "Your open sessions"));
  explore.add(subcommand_spec("runners", "Exploration runners you may use"));
  explore.add(
      subcommand_spec("pair", "A pairing code and the command that lends this computer as your exploration runner"));
  return explore;
}

// Reads the explore subcommand chosen under `journey explore`. start is filled field by field, and
// the others are built directly from their values.
ExploreCommand explore_command_from_matches(Matches& matches) {
  // Named variables, not a structured binding: clang 14 cannot capture one.
  std::pair<std::string, Matches> taken = matches.take_subcommand();
  const std::string& name = taken.first;
  Matches& sub = taken.second;
  auto one = [&sub](std::string_view id) { return sub.take_one(id); };
  if (name == "start") {
    explore::Start start;
    start.url = one("url");
    start.app = one("app");
    start.journey = one("journey");
    start.allow = sub.take_all("allow");
    start.viewport = one("viewport");
    start.runner = one("runner");
    start.screenshot = one("screenshot");
    return start;
  }
  if (name == "do") return explore::Do{one("script"), one("file"), one("screenshot"), one("session")};
  if (name == "snapshot") return explore::Snapshot{one("screenshot"), one("session")};
  if (name == "stop") return explore::Stop{one("session")};
  if (name == "list") return explore::List{};
  if (name == "runners") return explore::Runners{};
  if (name == "pair") return explore::Pair{};
  // An unknown name is reported through the outer matches, in the same way as
  // journey_command_from_matches does.
  throw matches.error("the subcommand '" + name + "' wasn't recognized");
}

}  // namespace

// The subcommands are added to the given command in this order. import-chrome takes a required
// name and path plus three optional texts.
CommandSpec augment_journey_command(CommandSpec command) {
  command.add(subcommand_spec("list", "Journeys with runners and latest results", {text_option("status", "STATUS")}));
  command.add(subcommand_spec("show", "A journey", {required_text("name", "NAME")}));
  command.add(subcommand_spec(
      "run", "Run a journey now on its runners, or one",
      {required_text("name", "NAME"),
       text_option("runner", "RUNNER", "One runner: host name or agent id (default: all runners of the journey)")}));
  command.add(subcommand_spec("runs", "Failed runs of a journey",
                              {required_text("name", "NAME"), ArgSpec::flag("all", "all", "Also passed runs")}));
  command.add(subcommand_spec("run-show", "A run; --evidence downloads screenshot and snapshot",
                              {required_text("run", "RUN"), path_option("evidence", "EVIDENCE")}));
  command.add(
      subcommand_spec("try", "Run a Journey file once on an exploration runner",
                      {required_path("file", "FILE"),
                       path_option("out", "OUT", "Write result.json, a snapshot per step and the last screenshot here"),
                       text_option("runner", "RUNNER", kRunnerHelp)}));
  command.add(explore_command());
  command.add(subcommand_spec(
      "import-chrome", "Convert a Chrome Recorder export into a Journey file",
      {required_text("name", "NAME"), required_path("file", "FILE"),
       text_option("owner", "OWNER", "Owner team (default: a placeholder to fill in)"),
       text_option("selector", "SELECTOR", "Runner selector in the short form"), text_option("interval", "INTERVAL")}));
  return command;
}

JourneyCommand journey_command_from_matches(Matches& matches) {
  std::pair<std::string, Matches> taken = matches.take_subcommand();
  const std::string& name = taken.first;
  Matches& sub = taken.second;
  // Values of a braced list are read left to right, so a missing value is
  // reported in the order of the grammar.
  auto value = [&sub](std::string_view id) { return sub.take_required(id); };
  auto one = [&sub](std::string_view id) { return sub.take_one(id); };
  if (name == "list") return journey::List{one("status")};
  if (name == "show") return journey::Show{value("name")};
  if (name == "run") return journey::Run{value("name"), one("runner")};
  if (name == "runs") return journey::Runs{value("name"), sub.flag("all")};
  if (name == "run-show") return journey::RunShow{value("run"), one("evidence")};
  if (name == "try") return journey::Try{value("file"), one("out"), one("runner")};
  // explore keeps its own group of subcommands, so its matches are handed on to the nested reader.
  if (name == "explore") return journey::Explore{explore_command_from_matches(sub)};
  if (name == "import-chrome") {
    // The values follow the field order of ImportChrome: name, file, owner, selector, interval.
    return journey::ImportChrome{value("name"), value("file"), one("owner"), one("selector"), one("interval")};
  }
  throw matches.error("the subcommand '" + name + "' wasn't recognized");
}

}  // namespace qm::commands
