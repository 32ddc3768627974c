#pragma once
// Views of the administration objects: users, teams, role bindings,
// service accounts, tokens, trust anchors, zones, audit, assistant
// providers and tenants.
#include "commands/framework/context.h"
#include "commands/output/listing.h"
#include "core/json.h"

namespace qm::commands {

// The lists that come in pages.
const ListView& users_view();
const ListView& teams_view();
const ListView& audit_events_view();
const ListView& tenants_view();

void print_team(CommandContext& ctx, const core::Json& reply);
void print_role_bindings(CommandContext& ctx, const core::Json& reply);
void print_service_accounts(CommandContext& ctx, const core::Json& reply);
void print_tokens(CommandContext& ctx, const core::Json& reply);
void print_enrollment_tokens(CommandContext& ctx, const core::Json& reply);
void print_trust_anchors(CommandContext& ctx, const core::Json& reply);
void print_zones(CommandContext& ctx, const core::Json& reply);
void print_audit_sinks(CommandContext& ctx, const core::Json& reply);
void print_assistant_providers(CommandContext& ctx, const core::Json& reply);
void print_tenant(CommandContext& ctx, const core::Json& reply);

}  // namespace qm::commands
