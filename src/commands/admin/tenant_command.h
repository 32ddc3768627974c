#pragma once
// `quillctl tenant`: the tenant with its limits and usage.
//
//   tenant show          GET   /api/v1/tenant
//
// JSON mode prints the reply.
#include "commands/framework/command_record.h"

namespace qm::commands {

namespace tenant {
struct Show {};
}  // namespace tenant

extern const CommandRecord kTenantCommand;

}  // namespace qm::commands
