#pragma once
// Views of the replies about one agent: its detail, configuration, logs,
// events, pipeline, actions and diagnostics bundles.
#include <string>
#include <string_view>

#include "commands/framework/context.h"
#include "core/json.h"

namespace qm::commands {

void print_agent(CommandContext& ctx, const core::Json& reply);
// Writes the reply's `content` string as served, its control characters
// escaped as in any file shown whole (file_text); nothing else.
void print_agent_config(CommandContext& ctx, const core::Json& reply);
void print_agent_units(CommandContext& ctx, const core::Json& reply);
void print_agent_logs(CommandContext& ctx, const core::Json& reply);
void print_agent_events(CommandContext& ctx, const core::Json& reply);
void print_agent_pipeline(CommandContext& ctx, const core::Json& reply);
void print_action_queued(CommandContext& ctx, const core::Json& reply);
void print_diagnostics_requested(CommandContext& ctx, const core::Json& reply, std::string_view host);
void print_diagnostics_list(CommandContext& ctx, const core::Json& reply);
// `result` is {"file": path written, "size": bytes written}.
void print_bundle_written(CommandContext& ctx, const core::Json& result);

// The agent detail text.
std::string render_agent_show(const core::Json& agent);
// "r{revision} {hash, 12 characters}", or the hash text alone.
std::string revision_summary(const core::Json& record);

}  // namespace qm::commands
