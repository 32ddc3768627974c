#pragma once
// What an enrollment leaves on this machine: the environment text of a
// Telegraf or helper agent (on standard output or in the --out file), the
// bootstrap configuration of a Vector agent, and the summary line.
//
// Every file written here holds a credential: it is written to a new file
// of mode 0600 beside the target (created exclusively, no link followed),
// synced and renamed over the target, so the credential is never readable
// by others and the previous file survives any failure whole. Missing
// parent directories are created with the default mode (the agent must
// still be able to enter its own configuration directory).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands/framework/context.h"
#include "core/json.h"

namespace qm::commands {

// Creates or replaces `path` with `text` as described above; failures carry
// the system's message.
void write_credential_file(platform::FileSystem& files, const std::filesystem::path& path, std::string_view text);

// The reply's "env" when it is a string; otherwise
// "TELEGRAF_CONTROLLER_TOKEN={token}\nQUILLMESH_INSTANCE_ID={instance_id}\n".
std::string telegraf_env_text(const core::Json& reply);
// "QUILLMESH_SERVER_URL={agent_url}\nQUILLMESH_HELPER_TOKEN={token}\nQUILLMESH_INSTANCE_ID={instance_id}\n".
std::string helper_env_text(const core::Json& reply, std::string_view agent_url);

// The reply with its credentials ("token", "env", "bootstrap") replaced by
// "<redacted>": what JSON mode prints once the credential is in a file.
core::Json redacted_enrollment_reply(const core::Json& reply);

// The output of a Telegraf or helper enrollment: without `out` the text on
// standard output as it is (in both output modes); with it the credential
// file, then the redacted reply (JSON mode) or "enrolled {host} as
// {instance_id}[ (pending approval)]; wrote {path}". Returns 0.
int write_env_enrollment(CommandContext& ctx, const std::optional<std::string>& out, std::string_view host_name,
                         std::string_view env_text, const core::Json& reply);

// Vector: the reply's "bootstrap" text into `out` (else the error "the
// enrollment response has no bootstrap", nothing written), then the report
// as above. Returns 0.
int write_vector_enrollment(CommandContext& ctx, const std::string& out, const core::Json& reply,
                            std::string_view host_name);

}  // namespace qm::commands
