/*
 * Renders replies about secrets as terminal text: a list of secrets, one secret's fields followed
 * by its versions table, the line printed after a write, and a shared view for delivery lists.
 * Each printer passes show_view a callback that builds the text, and the table layouts come from
 * the column lists declared below.
 */
#include "commands/fleet/secret_views.h"

#include <fmt/format.h>

#include "commands/output/table.h"
#include "commands/output/terminal_text.h"
#include "commands/output/view_support.h"

namespace qm::commands {

using core::Json;

namespace {

// Keys that begin with a slash reach into nested members; the test expects the spec_objects array
// to show comma-joined and absent values to show as '-'.
const std::vector<Column> kSecretColumns = {{"NAME", "name"},
                                            {"OWNER", "owner"},
                                            {"CURRENT", "current_version"},
                                            {"MIN ASSURANCE", "min_assurance"},
                                            {"SPEC REFS", "/referenced_by/spec_objects"},
                                            {"AGENTS", "/referenced_by/agents"}};
const std::vector<Column> kVersionColumns = {
    {"VERSION", "version"}, {"STATE", "state"}, {"BY", "created_by"}, {"AT", "created_at"}, {"COMMENT", "comment"}};
const std::vector<Column> kDeliveryColumns = {{"TIME", "ts"},         {"VERSION", "version"},
                                              {"HOST", "host"},       {"AGENT", "agent_id"},
                                              {"CHANNEL", "channel"}, {"ASSURANCE", "assurance"}};

// Shared by the list printers: the rows come from the reply's items member, so a reply without
// items renders as a header-only table.
void show_list(CommandContext& ctx, const Json& reply, const std::vector<Column>& columns) {
  show_view(ctx, reply, [&] { return render_list(member_or_null(reply, "items"), columns); });
}

}  // namespace

void print_secrets(CommandContext& ctx, const Json& reply) { show_list(ctx, reply, kSecretColumns); }
// Built once on the first call and returned by reference, so every caller shares one ListView.
const ListView& secret_deliveries_view() {
  static const ListView view = column_view(kDeliveryColumns);
  return view;
}

void print_secret(CommandContext& ctx, const Json& reply) {
  show_view(ctx, reply, [&] {
    // A reply without referenced_by still renders; the test expects '-' for both fields read from
    // it.
    const Json& references = member_or_null(reply, "referenced_by");
    std::string text = render_fields({
        {"name", cell(reply, "name")},
        {"owner", cell(reply, "owner")},
        {"description", cell(reply, "description")},
        {"min assurance", cell(reply, "min_assurance")},
        {"grant", cell_text(member_or_null(reply, "grant"))},
        {"current version", cell(reply, "current_version")},
        {"referenced by", cell_text(member_or_null(references, "spec_objects"))},
        {"agents", cell_text(member_or_null(references, "agents"))},
    });
    // A blank line separates the fields from the versions table, which keeps its header even when
    // versions is absent.
    text += '\n';
    text += render_list(member_or_null(reply, "versions"), kVersionColumns);
    return text;
  });
}

void print_secret_written(CommandContext& ctx, const Json& reply, std::string_view name) {
  // The name comes from the command line, not from the reply, and is passed through one_line_text
  // before formatting.
  show_view(ctx, reply,
            [&] { return fmt::format("{}: version {} written\n", one_line_text(name), cell(reply, "version")); });
}

}  // namespace qm::commands
