#pragma once
// Views of hosts, the agents list and placements, and the agents table
// that the agents list and a host's detail share.
#include <string>
#include <vector>

#include "commands/framework/context.h"
#include "commands/output/listing.h"
#include "commands/output/table.h"
#include "core/json.h"

namespace qm::commands {

// The hosts list: NAME, KIND, OWNER, LAST SEEN, LABELS.
const ListView& hosts_view();
// JSON mode prints {"host": host, "files": files}.
void print_host(CommandContext& ctx, const core::Json& host, const core::Json& files);
void print_host_labels(CommandContext& ctx, const core::Json& reply);
void print_owner_changed(CommandContext& ctx, const core::Json& reply);
// The agents list: the agents table (agents_table_row).
const ListView& agents_view();
void print_agents_summary(CommandContext& ctx, const core::Json& reply, const std::vector<std::string>& group_keys);
void print_placements(CommandContext& ctx, const core::Json& reply);

// HOST, KIND, VERSION, HEALTH, SYNC, DESIRED, APPLIED, FLAGS of one agent.
TableRow agents_table_row(const core::Json& agent);
// The agents table of an array of agents (anything else gives no rows).
std::string render_agents_table(const core::Json& agents);

}  // namespace qm::commands
