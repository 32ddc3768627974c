#pragma once
// `quillctl platform`: the work of platform administrators across tenants.
//
//   platform tenant list                GET    /api/v1/platform/tenants (every page)
//   platform tenant show TENANT         GET    /api/v1/platform/tenants/{id}
//   platform tenant update TENANT FILE  PATCH  /api/v1/platform/tenants/{id}, the file's JSON
//   platform tenant delete TENANT       DELETE /api/v1/platform/tenants/{id}  "deleting tenant {TENANT}"
//   platform catalog import FILE        POST   /api/v1/platform/catalog/bundles, the file's bytes
//                                              (application/octet-stream)          "imported {path}"
//   platform audit [--tenant T] [--action A]
//                                       GET    /api/v1/platform/audit/events?tenant_id=…&action=… (every page)
//
// TENANT is an id or a slug (resolve_tenant), resolved before anything else
// (before FILE is read). A catalog import answered 202 with a string "id"
// is an operation: it is awaited unless --no-wait is in force, and one that
// ends "failed" fails the command with "catalog import failed: {detail}"
// (exit status 1) after JSON mode printed the operation. Each subcommand's
// record below is filled by its row (platform_command.cpp).
#include <cstddef>
#include <optional>
#include <string>

#include "commands/framework/command_record.h"

namespace qm::commands {

namespace platform_tenant {
struct List {};
struct Show {
  std::string tenant;
};
struct Update {
  std::string tenant;
  std::string file;
};
struct Delete {
  std::string tenant;
};
}  // namespace platform_tenant

namespace platform_catalog {
struct Import {
  std::string file;
};
}  // namespace platform_catalog

namespace platform_admin {
struct Audit {
  std::optional<std::string> tenant;
  std::optional<std::string> action;
};
}  // namespace platform_admin

// The most a catalog bundle file may hold: the bundle is sent whole in one
// request, so it is read into memory; past this it is refused unread.
inline constexpr std::size_t kMaxCatalogBundleBytes = std::size_t{256} << 20;

extern const CommandRecord kPlatformCommand;

}  // namespace qm::commands
