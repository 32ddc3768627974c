/*
 * Turns administration replies into text: tables of columns and blocks of labelled fields. Each
 * column table pairs a header title with the reply member it shows. show_list feeds a reply's
 * "items" array through render_list, while print_team and print_tenant build their field blocks by
 * hand. Every renderer is handed to show_view as a lambda together with the raw reply, which is
 * also what the JSON-mode checks compare against. The four views of lists that come in pages are
 * ListView objects made by column_view and kept in function-local statics, so each is built on its
 * first call and shared after that.
 */
#include "commands/admin/admin_views.h"

#include <set>
#include <vector>

#include <fmt/format.h>

#include "commands/output/table.h"
#include "commands/output/view_support.h"

namespace qm::commands {

using core::Json;

namespace {

// clang-format off
const std::vector<Column> kUserColumns = {{"ID", "id"},       {"KIND", "kind"},   {"NAME", "display_name"},
                                          {"SUBJECT", "subject"}, {"EMAIL", "email"}, {"TEAMS", "teams"},
                                          {"DISABLED", "disabled"}};
// clang-format on
// clang-format off
const std::vector<Column> kTeamColumns = {
    {"SLUG", "slug"}, {"NAME", "display_name"}, {"SOURCE", "source"}, {"EXTERNAL ID", "external_id"}, {"ID", "id"}};
// clang-format on
// clang-format off
const std::vector<Column> kMemberColumns = {
    {"MEMBER", "display_name"}, {"SUBJECT", "subject"}, {"EMAIL", "email"}, {"ID", "id"}};
// clang-format on
// clang-format off
const std::vector<Column> kRoleBindingColumns = {
    {"ID", "id"},          {"SUBJECT", "subject_kind"}, {"SUBJECT ID", "subject_id"},
    {"ROLE", "role"},      {"SCOPE", "scope"},          {"EXPIRES", "expires_at"},
    {"EXPIRED", "expired"}, {"REVIEW DUE", "review_due"}, {"REVIEWED", "reviewed_at"}};
// clang-format on
// clang-format off
const std::vector<Column> kServiceAccountColumns = {
    {"ID", "id"}, {"NAME", "name"}, {"OWNER", "owner"}, {"CREATED", "created_at"}};
// clang-format on
// clang-format off
const std::vector<Column> kTokenColumns = {{"ID", "id"},          {"NAME", "name"},
                                           {"PREFIX", "prefix"},  {"OWNER", "owner"},
                                           {"ROLES", "roles"},    {"EXPIRES", "expires_at"},
                                           {"LAST USED", "last_used_at"}, {"REVOKED", "revoked"}};
// clang-format on
// clang-format off
const std::vector<Column> kEnrollmentTokenColumns = {
    {"ID", "id"},           {"NAME", "name"},     {"AGENT KIND", "agent_kind"},     {"MODE", "mode"},
    {"PREFIX", "prefix"},   {"LABELS", "labels"}, {"USES", "uses"},                 {"MAX", "max_uses"},
    {"APPROVAL", "requires_approval"}, {"EXPIRES", "expires_at"}, {"REVOKED", "revoked"}};
// clang-format on
// clang-format off
const std::vector<Column> kTrustAnchorColumns = {{"ID", "id"},          {"NAME", "name"},
                                                 {"SUBJECT", "subject"}, {"NOT AFTER", "not_after"},
                                                 {"CRL", "crl_url"},     {"HOST MAPPING", "host_mapping"}};
// clang-format on
const std::vector<Column> kZoneColumns = {{"ID", "id"}, {"CIDR", "cidr"}, {"LABELS", "labels"}};
// clang-format off
const std::vector<Column> kAuditSinkColumns = {{"ID", "id"},          {"KIND", "kind"}, {"CONFIG", "config"},
                                               {"CURSOR", "cursor_seq"}, {"LAG", "lag"}, {"LAST ERROR", "last_error"}};
// clang-format on
// clang-format off
const std::vector<Column> kAuditEventColumns = {{"SEQ", "seq"},          {"TIME", "ts"},
                                                {"ACTOR", "actor_id"},   {"ACTION", "action"},
                                                {"OBJECT", "object_kind"}, {"ID", "object_id"},
                                                {"DETAILS", "details"}};
// clang-format on
// clang-format off
const std::vector<Column> kProviderColumns = {{"NAME", "name"},         {"KIND", "kind"},
                                              {"BASE URL", "base_url"}, {"API KEY", "api_key_set"},
                                              {"ENABLED", "enabled"},   {"MODELS", "models"}};
// clang-format on
// clang-format off
const std::vector<Column> kTenantColumns = {
    {"SLUG", "slug"}, {"NAME", "display_name"}, {"STATE", "state"}, {"ID", "id"}, {"CREATED", "created_at"}};
// clang-format on

void show_list(CommandContext& ctx, const Json& reply, const std::vector<Column>& columns) {
  // A reply without an "items" member gives render_list a null, which prints the header line
  // alone; the tests check this for every list here.
  show_view(ctx, reply, [&] { return render_list(member_or_null(reply, "items"), columns); });
}

// Field block of a tenant: its slug and name on one line, its state, then one "used / limit" line
// per resource named in either usage or limits. With usage {"hosts":4,"agents":12} and limits
// {"secrets":100,"agents":50} the lines are agents 12 / 50, hosts 4 / - and secrets - / 100, and
// every label is padded to the longest one.
std::string render_tenant(const Json& reply) {
  FieldList fields = {
      {"tenant", fmt::format("{} ({})", cell(reply, "slug"), cell(reply, "display_name"))},
      {"state", cell(reply, "state")},
  };
  const Json& usage = member_or_null(reply, "usage");
  const Json& limits = member_or_null(reply, "limits");
  // The names of `usage` in key order, then those found only in `limits`.
  std::vector<std::string> names;
  // The set has the transparent std::less<> comparator. insert(...).second is true only the first
  // time a name is seen, so a name present in both objects is listed once, at its place among
  // usage's names.
  std::set<std::string, std::less<>> seen;
  for (const Json* object : {&usage, &limits}) {
    // A usage or limits that is missing (null) or of another type, such as an array, adds no
    // names.
    if (!object->is_object()) continue;
    for (const auto& [name, value] : object->items()) {
      if (seen.insert(name).second) names.push_back(name);
    }
  }
  for (const std::string& name : names) {
    // A name present in only one object shows "-" on the other side; a member that is present but
    // null goes through cell_text, which the tests show as "-" as well.
    const Json* used = find_member(usage, name);
    const Json* limit = find_member(limits, name);
    fields.emplace_back(name, fmt::format("{} / {}", used ? cell_text(*used) : "-", limit ? cell_text(*limit) : "-"));
  }
  return render_fields(fields);
}

}  // namespace

// A function-local static is initialized once, on the first call and thread-safely under C++11
// rules, and is returned by reference so callers can hold it for the life of the program.
const ListView& users_view() {
  static const ListView view = column_view(kUserColumns);
  return view;
}

const ListView& teams_view() {
  static const ListView view = column_view(kTeamColumns);
  return view;
}

const ListView& audit_events_view() {
  static const ListView view = column_view(kAuditEventColumns);
  return view;
}

const ListView& tenants_view() {
  static const ListView view = column_view(kTenantColumns);
  return view;
}

// These lists come in one reply rather than in pages: each shows its reply's items under its own
// column table.
void print_role_bindings(CommandContext& ctx, const Json& reply) { show_list(ctx, reply, kRoleBindingColumns); }
void print_service_accounts(CommandContext& ctx, const Json& reply) { show_list(ctx, reply, kServiceAccountColumns); }
void print_tokens(CommandContext& ctx, const Json& reply) { show_list(ctx, reply, kTokenColumns); }
void print_enrollment_tokens(CommandContext& ctx, const Json& reply) { show_list(ctx, reply, kEnrollmentTokenColumns); }
void print_trust_anchors(CommandContext& ctx, const Json& reply) { show_list(ctx, reply, kTrustAnchorColumns); }
void print_zones(CommandContext& ctx, const Json& reply) { show_list(ctx, reply, kZoneColumns); }
void print_audit_sinks(CommandContext& ctx, const Json& reply) { show_list(ctx, reply, kAuditSinkColumns); }
void print_assistant_providers(CommandContext& ctx, const Json& reply) { show_list(ctx, reply, kProviderColumns); }

void print_team(CommandContext& ctx, const Json& reply) {
  show_view(ctx, reply, [&] {
    // Every label is padded to "external id:", the longest, and a missing member shows as "-".
    std::string text = render_fields({{"team", cell(reply, "slug")},
                                      {"name", cell(reply, "display_name")},
                                      {"source", cell(reply, "source")},
                                      {"external id", cell(reply, "external_id")},
                                      {"id", cell(reply, "id")}});
    // The field block ends in its own newline, so this one leaves a blank line before the member
    // table; a team without members still gets the table's header.
    text += '\n';
    text += render_list(member_or_null(reply, "members"), kMemberColumns);
    return text;
  });
}

void print_tenant(CommandContext& ctx, const Json& reply) {
  show_view(ctx, reply, [&] { return render_tenant(reply); });
}

}  // namespace qm::commands
