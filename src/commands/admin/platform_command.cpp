/*
 * Implements the platform subcommands. Each run function first resolves any TENANT argument to a
 * tenant id, then makes one API call or a paged listing and prints through print_done or a list
 * view. augment_platform_command builds the command tree, binding each positional or option to a
 * field of the matching struct and marking each row as a remote read or write; kPlatformCommand
 * hands that builder to the framework. Catalog import is the one path that may make more calls: a
 * 202 reply naming a string operation id is followed to its end, and a failed end becomes an
 * error.
 */
#include "commands/admin/platform_command.h"

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/admin/admin_support.h"
#include "commands/admin/admin_views.h"
#include "commands/admin/resolve.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
#include "commands/framework/operations.h"
#include "commands/framework/user_files.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"
#include "commands/output/view_support.h"
#include "core/error.h"

namespace qm::commands {

using core::Json;

namespace {

constexpr std::string_view kTenants = "/api/v1/platform/tenants";
constexpr std::string_view kBundles = "/api/v1/platform/catalog/bundles";

// resolve_tenant may list tenants to map a slug to its id. object_path then appends the id
// percent-encoded, so an id "n/1" yields .../tenants/n%2F1.
std::string tenant_path(CommandContext& ctx, const std::string& tenant) {
  return object_path(kTenants, resolve_tenant(ctx, tenant));
}

// "catalog import failed: {}" with the operation's error detail when it is
// a string (on one line: an error may only break lines of its own), else the
// JSON text of its error ("null" when there is none).
core::Error import_failed_error(const Json& operation) {
  // member_or_null lets a missing "error" go on as null, and the fallback then prints it as
  // "null".
  const Json& error = member_or_null(operation, "error");
  const Json* detail = find_member(error, "detail");
  return core::Error(fmt::format("catalog import failed: {}", detail && detail->is_string()
                                                                  ? string_member(error, "detail")
                                                                  : core::to_compact_json(error)));
}

int run_platform_tenant_list(const platform_tenant::List&, CommandContext& ctx) {
  // print_list_pages fetches and prints every page through the tenants view.
  print_list_pages(ctx, kTenants, tenants_view());
  return 0;
}

int run_platform_tenant_show(const platform_tenant::Show& show, CommandContext& ctx) {
  print_object_fields(ctx, api::get_json(ctx.api(), tenant_path(ctx, show.tenant)));
  return 0;
}

int run_platform_tenant_update(const platform_tenant::Update& update, CommandContext& ctx) {
  // The path is built before the file is read, so an unknown tenant fails without touching the
  // file.
  const std::string path = tenant_path(ctx, update.tenant);
  const Json body = read_json_file(ctx, resolve_user_path(ctx, update.file));
  const Json reply = api::update_json(ctx.api(), path, body);
  // The message echoes TENANT as the user typed it, not the resolved id.
  return print_done(ctx, reply, fmt::format("updated tenant {}", update.tenant));
}

int run_platform_tenant_delete(const platform_tenant::Delete& del, CommandContext& ctx) {
  const Json reply = api::delete_json(ctx.api(), tenant_path(ctx, del.tenant));
  return print_done(ctx, reply, fmt::format("deleting tenant {}", del.tenant));
}

int run_platform_catalog_import(const platform_catalog::Import& import, CommandContext& ctx) {
  // A relative FILE is taken against the context's working directory. The resolved path is also
  // what the success message shows, e.g. "bundle.tar" under /work prints "imported
  // /work/bundle.tar".
  const std::filesystem::path path = resolve_user_path(ctx, import.file);
  api::Request request = api::new_request(api::HttpMethod::Post, std::string(kBundles));
  // The file is read whole, within kMaxCatalogBundleBytes, and its bytes become the body without
  // any parsing.
  request.body = read_user_file(ctx, path, kMaxCatalogBundleBytes);
  request = api::add_header(std::move(request), "content-type", "application/octet-stream");
  const api::Response response = api::send_checked(ctx.api(), std::move(request));
  // A reply body that is not JSON throws here, before any operation could be followed.
  Json result = api::decode_success_body(api::HttpMethod::Post, kBundles, response.body);
  const Json* id = find_member(result, "id");
  // Only a 202 with a string id is treated as an operation. A 201, a numeric id or --no-wait leave
  // the accepted reply as the result, and JSON mode prints it as it is.
  if (response.status == 202 && !ctx.no_wait && id && id->is_string()) {
    // result becomes the operation's final state, which JSON mode then prints in place of the
    // first reply.
    result = follow_operation(ctx, result);
    if (raw_string_member(result, "state") == "failed") {
      // The operation is the result in JSON mode; table mode has no line
      // to print for an import that did not happen.
      if (ctx.json) print_json(ctx, result);
      throw import_failed_error(result);
    }
  }
  return print_done(ctx, result, fmt::format("imported {}", path.string()));
}

int run_platform_audit(const platform_admin::Audit& audit, CommandContext& ctx) {
  std::optional<std::string> tenant_id;
  // Only a given --tenant costs a lookup, and its id, not the slug, goes into the query.
  if (audit.tenant) tenant_id = resolve_tenant(ctx, *audit.tenant).id;
  const std::string path =
      api::with_query("/api/v1/platform/audit/events", {{"tenant_id", tenant_id}, {"action", audit.action}});
  print_list_pages(ctx, path, audit_events_view());
  return 0;
}

// Both positionals must be given, or the words do not parse.
ArgSpec tenant_arg() { return ArgSpec::positional_arg("tenant", "TENANT", "").require(); }
ArgSpec file_arg() { return ArgSpec::positional_arg("file", "FILE", "").path_value().require(); }

CommandSpec augment_platform_command(CommandSpec command) {
  using platform_admin::Audit;
  using platform_catalog::Import;
  using platform_tenant::Delete;
  using platform_tenant::Show;
  using platform_tenant::Update;
  // Each arg<&Struct::field> ties a parsed value to the field its run function reads. list and
  // show are marked remote reads; update and delete are remote writes.
  command.add(group_row("tenant", "Tenants",
                        {command_row<run_platform_tenant_list>("list", "Tenants", Effect::RemoteRead),
                         command_row<run_platform_tenant_show>("show", "A tenant", Effect::RemoteRead,
                                                               {arg<&Show::tenant>(tenant_arg())}),
                         command_row<run_platform_tenant_update>(
                             "update", "Update a tenant (JSON patch body from a file)", Effect::RemoteWrite,
                             {arg<&Update::tenant>(tenant_arg()), arg<&Update::file>(file_arg())}),
                         command_row<run_platform_tenant_delete>("delete", "Delete a tenant", Effect::RemoteWrite,
                                                                 {arg<&Delete::tenant>(tenant_arg())})}));
  command.add(
      group_row("catalog", "Catalog bundles",
                {command_row<run_platform_catalog_import>("import", "Import a signed catalog bundle",
                                                          Effect::RemoteWrite, {arg<&Import::file>(file_arg())})}));
  // audit sits directly under platform, not in a group. Both of its options may be left out and
  // then stay unset.
  command.add(
      command_row<run_platform_audit>("audit", "Platform audit events", Effect::RemoteRead,
                                      {arg<&Audit::tenant>(ArgSpec::option("tenant", "tenant", "TENANT", "")),
                                       arg<&Audit::action>(ArgSpec::option("action", "action", "ACTION", ""))}));
  return command;
}

}  // namespace

// The record names the top-level word and leaves building the subcommand tree to
// augment_platform_command.
constinit const CommandRecord kPlatformCommand{"platform", "Platform administration (platform admins)", Server::Called,
                                               Shape::Group, augment_platform_command};

}  // namespace qm::commands
