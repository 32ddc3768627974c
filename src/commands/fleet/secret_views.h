#pragma once
// Views of secrets.
#include <string_view>

#include "commands/framework/context.h"
#include "core/json.h"

namespace qm::commands {

void print_secrets(CommandContext& ctx, const core::Json& reply);
void print_secret(CommandContext& ctx, const core::Json& reply);
// `name` is the secret name given on the command line.
void print_secret_written(CommandContext& ctx, const core::Json& reply, std::string_view name);
void print_secret_deliveries(CommandContext& ctx, const core::Json& reply);

}  // namespace qm::commands
