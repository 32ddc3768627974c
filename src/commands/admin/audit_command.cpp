/*
 * Runs the audit commands: events lists the audit chain, filtered by options, through the paged
 * list printer, and the sink group lists, creates, updates and deletes export sinks from JSON
 * files. Each row's arg<&member> binds a parsed argument to a field of the subcommand's struct,
 * which its run function then reads.
 */
#include "commands/admin/audit_command.h"

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/admin/admin_support.h"
#include "commands/admin/admin_views.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
#include "commands/framework/user_files.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"

namespace qm::commands {

using core::Json;

namespace {

constexpr std::string_view kSinks = "/api/v1/audit/sinks";

// The id goes through arg_path_segment so it stays a single segment of the sink's path.
std::string sink_path(const std::string& id) { return fmt::format("{}/{}", kSinks, api::arg_path_segment(id)); }

int run_audit_events(const audit::Events& events, CommandContext& ctx) {
  // The path is built first, so a malformed --object fails before any request is sent.
  const std::string path = audit_events_path(events);
  print_list_pages(ctx, path, audit_events_view());
  return 0;
}

int run_audit_sink_list(const audit::SinkList&, CommandContext& ctx) {
  print_audit_sinks(ctx, api::get_json(ctx.api(), kSinks));
  return 0;
}

int run_audit_sink_create(const audit::SinkCreate& create, CommandContext& ctx) {
  const Json body = read_json_file(ctx, resolve_user_path(ctx, create.file));
  const Json reply = api::post_json(ctx.api(), kSinks, body);
  // The message takes the id from the server's reply; cell gives "-" when the reply has none.
  return print_done(ctx, reply, fmt::format("created audit sink {}", cell(reply, "id")));
}

int run_audit_sink_update(const audit::SinkUpdate& update, CommandContext& ctx) {
  const std::string path = sink_path(update.id);
  const Json body = read_json_file(ctx, resolve_user_path(ctx, update.file));
  const Json reply = api::update_json(ctx.api(), path, body);
  // The update message repeats the id as typed rather than one from the reply.
  return print_done(ctx, reply, fmt::format("updated audit sink {}", update.id));
}

int run_audit_sink_delete(const audit::SinkDelete& del, CommandContext& ctx) {
  api::delete_json(ctx.api(), sink_path(del.id));
  // The reply is null because the delete's answer is not used.
  return print_done(ctx, nullptr, fmt::format("deleted audit sink {}", del.id));
}

}  // namespace

// Splits --object at its first slash: "pin/p1" gives kind pin and id p1, "a/b/c" gives kind a and
// id b/c, and "pin" with no slash is an error. Each filter enters the query as an optional, so
// options that were not given stay nullopt.
std::string audit_events_path(const audit::Events& events) {
  std::optional<std::string> kind;
  std::optional<std::string> id;
  if (events.object) {
    const std::size_t slash = events.object->find('/');
    if (slash == std::string::npos) throw message_error("--object is KIND/ID");
    kind = events.object->substr(0, slash);
    id = events.object->substr(slash + 1);
  }
  return api::with_query("/api/v1/audit/events", {{"object_kind", kind},
                                                  {"object_id", id},
                                                  {"actor_id", events.actor},
                                                  {"since", events.since},
                                                  {"action", events.action}});
}

namespace {

// The id argument is shared by update and delete, and the file argument by create and update; both
// are required positionals.
ArgSpec sink_id_arg() { return ArgSpec::positional_arg("id", "ID", "").require(); }
ArgSpec sink_file_arg() { return ArgSpec::positional_arg("file", "FILE", "").path_value().require(); }

CommandSpec augment_audit_command(CommandSpec command) {
  using audit::Events;
  using audit::SinkCreate;
  using audit::SinkDelete;
  using audit::SinkUpdate;
  // The four options of events land in the members of audit::Events that audit_events_path reads.
  command.add(
      command_row<run_audit_events>("events", "Audit events", Effect::RemoteRead,
                                    {arg<&Events::object>(ArgSpec::option("object", "object", "OBJECT", "KIND/ID")),
                                     arg<&Events::actor>(ArgSpec::option("actor", "actor", "ACTOR", "")),
                                     arg<&Events::since>(ArgSpec::option("since", "since", "SINCE", "RFC 3339")),
                                     arg<&Events::action>(ArgSpec::option("action", "action", "ACTION", ""))}));
  // The sink subcommands sit under the group "sink"; list is a read, and create, update and delete
  // are writes.
  command.add(group_row("sink", "Audit sinks",
                        {command_row<run_audit_sink_list>("list", "Audit sinks", Effect::RemoteRead),
                         command_row<run_audit_sink_create>(
                             "create", "Create a sink from a JSON file (kind, config, credential, start_after_seq)",
                             Effect::RemoteWrite, {arg<&SinkCreate::file>(sink_file_arg())}),
                         command_row<run_audit_sink_update>(
                             "update", "Update a sink from a JSON file", Effect::RemoteWrite,
                             {arg<&SinkUpdate::id>(sink_id_arg()), arg<&SinkUpdate::file>(sink_file_arg())}),
                         command_row<run_audit_sink_delete>("delete", "Delete a sink", Effect::RemoteWrite,
                                                            {arg<&SinkDelete::id>(sink_id_arg())})}));
  return command;
}

}  // namespace

// constinit makes the record initialized at compile time, so it needs no dynamic initialization.
constinit const CommandRecord kAuditCommand{"audit", "Audit chain and export", Server::Called, Shape::Group,
                                            augment_audit_command};

}  // namespace qm::commands
