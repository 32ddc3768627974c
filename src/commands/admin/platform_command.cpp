#include "commands/admin/platform_command.h"

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/admin/admin_support.h"
#include "commands/admin/admin_views.h"
#include "commands/admin/resolve.h"
#include "commands/framework/command_helpers.h"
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

std::string tenant_path(CommandContext& ctx, const std::string& tenant) {
  return object_path(kTenants, resolve_tenant(ctx, tenant));
}

// "catalog import failed: {}" with the operation's error detail when it is
// a string, else the JSON text of its error ("null" when there is none).
core::Error import_failed_error(const Json& operation) {
  const Json& error = member_or_null(operation, "error");
  const Json* detail = find_member(error, "detail");
  return core::Error(fmt::format("catalog import failed: {}", detail && detail->is_string()
                                                                  ? detail->get<std::string>()
                                                                  : core::to_compact_json(error)));
}

int run(const platform_tenant::List&, CommandContext& ctx) {
  print_tenants(ctx, api::get_all_pages(ctx.api(), kTenants));
  return 0;
}

int run(const platform_tenant::Show& show, CommandContext& ctx) {
  print_object_fields(ctx, api::get_json(ctx.api(), tenant_path(ctx, show.tenant)));
  return 0;
}

int run(const platform_tenant::Update& update, CommandContext& ctx) {
  const std::string path = tenant_path(ctx, update.tenant);
  const Json body = read_json_file(ctx, resolve_user_path(ctx, update.file));
  const Json reply = api::update_json(ctx.api(), path, body);
  return print_done(ctx, reply, fmt::format("updated tenant {}", update.tenant));
}

int run(const platform_tenant::Delete& del, CommandContext& ctx) {
  const Json reply = api::delete_json(ctx.api(), tenant_path(ctx, del.tenant));
  return print_done(ctx, reply, fmt::format("deleting tenant {}", del.tenant));
}

std::string read_bundle(CommandContext& ctx, const std::filesystem::path& path) {
  try {
    return ctx.system.files->read_file(path, kMaxCatalogBundleBytes);
  } catch (const core::Error& error) {
    throw read_file_error(path, error.message());
  }
}

int run(const platform_catalog::Import& import, CommandContext& ctx) {
  const std::filesystem::path path = resolve_user_path(ctx, import.file);
  api::Request request = api::new_request(api::HttpMethod::Post, std::string(kBundles));
  request.body = read_bundle(ctx, path);
  request = api::add_header(std::move(request), "content-type", "application/octet-stream");
  const api::Response response = api::send_checked(ctx.api(), std::move(request));
  Json result = core::parse_json(response.body).value_or(Json(nullptr));
  const Json* id = find_member(result, "id");
  if (response.status == 202 && !ctx.no_wait && id && id->is_string()) {
    result = follow_operation(ctx, result);
    if (string_member(result, "state") == "failed") {
      // The operation is the result in JSON mode; table mode has no line
      // to print for an import that did not happen.
      if (ctx.json) print_json(ctx, result);
      throw import_failed_error(result);
    }
  }
  return print_done(ctx, result, fmt::format("imported {}", path.string()));
}

int run(const platform_admin::Audit& audit, CommandContext& ctx) {
  std::optional<std::string> tenant_id;
  if (audit.tenant) tenant_id = resolve_tenant(ctx, *audit.tenant).id;
  const std::string path =
      api::with_query("/api/v1/platform/audit/events", {{"tenant_id", tenant_id}, {"action", audit.action}});
  print_audit_events(ctx, api::get_all_pages(ctx.api(), path));
  return 0;
}

int run(const platform_admin::Tenant& tenant, CommandContext& ctx) {
  return std::visit([&](const auto& variant) { return run(variant, ctx); }, tenant.command);
}

int run(const platform_admin::Catalog& catalog, CommandContext& ctx) {
  return std::visit([&](const auto& variant) { return run(variant, ctx); }, catalog.command);
}

ArgSpec tenant_arg() { return ArgSpec::positional_arg("tenant", "TENANT", "").require(); }
ArgSpec file_arg() { return ArgSpec::positional_arg("file", "FILE", "").path_value().require(); }

PlatformTenantCommand tenant_command_from_matches(Matches& matches) {
  auto [name, sub] = matches.take_subcommand();
  if (name == "list") return platform_tenant::List{};
  if (name == "show") return platform_tenant::Show{sub.take_required("tenant")};
  if (name == "update") {
    std::string tenant = sub.take_required("tenant");
    return platform_tenant::Update{std::move(tenant), sub.take_required("file")};
  }
  if (name == "delete") return platform_tenant::Delete{sub.take_required("tenant")};
  unknown_subcommand(matches, name);
}

PlatformCatalogCommand catalog_command_from_matches(Matches& matches) {
  auto [name, sub] = matches.take_subcommand();
  if (name == "import") return platform_catalog::Import{sub.take_required("file")};
  unknown_subcommand(matches, name);
}

}  // namespace

CommandSpec augment_platform_command(CommandSpec command) {
  CommandSpec tenant = group_spec("tenant", "Tenants");
  tenant.add(subcommand_spec("list", "Tenants"));
  tenant.add(subcommand_spec("show", "A tenant").add(tenant_arg()));
  tenant.add(
      subcommand_spec("update", "Update a tenant (JSON patch body from a file)").add(tenant_arg()).add(file_arg()));
  tenant.add(subcommand_spec("delete", "Delete a tenant").add(tenant_arg()));
  CommandSpec catalog = group_spec("catalog", "Catalog bundles");
  catalog.add(subcommand_spec("import", "Import a signed catalog bundle").add(file_arg()));
  CommandSpec audit = subcommand_spec("audit", "Platform audit events");
  audit.add(ArgSpec::option("tenant", "tenant", "TENANT", ""));
  audit.add(ArgSpec::option("action", "action", "ACTION", ""));
  command.add(std::move(tenant));
  command.add(std::move(catalog));
  command.add(std::move(audit));
  return command;
}

PlatformCommand platform_command_from_matches(Matches& matches) {
  auto [name, sub] = matches.take_subcommand();
  if (name == "tenant") return platform_admin::Tenant{tenant_command_from_matches(sub)};
  if (name == "catalog") return platform_admin::Catalog{catalog_command_from_matches(sub)};
  if (name == "audit") return platform_admin::Audit{sub.take_one("tenant"), sub.take_one("action")};
  unknown_subcommand(matches, name);
}

int run_platform_command(PlatformCommand command, CommandContext& ctx) {
  return std::visit([&](const auto& variant) { return run(variant, ctx); }, command);
}

constinit const CommandRecord kPlatformCommand =
    command_record<augment_platform_command, platform_command_from_matches, run_platform_command>(
        "platform", "Platform administration (platform admins)", Server::Called, Shape::Group);

}  // namespace qm::commands
