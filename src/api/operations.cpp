/*
 * Polls a server operation until its state is final, builds the progress line for a reply, and
 * picks the one agent of a host. wait_for_operation stops on is_terminal and reports through
 * operation_progress_line, sleeping the interval before each GET of the operation's path.
 * resolve_host_agent fetches the host, narrows its "agents" list with filter_agents_by_kind, and
 * throws unless exactly one agent is left.
 */
#include "api/operations.h"

#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "api/senders.h"
#include "core/error.h"
#include "core/shared_records.h"

namespace qm::api {

using core::Json;

namespace {

// Only the exact lowercase "succeeded" or "failed" ends polling. A missing or non-string state, or
// "Succeeded", counts as still running.
bool is_terminal(const Json& reply) {
  const Json* state = core::find_member(reply, "state");
  if (!state || !state->is_string()) return false;
  const auto& text = state->get_ref<const std::string&>();
  return text == "succeeded" || text == "failed";
}

}  // namespace

std::string operation_progress_line(const Json& reply) {
  const Json* kind = core::find_member(reply, "kind");
  const Json* state = core::find_member(reply, "state");
  // A non-string kind falls back to "operation". A missing or non-string state leaves a trailing
  // space, as in "operation ".
  std::string line = kind && kind->is_string() ? kind->get<std::string>() : "operation";
  line += ' ';
  if (state && state->is_string()) line += state->get<std::string>();
  if (const Json* progress = core::find_member(reply, "progress"); progress && progress->is_number()) {
    // Progress is a fraction: 0.426 gives 42.6 and prints 43. Under the default ties-to-even
    // rounding, 0.125 gives 12.5 and prints 12.
    double percent = std::nearbyint(progress->get<double>() * 100.0);
    // A small negative fraction rounds to -0.0, which compares equal to 0.0. Swapping it for 0.0
    // prints "0%" rather than "-0%".
    line += fmt::format(": {:.0f}%", percent == 0.0 ? 0.0 : percent);
  }
  return line;
}

Json wait_for_operation(Client client, std::chrono::milliseconds interval, const ProgressSink& progress,
                        const Json& first_reply) {
  const Json* id = core::find_member(first_reply, "id");
  if (!id || !id->is_string()) {
    throw core::Error(fmt::format("no operation id in {}", core::to_compact_json(first_reply)));
  }
  Json current = first_reply;
  // A missing or non-string id throws even for a finished reply. Checking that the id is usable in
  // a path waits until a poll is needed.
  if (is_terminal(current)) return current;
  // Checked only once a poll is due: a finished operation needs no request.
  const std::string path = "/api/v1/operations/" + reply_path_segment(id->get<std::string>());
  std::string last_line;
  // The line is printed before the sleep and the poll, so the line of the final reply is never
  // printed. A line equal to the last one printed is skipped.
  while (!is_terminal(current)) {
    std::string line = operation_progress_line(current);
    if (line != last_line) {
      progress(line);
      last_line = std::move(line);
    }
    client.sleeper.sleep(interval);
    current = get_json(client, path);
  }
  return current;
}

Json resolve_host_agent(Client client, std::string_view host, std::optional<core::AgentKind> kind) {
  Json reply = get_json(client, "/api/v1/hosts/" + arg_path_segment(host));
  std::vector<Json> agents;
  if (const Json* list = core::find_member(reply, "agents"); list && list->is_array()) {
    agents.assign(list->begin(), list->end());
  }
  core::filter_agents_by_kind(agents, kind);
  if (agents.size() == 1) return std::move(agents.front());
  if (agents.empty()) {
    if (kind) throw core::Error(fmt::format("host {} has no {} agent", host, core::agent_kind_name(*kind)));
    throw core::Error(fmt::format("host {} has no agents", host));
  }
  // Several agents of the given kind is a plain Error. Without a kind it is a UsageError, because
  // giving --kind can settle it.
  if (kind) throw core::Error(fmt::format("host {} has several {} agents", host, core::agent_kind_name(*kind)));
  throw core::UsageError(fmt::format("host {} has several agents; give --kind", host));
}

}  // namespace qm::api
