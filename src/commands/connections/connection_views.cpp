/*
 * Turns JSON replies about connections, their runs and inventory records into terminal text:
 * tables for lists and aligned field blocks for single objects. Each print function hands
 * show_view a render callback; the tests show that JSON mode prints the reply as it came, so the
 * callbacks only shape table-mode text. List views whose columns are not plain members of the
 * reply build them on a copy of each item through render_derived_list. A run renders as its own
 * fields followed by render_run_effect, which adds counters, per-host label changes, member
 * changes and, when problem_count is a positive integer, the problems. Members that are missing or
 * of another type give a dash or an empty text, or are skipped, rather than failing.
 */
#include "commands/connections/connection_views.h"

#include <fmt/format.h>

#include "commands/output/table.h"
#include "commands/output/terminal_text.h"
#include "commands/output/view_support.h"

namespace qm::commands {

using core::Json;

namespace {

// Used where the text is built here rather than by the cell helpers, which show "-" instead.
// Examples are a label with no "before" and a credential that is not set.
constexpr std::string_view kEnDash = "\u2013";

// The second text of each column is the item member it reads. "last" and "held" are not in the
// server's items; print_connection_list adds them before rendering.
const std::vector<Column> kConnectionColumns = {{"NAME", "name"},       {"KIND", "kind"},     {"KEYS", "label_keys"},
                                                {"ENABLED", "enabled"}, {"LAST RUN", "last"}, {"HELD", "held"}};
// "hosts" and "agents" are copied up from each item's nested effect by print_connection_runs.
const std::vector<Column> kRunColumns = {
    {"ID", "id"},         {"TRIGGER", "trigger"},   {"STATE", "state"},       {"HOSTS", "hosts"},
    {"AGENTS", "agents"}, {"EXCEEDED", "exceeded"}, {"CREATED", "created_at"}};
const std::vector<Column> kRecordColumns = {
    {"KEY", "key"}, {"HOST", "host"}, {"LABELS", "labels"}, {"AGENTS", "agents"}, {"LAST SEEN", "last_seen_at"}};

// Renders a copy of the reply's `items` whose object elements got derived
// members from `derive`; elements of other kinds are left as they are.
template <typename Derive>
std::string render_derived_list(const Json& reply, const std::vector<Column>& columns, Derive derive) {
  // A copy, so that derive never writes into the caller's reply. If `items` is missing or not an
  // array, it goes to render_list unchanged, and the tests show only the header row then.
  Json items = member_or_null(reply, "items");
  if (items.is_array()) {
    for (Json& item : items) {
      if (item.is_object()) derive(item);
    }
  }
  return render_list(items, columns);
}

std::string text_or_dash(const Json& value, std::string_view key) {
  const Json& member = member_or_null(value, key);
  // Only a string member is shown. A number, null or missing "before"/"after" all give the en
  // dash.
  return member.is_string() ? member.get<std::string>() : std::string(kEnDash);
}

// One indented line of an effect's detail: the server's texts in it show
// their control characters escaped, as in the fields above it.
std::string detail_line(std::string_view text) { return "  " + one_line_text(text) + "\n"; }

// Builds one line per host. For example,
// {"host":"db1","created":true,"labels":{"env":{"before":"dev","after":"prod"}}} gives "  db1
// (created): env: dev ... prod", with the label's before and after texts around a separator.
// Several labels are joined by ", ".
std::string host_change_line(const Json& change) {
  std::string labels;
  // When `labels` is not an object (for example the string "x"), the line keeps the host part and
  // has an empty label list.
  if (const Json* changes = find_member(change, "labels"); changes && changes->is_object()) {
    for (const auto& [key, label] : changes->items()) {
      if (!labels.empty()) labels += ", ";
      labels += fmt::format("{}: {} \u2192 {}", key, text_or_dash(label, "before"), text_or_dash(label, "after"));
    }
  }
  // string_member yields an empty text for a non-string host, so {"host":7} gives "  : ".
  return detail_line(fmt::format("{}{}: {}", string_member(change, "host"),
                                 is_true_member(change, "created") ? " (created)" : "", labels));
}

}  // namespace

std::string render_run_effect(const Json& effect) {
  // cell_text joins arrays with commas ("env,tier") and gives "-" for missing members and empty
  // arrays, as the tests show.
  auto value = [&](std::string_view key) { return cell_text(member_or_null(effect, key)); };
  std::string text = render_fields({
      {"records", value("records")},
      {"matched", value("matched")},
      {"hosts created", value("hosts_created")},
      {"hosts changed", value("hosts_changed")},
      {"hosts losing labels", value("hosts_losing_labels")},
      {"agents changed", fmt::format("{} of {}", value("agents_changed"), value("agents_total"))},
      {"keys changed", value("keys_changed")},
      {"sensitive keys", value("sensitive_keys")},
      {"members added", value("members_added")},
      {"members removed", value("members_removed")},
      {"members pending", value("members_pending")},
  });
  // Changes are listed only when `changes` is an array; any other value adds no lines.
  if (const Json* changes = find_member(effect, "changes"); changes && changes->is_array()) {
    for (const Json& change : *changes) text += host_change_line(change);
  }
  if (const Json* changes = find_member(effect, "member_changes"); changes && changes->is_array()) {
    for (const Json& change : *changes) {
      // The three texts are joined by single spaces, so a null user and a missing team give
      // "remove" followed by two spaces.
      text += detail_line(fmt::format("{} {} {}", string_member(change, "change"), string_member(change, "user"),
                                      string_member(change, "team")));
    }
  }
  // Any whole number above zero counts, also one beyond the signed range;
  // a number written with a point or an exponent does not.
  const Json& problem_count = member_or_null(effect, "problem_count");
  // Worked cases: 2 and 18446744073709551615 count. 0 and -1 are integers but not above zero, and
  // "2", null and a missing member are not integers. Whenever the result is false, the heading and
  // the problems are left out even if `problems` has entries.
  bool has_problems = problem_count.is_number_unsigned()  ? problem_count.get<std::uint64_t>() > 0
                      : problem_count.is_number_integer() ? problem_count.get<std::int64_t>() > 0
                                                          : false;
  if (has_problems) {
    // The count is printed through to_compact_json, so the full unsigned value appears unchanged.
    // The heading stands alone when `problems` is missing or not an array.
    text += fmt::format("\nproblems ({}):\n", core::to_compact_json(problem_count));
    if (const Json* problems = find_member(effect, "problems"); problems && problems->is_array()) {
      for (const Json& problem : *problems) {
        text += detail_line(fmt::format("{} {}: {}", string_member(problem, "code"), string_member(problem, "key"),
                                        string_member(problem, "detail")));
      }
    }
  }
  return text;
}

std::string render_connection_run(const Json& run) {
  std::string text = render_fields({
      {"run", cell(run, "id")},
      {"state", cell(run, "state")},
      {"error", cell(run, "error")},
      {"exceeded", cell(run, "exceeded")},
      {"approver", cell(run, "approver")},
      {"created", cell(run, "created_at")},
  });
  // A missing or non-object effect still appends every counter line with dashes.
  return text + render_run_effect(member_or_null(run, "effect"));
}

void print_connection_list(CommandContext& ctx, const Json& reply) {
  show_view(ctx, reply, [&] {
    // Any "last" or "held" member already in an item is overwritten. "last" becomes null when
    // last_run or its state is absent, and "held" is true only for an object held_run.
    return render_derived_list(reply, kConnectionColumns, [](Json& item) {
      Json last = member_or_null(member_or_null(item, "last_run"), "state");
      bool held = member_or_null(item, "held_run").is_object();
      item["last"] = std::move(last);
      item["held"] = held;
    });
  });
}

void print_connection_runs(CommandContext& ctx, const Json& reply) {
  show_view(ctx, reply, [&] {
    return render_derived_list(reply, kRunColumns, [](Json& item) {
      // Copies the two counters out of the nested effect so flat columns can read them. Missing
      // counters become null and replace stale top-level values.
      const Json& effect = member_or_null(item, "effect");
      Json agents = member_or_null(effect, "agents_changed");
      Json hosts = member_or_null(effect, "hosts_changed");
      item["agents"] = std::move(agents);
      item["hosts"] = std::move(hosts);
    });
  });
}

void print_inventory_records(CommandContext& ctx, const Json& reply) {
  // Records need no derived columns. A reply without an `items` array renders only the header.
  show_view(ctx, reply, [&] { return render_list(member_or_null(reply, "items"), kRecordColumns); });
}

void print_connection(CommandContext& ctx, const Json& reply) {
  show_view(ctx, reply, [&] {
    std::string text = render_fields({
        {"connection", cell(reply, "name")},
        {"kind", cell(reply, "kind")},
        {"config", json_text(reply, "config")},
        {"credential", is_true_member(reply, "credential_set") ? "set" : std::string(kEnDash)},
        {"label keys", cell(reply, "label_keys")},
        {"limits", json_text(reply, "limits")},
        {"enabled", cell(reply, "enabled")},
    });
    const Json& held = member_or_null(reply, "held_run");
    const Json& last = member_or_null(reply, "last_run");
    // The held run is shown first, then the last run only when it is a different run.
    if (held.is_object()) text += "\nheld run:\n" + render_connection_run(held);
    // With no held run, member_or_null(held, "id") is null. A last run that has an id is then
    // shown, but a last run without an id compares null to null and is skipped.
    if (last.is_object() && member_or_null(last, "id") != member_or_null(held, "id")) {
      text += "\nlast run:\n" + render_connection_run(last);
    }
    return text;
  });
}

void print_connection_run(CommandContext& ctx, const Json& reply) {
  show_view(ctx, reply, [&] { return render_connection_run(reply); });
}

void print_connection_check(CommandContext& ctx, const Json& reply) {
  show_view(ctx, reply, [&] {
    return render_fields({{"status", cell(reply, "status")},
                          {"checked", cell(reply, "checked_at")},
                          {"version", cell(reply, "version")}});
  });
}

void print_inventory_push(CommandContext& ctx, const Json& reply, bool held) {
  show_view(ctx, reply, [&] {
    std::string text = render_run_effect(member_or_null(reply, "effect"));
    // `held` comes from the caller; the line names the exceeded limits and the approver through
    // cell_text.
    if (held) {
      text += fmt::format("would be held: exceeds {} (decided by {})\n", cell_text(member_or_null(reply, "exceeded")),
                          cell_text(member_or_null(reply, "approver")));
    }
    return text;
  });
}

}  // namespace qm::commands
