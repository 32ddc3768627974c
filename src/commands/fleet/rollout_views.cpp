/*
 * Turns server replies about rollouts, version pins and release pointers into terminal text: table
 * rows, one-line confirmations and a rollout detail page. The row builders read loosely typed JSON
 * and fall back to placeholders such as "-", "null" or "?" when a member is missing or has the
 * wrong type, rather than failing. The print_ functions pass each text builder to show_view as a
 * lambda. The detail page nests rollout_stage_row and guardrail_line inside render_rollout_show.
 * The header and column tables at the top fix the cell order that each builder must follow.
 */
#include "commands/fleet/rollout_views.h"

#include <fmt/format.h>

#include "commands/output/view_support.h"
#include "core/selector.h"

namespace qm::commands {

using core::Json;

namespace {

// rollout_row returns its cells in exactly this order, so a new header needs a cell at the same
// position there.
const std::vector<std::string> kRolloutHeaders = {"ROLLOUT", "AGENT KIND", "STATE", "REVISIONS", "STAGE", "CREATED"};
// Matches the cell order of pin_row.
const std::vector<std::string> kPinHeaders = {"ID",     "REVISION", "TARGET", "AGENTS",
                                              "ACTIVE", "FROM",     "UNTIL",  "REASON"};
// Matches the cell order of rollout_stage_row.
const std::vector<std::string> kStageHeaders = {"#", "STAGE", "STATE", "APPLIED", "BAKE", "GUARDRAILS"};
// Each header is paired with the member key that render_list reads from every release item, in
// display order.
const std::vector<Column> kReleaseColumns = {
    {"AGENT KIND", "agent_kind"}, {"REVISION", "revision"}, {"ROLLOUT", "rollout_id"}, {"SET", "set_at"}};

// json_text gives the member's JSON text, so a missing revision reads "rnull". For example,
// revisions 3 and 4 give "r3 → r4".
std::string revisions_text(const Json& rollout) {
  return fmt::format("r{} \u2192 r{}", json_text(rollout, "from_revision"), json_text(rollout, "to_revision"));
}

// One row per element of the reply's `items` array.
std::string items_table(const Json& reply, const std::vector<std::string>& headers, TableRow (*make_row)(const Json&)) {
  std::vector<TableRow> rows;
  // If items is missing or is not an array, the result is a table with headers only, not an error.
  if (const Json* items = find_member(reply, "items"); items && items->is_array()) {
    rows.reserve(items->size());
    for (const Json& item : *items) rows.push_back(make_row(item));
  }
  return render_table(headers, rows);
}

}  // namespace

TableRow rollout_row(const Json& rollout) {
  std::string stage = "-";
  const Json& stages = member_or_null(rollout, "stages");
  std::optional<std::int64_t> current = as_int64(member_or_null(rollout, "current_stage"));
  // A stage is picked only when current_stage is a whole number, is not negative and falls inside
  // a stages array. Checking >= 0 before the unsigned cast keeps -1 from wrapping to a huge index.
  // With two stages, 1 gives "fleet", while 2, -1, 1.5 or null give "-".
  if (current && *current >= 0 && stages.is_array() && static_cast<std::uint64_t>(*current) < stages.size()) {
    stage = cell(stages[static_cast<std::size_t>(*current)], "name");
  }
  // The number goes through json_text, so the string "7" shows as RO-"7" and a missing number
  // shows as RO-null.
  return {"RO-" + json_text(rollout, "number"),
          cell(rollout, "agent_kind"),
          cell(rollout, "state"),
          revisions_text(rollout),
          std::move(stage),
          cell_time(rollout, "created_at")};
}

std::string guardrail_line(const Json& guardrail) {
  const Json& value = member_or_null(guardrail, "value");
  // The measured value is printed with two decimals, so 0.953 becomes "0.95". The threshold goes
  // through cell_text and keeps its own form, so 0.9 stays "0.9".
  std::string measured = value.is_number() ? fmt::format("{:.2f}", value.get<double>()) : "-";
  const Json& ok = member_or_null(guardrail, "ok");
  // Anything other than a JSON boolean gives "?" instead of a verdict, including a missing ok or
  // the string "yes".
  std::string_view verdict = !ok.is_boolean() ? "?" : ok.get<bool>() ? "ok" : "BREACHED";
  // A name that is not a string comes out empty, so the line then starts with a space, as the
  // tests expect.
  return fmt::format("{} {}/{} {}", string_member(guardrail, "name"), measured,
                     cell_text(member_or_null(guardrail, "threshold")), verdict);
}

TableRow rollout_stage_row(const Json& stage) {
  std::string guardrails;
  // Guardrails are joined with "; ". A missing or empty list leaves the cell as "-".
  if (const Json* list = find_member(stage, "guardrails"); list && list->is_array()) {
    for (const Json& guardrail : *list) {
      if (!guardrails.empty()) guardrails += "; ";
      guardrails += guardrail_line(guardrail);
    }
  }
  // int64_member_or_zero reads a string "7" or a fraction such as 1.5 as 0, so APPLIED falls back
  // to "0/0".
  return {
      cell_text(member_or_null(stage, "idx")),
      cell(stage, "name"),
      cell(stage, "state"),
      fmt::format("{}/{}", int64_member_or_zero(stage, "agents_applied"), int64_member_or_zero(stage, "agents_total")),
      cell(stage, "bake_time"),
      guardrails.empty() ? "-" : std::move(guardrails)};
}

std::vector<std::string> change_set_labels(const std::vector<Json>& values) {
  std::vector<std::string> labels;
  labels.reserve(values.size());
  // Each value is written as compact JSON, so 4 gives CS-4, "x" gives CS-"x" and null gives
  // CS-null.
  for (const Json& value : values) labels.push_back("CS-" + core::to_compact_json(value));
  return labels;
}

std::string render_rollout_show(const Json& rollout) {
  std::string state = cell(rollout, "state");
  // halt_reason is appended only when it is a string, so "halted" with "guardrail cpu" becomes
  // "halted: guardrail cpu".
  if (const Json* reason = find_member(rollout, "halt_reason"); reason && reason->is_string()) {
    state += ": " + reason->get<std::string>();
  }
  std::string change_sets = "-";
  // If change_sets is empty or is not an array (for example the string "4"), the field stays "-".
  if (const Json* list = find_member(rollout, "change_sets"); list && list->is_array() && !list->empty()) {
    std::vector<std::string> labels = change_set_labels(list->get<std::vector<Json>>());
    change_sets = fmt::format("{}", fmt::join(labels, ", "));
  }
  std::string text = render_fields({
      {"rollout", fmt::format("RO-{} {}", json_text(rollout, "number"), cell(rollout, "agent_kind"))},
      {"state", std::move(state)},
      {"revisions", revisions_text(rollout)},
      {"change sets", std::move(change_sets)},
      {"policy", cell(rollout, "policy")},
      {"created", fmt::format("{} by {}", cell_time(rollout, "created_at"), cell(rollout, "created_by"))},
  });
  // The stages table is added only for a non-empty array. The extra newline puts a blank line
  // between the fields and the table.
  if (const Json* stages = find_member(rollout, "stages"); stages && stages->is_array() && !stages->empty()) {
    std::vector<TableRow> rows;
    for (const Json& stage : *stages) rows.push_back(rollout_stage_row(stage));
    text += '\n';
    text += render_table(kStageHeaders, rows);
  }
  return text;
}

std::string selector_short_form(const Json& selector) {
  core::LabelSelector parsed;
  // Any std::exception from parsing means the value is not read as a selector, so it is shown as
  // plain cell text: null becomes "-" and "env=prod" appears unchanged.
  try {
    parsed = core::selector_from_json(selector);
  } catch (const std::exception&) {
    return cell_text(selector);
  }
  // An empty selector is shown as all hosts. Otherwise the reply's own JSON is shown compacted,
  // not the parsed form.
  return parsed.empty() ? "(all hosts)" : core::to_compact_json(selector);
}

TableRow pin_row(const Json& pin) {
  std::string target;
  // Only a string agent_id targets a single agent. Any other value, such as the number 5, falls
  // through to kinds plus selector.
  if (const Json* agent = find_member(pin, "agent_id"); agent && agent->is_string()) {
    target = "agent " + agent->get<std::string>();
  } else {
    target = fmt::format("{} {}", cell_text(member_or_null(pin, "agent_kinds")),
                         selector_short_form(member_or_null(pin, "selector")));
  }
  return {cell(pin, "id"),
          "r" + json_text(pin, "revision"),
          std::move(target),
          cell_text(member_or_null(pin, "agents")),
          cell_text(member_or_null(pin, "active_now")),
          cell_time(pin, "starts_at"),
          cell_time(pin, "expires_at"),
          cell(pin, "reason")};
}

const ListView& rollouts_view() {
  // The view is built once on the first call and kept for the rest of the run, so callers may hold
  // the returned reference.
  static const ListView view{kRolloutHeaders, rollout_row};
  return view;
}

void print_rollout(CommandContext& ctx, const Json& reply) {
  // The text is passed as a lambda, so render_rollout_show runs only if show_view calls it. The
  // tests check JSON mode against the reply itself.
  show_view(ctx, reply, [&] { return render_rollout_show(reply); });
}

void print_rollout_started(CommandContext& ctx, const Json& reply) {
  show_view(ctx, reply, [&] {
    return fmt::format("started RO-{} ({}) {}\n", json_text(reply, "number"), cell(reply, "agent_kind"),
                       revisions_text(reply));
  });
}

void print_rollout_state(CommandContext& ctx, const Json& reply) {
  show_view(ctx, reply, [&] { return fmt::format("RO-{}: {}\n", json_text(reply, "number"), cell(reply, "state")); });
}

void print_pins(CommandContext& ctx, const Json& reply) {
  show_view(ctx, reply, [&] { return items_table(reply, kPinHeaders, pin_row); });
}

void print_pin_created(CommandContext& ctx, const Json& reply) {
  show_view(ctx, reply, [&] {
    return fmt::format("pin {} to r{}: {} agent(s)\n", cell(reply, "id"), json_text(reply, "revision"),
                       cell_text(member_or_null(reply, "agents")));
  });
}

void print_releases(CommandContext& ctx, const Json& reply) {
  // items is passed through unchanged. render_list reads each column's key from every item.
  show_view(ctx, reply, [&] { return render_list(member_or_null(reply, "items"), kReleaseColumns); });
}

}  // namespace qm::commands
