/*
 * Holds the fixed, ordered list of top-level command records and finds a record by name. The list
 * is a constinit array of pointers to constant records, so both functions may be called at any
 * time, even during static initialisation. The order of the array is the order in which callers of
 * command_records see the commands.
 */
#include "commands/root/command_table.h"

#include <array>

#include "commands/admin/account_commands.h"
#include "commands/admin/assistant_command.h"
#include "commands/admin/audit_command.h"
#include "commands/admin/enrollment_token_command.h"
#include "commands/admin/platform_command.h"
#include "commands/admin/role_binding_command.h"
#include "commands/admin/team_command.h"
#include "commands/admin/tenant_command.h"
#include "commands/admin/trust_anchor_command.h"
#include "commands/admin/users_command.h"
#include "commands/admin/zone_command.h"
#include "commands/connections/connection_command.h"
#include "commands/connections/inventory_command.h"
#include "commands/fleet/agent_command.h"
#include "commands/fleet/agents_command.h"
#include "commands/fleet/delivery_commands.h"
#include "commands/fleet/host_commands.h"
#include "commands/fleet/pin_command.h"
#include "commands/fleet/rollout_command.h"
#include "commands/fleet/secret_command.h"
#include "commands/journey/journey_command.h"
#include "commands/root/commands_cmd.h"
#include "commands/root/grammar.h"
#include "commands/tools/catalog_command.h"
#include "commands/tools/import_command.h"
#include "commands/tools/mib_command.h"
#include "commands/tools/telegraf_parse_command.h"
#include "commands/tools/vector_vrl_command.h"
#include "commands/workcopy/workcopy_commands.h"

namespace qm::commands {

namespace {

// In the order of the command line. The records are constant-initialised,
// so the table is complete before any code runs.
constinit const auto kRecords = std::to_array<const CommandRecord*>({
    &kLoginCommand,
    &kContextCommand,
    &kCommandsCommand,
    &kSpecCommand,
    &kStatusCommand,
    &kDiffCommand,
    &kLogCommand,
    &kRestoreCommand,
    &kRebaseCommand,
    &kValidateCommand,
    &kRenderCommand,
    &kExplainCommand,
    &kImpactCommand,
    &kChangesetCommand,
    &kHostsCommand,
    &kHostCommand,
    &kAgentsCommand,
    &kAgentCommand,
    &kPlacementsCommand,
    &kInventoryCommand,
    &kReleasesCommand,
    &kRolloutCommand,
    &kPinCommand,
    &kSecretCommand,
    &kJourneyCommand,
    &kTelegrafParseCommand,
    &kVectorVrlCommand,
    &kMibCommand,
    &kImportCommand,
    &kCatalogCommand,
    &kUserCommand,
    &kTeamCommand,
    &kRoleBindingCommand,
    &kConnectionCommand,
    &kServiceAccountCommand,
    &kTokenCommand,
    &kEnrollmentTokenCommand,
    &kTrustAnchorCommand,
    &kZoneCommand,
    &kAuditCommand,
    &kAssistantCommand,
    &kTenantCommand,
    &kPlatformCommand,
});

}  // namespace

// The span views the static array itself, so it stays valid for the whole run.
std::span<const CommandRecord* const> command_records() { return kRecords; }

// A linear search in table order: with duplicate names the first record wins, and an unknown name
// gives nullptr.
const CommandRecord* find_command_record(std::string_view name) {
  // Compares each record's name with `name` in turn; the table is small enough that no index is
  // kept.
  for (const CommandRecord* record : kRecords) {
    if (record->name == name) return record;
  }
  // No record has that name.
  return nullptr;
}

}  // namespace qm::commands
