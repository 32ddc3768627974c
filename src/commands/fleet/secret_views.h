#pragma once
// Views of secrets.
#include <string_view>

#include "commands/framework/context.h"
#include "commands/output/listing.h"
#include "core/json.h"

namespace qm::commands {

void print_secrets(CommandContext& ctx, const core::Json& reply);
void print_secret(CommandContext& ctx, const core::Json& reply);
// `name` is the secret name given on the command line.
void print_secret_written(CommandContext& ctx, const core::Json& reply, std::string_view name);
// The deliveries of a secret: TIME, VERSION, HOST, AGENT, CHANNEL, ASSURANCE.
const ListView& secret_deliveries_view();

}  // namespace qm::commands
