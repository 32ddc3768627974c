#include "commands/admin/audit_command.h"

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/admin/admin_support.h"
#include "commands/admin/admin_views.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/user_files.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"

namespace qm::commands {

using core::Json;

namespace {

constexpr std::string_view kSinks = "/api/v1/audit/sinks";

std::string sink_path(const std::string& id) { return fmt::format("{}/{}", kSinks, api::arg_path_segment(id)); }

int run(const audit::Events& events, CommandContext& ctx) {
  const std::string path = audit_events_path(events);
  print_audit_events(ctx, api::get_all_pages(ctx.api(), path));
  return 0;
}

int run(const audit::SinkList&, CommandContext& ctx) {
  print_audit_sinks(ctx, api::get_json(ctx.api(), kSinks));
  return 0;
}

int run(const audit::SinkCreate& create, CommandContext& ctx) {
  const Json body = read_json_file(ctx, resolve_user_path(ctx, create.file));
  const Json reply = api::post_json(ctx.api(), kSinks, body);
  return print_done(ctx, reply, fmt::format("created audit sink {}", cell(reply, "id")));
}

int run(const audit::SinkUpdate& update, CommandContext& ctx) {
  const std::string path = sink_path(update.id);
  const Json body = read_json_file(ctx, resolve_user_path(ctx, update.file));
  const Json reply = api::update_json(ctx.api(), path, body);
  return print_done(ctx, reply, fmt::format("updated audit sink {}", update.id));
}

int run(const audit::SinkDelete& del, CommandContext& ctx) {
  api::delete_json(ctx.api(), sink_path(del.id));
  return print_done(ctx, nullptr, fmt::format("deleted audit sink {}", del.id));
}

int run(const audit::Sink& sink, CommandContext& ctx) {
  return std::visit([&](const auto& variant) { return run(variant, ctx); }, sink.command);
}

CommandSpec events_spec() {
  CommandSpec events = subcommand_spec("events", "Audit events");
  events.add(ArgSpec::option("object", "object", "OBJECT", "KIND/ID"));
  events.add(ArgSpec::option("actor", "actor", "ACTOR", ""));
  events.add(ArgSpec::option("since", "since", "SINCE", "RFC 3339"));
  events.add(ArgSpec::option("action", "action", "ACTION", ""));
  return events;
}

CommandSpec sink_spec() {
  const auto id = [] { return ArgSpec::positional_arg("id", "ID", "").require(); };
  const auto file = [] { return ArgSpec::positional_arg("file", "FILE", "").path_value().require(); };
  CommandSpec sink = group_spec("sink", "Audit sinks");
  sink.add(subcommand_spec("list", "Audit sinks"));
  sink.add(subcommand_spec("create", "Create a sink from a JSON file (kind, config, credential, start_after_seq)")
               .add(file()));
  sink.add(subcommand_spec("update", "Update a sink from a JSON file").add(id()).add(file()));
  sink.add(subcommand_spec("delete", "Delete a sink").add(id()));
  return sink;
}

AuditSinkCommand sink_command_from_matches(Matches& matches) {
  auto [name, sub] = matches.take_subcommand();
  if (name == "list") return audit::SinkList{};
  if (name == "create") return audit::SinkCreate{sub.take_required("file")};
  if (name == "update") {
    std::string id = sub.take_required("id");
    return audit::SinkUpdate{std::move(id), sub.take_required("file")};
  }
  if (name == "delete") return audit::SinkDelete{sub.take_required("id")};
  unknown_subcommand(matches, name);
}

}  // namespace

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

CommandSpec augment_audit_command(CommandSpec command) {
  command.add(events_spec());
  command.add(sink_spec());
  return command;
}

AuditCommand audit_command_from_matches(Matches& matches) {
  auto [name, sub] = matches.take_subcommand();
  if (name == "events") {
    audit::Events events;
    events.object = sub.take_one("object");
    events.actor = sub.take_one("actor");
    events.since = sub.take_one("since");
    events.action = sub.take_one("action");
    return events;
  }
  if (name == "sink") return audit::Sink{sink_command_from_matches(sub)};
  unknown_subcommand(matches, name);
}

int run_audit_command(AuditCommand command, CommandContext& ctx) {
  return std::visit([&](const auto& variant) { return run(variant, ctx); }, command);
}

constinit const CommandRecord kAuditCommand =
    command_record<augment_audit_command, audit_command_from_matches, run_audit_command>(
        "audit", "Audit chain and export", Server::Called, Shape::Group);

}  // namespace qm::commands
