/*
 * Implements the secret command group. Each run function builds a path under /api/v1/secrets,
 * sends one request (deliveries instead walks every page) and passes the reply to a view.
 * augment_secret_command binds the run functions and their parsed arguments to the option structs,
 * and kSecretCommand registers the group. For set, the value is read from a file or from standard
 * input, and an empty value is refused before anything is sent.
 */
#include "commands/fleet/secret_command.h"

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/fleet/secret_views.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
#include "commands/framework/user_files.h"
#include "commands/framework/value_checks.h"
#include "commands/output/streams.h"
#include "core/error.h"
#include "core/unicode.h"
#include "platform/terminal.h"

namespace qm::commands {

using core::Json;

namespace {

// The name is percent-encoded as a single path segment, so "db pass" becomes db%20pass and
// "db/pass" becomes db%2Fpass.
std::string secret_path(std::string_view name) { return "/api/v1/secrets/" + api::arg_path_segment(name); }

std::string read_value_stdin(CommandContext& ctx, std::string_view name) {
  std::string text;
  // On a terminal the prompt goes to standard error, which leaves standard output to the reply
  // even in JSON mode.
  if (ctx.stdin_is_terminal) {
    eprint_line(ctx, fmt::format("value of {} (end with Ctrl-D):", name));
    // What is typed is a secret: it is not shown while it is read.
    platform::EchoOff echo(*ctx.system.terminal);
    // The guard keeps echo off for the whole read and switches it back on when this block ends.
    text = ctx.in->read_all();
  } else {
    text = ctx.in->read_all();
  }
  // Input that is not valid UTF-8 is refused before the line ending is stripped or any request is
  // made.
  if (!core::is_valid_utf8(text)) throw core::Error("stream did not contain valid UTF-8");
  return without_final_line_end(std::move(text));
}

int run_secret_list(const secret::List& list, CommandContext& ctx) {
  // Query members left empty are dropped. With neither option the path is bare, and --unset adds
  // unset=true.
  std::optional<std::string> unset;
  if (list.unset) unset = "true";
  print_secrets(
      ctx, api::get_json(ctx.api(), api::with_query("/api/v1/secrets", {{"owner", list.owner}, {"unset", unset}})));
  return 0;
}

int run_secret_show(const secret::Show& show, CommandContext& ctx) {
  print_secret(ctx, api::get_json(ctx.api(), secret_path(show.name)));
  return 0;
}

int run_secret_set(const secret::Set& set, CommandContext& ctx) {
  // Checked before the value is read: a name that addresses no secret sends nothing.
  const std::string path = secret_path(set.name) + "/versions";
  std::string value =
      set.from_file ? read_text_file(ctx, resolve_user_path(ctx, *set.from_file)) : read_value_stdin(ctx, set.name);
  // This check comes after stripping, so standard input holding only "\n" is refused, while a file
  // holding "\n" is sent.
  if (value.empty()) throw message_error("empty secret value");
  // Without -m the comment is sent as JSON null rather than being left out.
  Json body{{"value", std::move(value)}, {"comment", set.message ? Json(*set.message) : Json(nullptr)}};
  print_secret_written(ctx, api::post_json(ctx.api(), path, body), set.name);
  return 0;
}

int run_secret_disable(const secret::Disable& disable, CommandContext& ctx) {
  const std::string path = fmt::format("{}/versions/{}/disable", secret_path(disable.name), disable.version);
  Json reply = api::post_json(ctx.api(), path, Json::object());
  // JSON mode prints the server's reply. Text mode prints a fixed line built from the parsed
  // version, so "007" prints as 7.
  if (ctx.json) {
    print_json(ctx, reply);
  } else {
    print_line(ctx, fmt::format("{}: version {} disabled", disable.name, disable.version));
  }
  return 0;
}

int run_secret_deliveries(const secret::Deliveries& deliveries, CommandContext& ctx) {
  // print_list_pages keeps requesting until no cursor is left, whereas list shows only a single
  // reply.
  print_list_pages(ctx, secret_path(deliveries.name) + "/deliveries", secret_deliveries_view());
  return 0;
}

}  // namespace

std::string without_final_line_end(std::string text) {
  // Only one ending is removed, so "s3cret\n\n" becomes "s3cret\n". A lone "\r" stays, because
  // only "\r\n" or "\n" match.
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
    text.resize(text.size() - 2);
  } else if (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }
  return text;
}

namespace {

ArgSpec name_arg() { return ArgSpec::positional_arg("name", "NAME", "").require(); }

// The rows of `quillctl secret`, in the order of the grammar.
CommandSpec augment_secret_command(CommandSpec command) {
  using secret::Deliveries;
  using secret::Disable;
  using secret::List;
  using secret::Set;
  using secret::Show;
  // Each arg binds one parsed argument to a member of the struct that the row's run function
  // receives.
  command.add(command_row<run_secret_list>(
      "list", "Secrets with owner, current version and use; never values", Effect::RemoteRead,
      {arg<&List::owner>(ArgSpec::option("owner", "owner", "OWNER", "")),
       arg<&List::unset>(ArgSpec::flag("unset", "unset", "Only referenced secrets without a value"))}));
  command.add(command_row<run_secret_show>("show", "Versions and the agents that reference it", Effect::RemoteRead,
                                           {arg<&Show::name>(name_arg())}));
  command.add(command_row<run_secret_set>(
      "set", "Write a new version, read from stdin or a file", Effect::RemoteWrite,
      {arg<&Set::name>(name_arg()),
       arg<&Set::from_file>(ArgSpec::option("from_file", "from-file", "FROM_FILE", "").path_value()),
       arg<&Set::message>(ArgSpec::option("message", "message", "MESSAGE", "").short_form('m'))}));
  command.add(command_row<run_secret_disable>(
      "disable", "Disable a version; agents fall back to the previous one", Effect::RemoteWrite,
      {arg<&Disable::name>(name_arg()),
       arg<&Disable::version>(ArgSpec::positional_arg("version", "VERSION", "").checked(int64_value()).require(),
                              checked_int64)}));
  command.add(command_row<run_secret_deliveries>("deliveries", "Delivery audit", Effect::RemoteRead,
                                                 {arg<&Deliveries::name>(name_arg())}));
  return command;
}

}  // namespace

// constinit makes the record constant-initialized, so it is ready before any dynamic
// initialization runs.
constinit const CommandRecord kSecretCommand{"secret", "Secret values", Server::Called, Shape::Group,
                                             augment_secret_command};

}  // namespace qm::commands
