/*
 * Holds the column sets and text views of journeys, journey runs, runner states, and exploration
 * runners and sessions. Each print function hands show_view the reply and a renderer, and the
 * tests exercise both in table and in JSON mode. Lists render the reply's "items" with one of the
 * column tables. Column entries starting with "/" read nested members, such as the runners counts.
 */
#include "commands/journey/journey_views.h"

#include <vector>

#include <fmt/format.h>

#include "commands/output/table.h"
#include "commands/output/terminal_text.h"
#include "commands/output/view_support.h"

namespace qm::commands {

using core::Json;

namespace {

// clang-format off
const std::vector<Column> kJourneyColumns = {{"NAME", "name"},
                                             {"OWNER", "owner"},
                                             {"INTERVAL", "interval"},
                                             {"RUNNERS", "/runners/total"},
                                             {"PASSED", "/runners/passed"},
                                             {"FAILED", "/runners/failed"},
                                             {"ERROR", "/runners/error"},
                                             {"STALE", "/runners/stale"},
                                             {"LAST RUN", "last_run_at"}};
// clang-format on
// clang-format off
const std::vector<Column> kRunResultColumns = {
    {"RUNNER", "/runner/name"}, {"RESULT", "result"}, {"MS", "duration_ms"}, {"RUN", "run_id"}, {"MESSAGE", "message"}};
// clang-format on
// clang-format off
const std::vector<Column> kRunColumns = {{"RUN", "id"},          {"RUNNER", "runner"},  {"RESULT", "result"},
                                         {"STARTED", "started_at"}, {"MS", "duration_ms"}, {"MESSAGE", "message"}};
// clang-format on
// clang-format off
const std::vector<Column> kRunnerStateColumns = {{"RUNNER", "runner"},
                                                 {"RESULT", "result"},
                                                 {"STALE", "stale"},
                                                 {"LAST RUN", "started_at"},
                                                 {"MESSAGE", "message"}};
// clang-format on
// clang-format off
const std::vector<Column> kExploreRunnerColumns = {{"RUNNER", "name"},        {"PAIRED", "paired"},
                                                   {"ONLINE", "online"},      {"SESSIONS", "open_sessions"},
                                                   {"MAX", "sessions"},       {"LAST SEEN", "last_seen_at"}};
// clang-format on
// clang-format off
const std::vector<Column> kExploreSessionColumns = {
    {"SESSION", "id"}, {"RUNNER", "/runner/name"}, {"START URL", "start_url"}, {"UNTIL", "expires_at"}};
// clang-format on

void show_list(CommandContext& ctx, const Json& reply, const std::vector<Column>& columns) {
  // A reply without "items" passes null, which the tests show as a header line alone.
  show_view(ctx, reply, [&] { return render_list(member_or_null(reply, "items"), columns); });
}

std::string render_journey(const Json& reply) {
  // Missing members show as "-". Through cell_text, the selector shows its display_name when it
  // has one, else its pairs as key=value joined by commas, and a runners array is joined by
  // commas. last_run_at is cut to whole seconds.
  std::string text = render_fields({
      {"name", cell(reply, "name")},
      {"owner", cell(reply, "owner")},
      {"path", cell(reply, "path")},
      {"interval", cell(reply, "interval")},
      {"timeout", cell(reply, "timeout")},
      {"selector", cell_text(member_or_null(reply, "selector"))},
      {"runners", cell_text(member_or_null(reply, "runners"))},
      {"last run", cell_time(reply, "last_run_at")},
  });
  // Only a string reason is shown; null or a number leaves no line. The whole line is escaped, so
  // control characters in the reason cannot reach the terminal.
  if (const Json* reason = find_member(reply, "unplaced_reason"); reason && reason->is_string()) {
    text += one_line_text("unplaced: " + reason->get_ref<const std::string&>()) + '\n';
  }
  // The runner state table follows a blank line, and only when runner_states is an array with
  // elements; an empty array or an object adds nothing.
  if (has_elements(reply, "runner_states")) {
    text += '\n';
    text += render_list(member_or_null(reply, "runner_states"), kRunnerStateColumns);
  }
  return text;
}

}  // namespace

const ListView& journeys_view() {
  // Built once, on the first call, and shared by every later call.
  static const ListView view = column_view(kJourneyColumns);
  return view;
}

const ListView& journey_runs_view() {
  static const ListView view = column_view(kRunColumns);
  return view;
}

void print_journey_run_results(CommandContext& ctx, const Json& reply) { show_list(ctx, reply, kRunResultColumns); }
void print_explore_runners(CommandContext& ctx, const Json& reply) { show_list(ctx, reply, kExploreRunnerColumns); }
void print_explore_sessions(CommandContext& ctx, const Json& reply) { show_list(ctx, reply, kExploreSessionColumns); }

void print_journey(CommandContext& ctx, const Json& reply) {
  show_view(ctx, reply, [&] { return render_journey(reply); });
}

void print_runner_pairing(CommandContext& ctx, const Json& reply) {
  show_view(ctx, reply, [&] {
    // expires_at goes through cell, not cell_time, so its fractional seconds are kept; missing
    // members show as "-".
    return fmt::format(
        "Run on the computer to lend (until {}; the code works once):\n\n  {}\n\n"
        "It serves your exploration sessions until stopped with Ctrl-C.\n",
        cell(reply, "expires_at"), cell(reply, "command"));
  });
}

}  // namespace qm::commands
