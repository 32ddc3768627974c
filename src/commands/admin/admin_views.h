#pragma once
// Views of the administration objects: users, teams, role bindings,
// service accounts, tokens, trust anchors, zones, audit, assistant
// providers and tenants.
#include "commands/framework/context.h"
#include "core/json.h"

namespace qm::commands {

void print_users(CommandContext& ctx, const core::Json& reply);
void print_teams(CommandContext& ctx, const core::Json& reply);
void print_team(CommandContext& ctx, const core::Json& reply);
void print_role_bindings(CommandContext& ctx, const core::Json& reply);
void print_service_accounts(CommandContext& ctx, const core::Json& reply);
void print_tokens(CommandContext& ctx, const core::Json& reply);
void print_enrollment_tokens(CommandContext& ctx, const core::Json& reply);
void print_trust_anchors(CommandContext& ctx, const core::Json& reply);
void print_zones(CommandContext& ctx, const core::Json& reply);
void print_audit_sinks(CommandContext& ctx, const core::Json& reply);
void print_audit_events(CommandContext& ctx, const core::Json& reply);
void print_assistant_providers(CommandContext& ctx, const core::Json& reply);
void print_tenant(CommandContext& ctx, const core::Json& reply);
void print_tenants(CommandContext& ctx, const core::Json& reply);

}  // namespace qm::commands
