/*
 * Turns fleet replies from the server into terminal text: the hosts and agents lists, one host's
 * detail, label and owner changes, agent summaries and placements. Host, label-source and
 * matching-file tables are declared as columns and rendered by column_view and render_list. The
 * agents table is built row by row by agents_table_row, which both agents_view and print_host's
 * agents section use. Every print_ function except print_host hands the reply to show_view with a
 * lambda that builds the text; print_host checks ctx.json itself. As the tests show, missing or
 * wrongly typed members render as "-" rather than failing.
 */
#include "commands/fleet/fleet_views.h"

#include <fmt/format.h>

#include "commands/output/group_table.h"
#include "commands/output/table_rows.h"
#include "commands/output/terminal_text.h"
#include "commands/output/view_support.h"

namespace qm::commands {

using core::Json;

namespace {

// Each pair is a header and the reply member its cells are read from; hosts_view builds the hosts
// list from these.
const std::vector<Column> kHostColumns = {
    {"NAME", "name"}, {"KIND", "kind"}, {"OWNER", "owner"}, {"LAST SEEN", "last_seen_at"}, {"LABELS", "labels"}};
// Columns of the host's label_sources rows in print_host; the tests show a true effective printed
// as yes.
const std::vector<Column> kLabelSourceColumns = {
    {"KEY", "key"}, {"VALUE", "value"}, {"SOURCE", "source"}, {"EFFECTIVE", "effective"}};
// Columns of the matching spec files listed at the end of a host's detail.
const std::vector<Column> kMatchingFileColumns = {
    {"PATH", "path"}, {"KIND", "kind"}, {"AGENT KIND", "agent_kind"}, {"PRECEDENCE", "precedence"}};

// Header order must match the push order in agents_table_row, which reserves exactly this many
// cells.
const std::vector<std::string> kAgentHeaders = {"HOST", "KIND",    "VERSION", "HEALTH",
                                                "SYNC", "DESIRED", "APPLIED", "FLAGS"};
// Header order matches the brace list that print_placements builds for each group row.
const std::vector<std::string> kPlacementHeaders = {"PLACEMENT", "OWNER",     "LABEL", "SPREAD",
                                                    "PICKED",    "SHORTFALL", "HOSTS"};

// "r{}" with the record's revision when it is a signed 64-bit integer.
std::string revision_cell(const Json& agent, std::string_view record) {
  // A missing record or revision, a string, a fraction or a value past the int64 range all give
  // "-"; {"revision":12} gives "r12" and -3 gives "r-3".
  std::optional<std::int64_t> revision = as_int64(member_or_null(member_or_null(agent, record), "revision"));
  return revision ? fmt::format("r{}", *revision) : "-";
}

}  // namespace

// Pushes one cell per header in kAgentHeaders order; a value that is not an object still yields
// eight "-" cells.
TableRow agents_table_row(const Json& agent) {
  TableRow row;
  row.reserve(kAgentHeaders.size());
  row.push_back(cell(agent, "host_name"));
  row.push_back(cell(agent, "kind"));
  row.push_back(cell(agent, "version"));
  row.push_back(cell(agent, "health"));
  std::string sync = cell(agent, "sync");
  // The reason is appended only when it is a JSON string: "drift" with "render failed" gives
  // "drift (render failed)", an empty reason gives "stale ()", and a numeric reason is dropped.
  if (const Json* reason = find_member(agent, "sync_reason"); reason && reason->is_string()) {
    sync += " (";
    sync += reason->get_ref<const std::string&>();
    sync += ')';
  }
  row.push_back(std::move(sync));
  row.push_back(revision_cell(agent, "desired"));
  row.push_back(revision_cell(agent, "applied"));
  std::string flags;
  // Only a literal true counts, so "pending_approval":"yes" sets no flag; with both set the flags
  // join as "pending-approval,quarantined".
  if (is_true_member(agent, "pending_approval")) flags = "pending-approval";
  if (is_true_member(agent, "quarantined")) flags += flags.empty() ? "quarantined" : ",quarantined";
  // No flag prints as "-", so the column is never blank.
  row.push_back(flags.empty() ? "-" : std::move(flags));
  return row;
}

std::string render_agents_table(const Json& agents) {
  // The header line is printed even when no row is added.
  TableRows rows(kAgentHeaders);
  if (agents.is_array()) {
    for (const Json& agent : agents) rows.add(agents_table_row(agent));
  }
  return rows.text();
}

const ListView& hosts_view() {
  // A function-local static is built on the first call and shared by later calls, so the returned
  // reference stays valid.
  static const ListView view = column_view(kHostColumns);
  return view;
}

const ListView& agents_view() {
  // Rows come from agents_table_row, so the agents list and a host's agents section render agents
  // the same way.
  static const ListView view{kAgentHeaders, agents_table_row};
  return view;
}

void print_host(CommandContext& ctx, const Json& host, const Json& files) {
  if (ctx.json) {
    print_json(ctx, Json{{"host", host}, {"files", files}});
    return;
  }
  // Field labels are aligned by render_fields; cell_time formats last_seen_at instead of printing
  // it as received.
  std::string text = render_fields({{"name", cell(host, "name")},
                                    {"kind", cell(host, "kind")},
                                    {"owner", cell(host, "owner")},
                                    {"last seen", cell_time(host, "last_seen_at")}});
  text += "\nlabels:\n";
  // A missing label_sources or agents member is passed on as null and gives that section's header
  // alone, indented like the rows.
  text += indent_lines(render_list(member_or_null(host, "label_sources"), kLabelSourceColumns));
  text += "\nagents:\n";
  text += indent_lines(render_agents_table(member_or_null(host, "agents")));
  text += "\nmatching spec objects:\n";
  // The matching files come from the second reply's items, not from the host.
  text += indent_lines(render_list(member_or_null(files, "items"), kMatchingFileColumns));
  write_stdout(ctx, text);
}

void print_host_labels(CommandContext& ctx, const Json& reply) {
  // cell_text renders the labels object as key=value pairs, e.g. "web1: env=prod,team=db", or "-"
  // when there are none.
  show_view(ctx, reply,
            [&] { return fmt::format("{}: {}\n", cell(reply, "name"), cell_text(member_or_null(reply, "labels"))); });
}

void print_owner_changed(CommandContext& ctx, const Json& reply) {
  show_view(ctx, reply, [&] {
    std::vector<std::string> hosts;
    // Entries that are not strings are skipped and not counted, so ["a",7,"b"] reports 2 hosts; a
    // hosts member that is not an array reports 0.
    if (const Json* list = find_member(reply, "hosts"); list && list->is_array()) {
      for (const Json& host : *list) {
        if (host.is_string()) hosts.push_back(one_line_text(host.get_ref<const std::string&>()));
      }
    }
    std::string text = fmt::format("owner changed on {} host(s)\n", hosts.size());
    for (const std::string& host : hosts) text += fmt::format("  {}\n", host);
    return text;
  });
}

void print_agents_summary(CommandContext& ctx, const Json& reply, const std::vector<std::string>& group_keys) {
  show_view(ctx, reply, [&] {
    // Headers follow the group keys in the order given, then AGENTS.
    std::vector<std::string> headers = group_headers(group_keys);
    headers.emplace_back("AGENTS");
    std::vector<TableRow> rows;
    if (const Json* groups = find_member(reply, "groups"); groups && groups->is_array()) {
      for (const Json& group : *groups) {
        // One cell per key; the tests show a key that is absent from a group's key object printed
        // as "-".
        TableRow row = group_key_cells(group_keys, group);
        row.push_back(cell_text(member_or_null(group, "count")));
        rows.push_back(std::move(row));
      }
    }
    // The total line is always appended, with "-" when the reply has no total.
    return render_table(headers, rows) + fmt::format("total: {}\n", cell_text(member_or_null(reply, "total")));
  });
}

void print_placements(CommandContext& ctx, const Json& reply) {
  show_view(ctx, reply, [&] {
    std::vector<TableRow> rows;
    if (const Json* items = find_member(reply, "items"); items && items->is_array()) {
      for (const Json& placement : *items) {
        const Json* groups = find_member(placement, "groups");
        // A placement without a groups array adds no rows; each group becomes its own row,
        // repeating the placement's name, owner and label.
        if (!groups || !groups->is_array()) continue;
        for (const Json& group : *groups) {
          const Json& hosts = member_or_null(group, "hosts");
          // PICKED counts the listed hosts, and a hosts member that is not an array counts 0; a
          // count that is missing or not an int64 is 0.
          std::int64_t picked = hosts.is_array() ? static_cast<std::int64_t>(hosts.size()) : 0;
          std::int64_t count = int64_member_or_zero(group, "count");
          // Shortfall never goes negative: count 3 with 2 hosts gives 1, while 5 hosts against
          // count 3 gives 0 and PICKED 5/3.
          std::string shortfall = count > picked ? std::to_string(count - picked) : "0";
          rows.push_back({cell(placement, "name"), cell(placement, "owner"), cell(placement, "label"),
                          cell(group, "spread_value"), fmt::format("{}/{}", picked, count), std::move(shortfall),
                          cell_text(hosts)});
        }
      }
    }
    return render_table(kPlacementHeaders, rows);
  });
}

}  // namespace qm::commands
