#pragma once
// The arguments of `quillctl agent enroll AGENT`: which agent of this
// machine, the enrollment token, the client identity for the agent
// listener, where the credential goes. Its row is agent_enroll_row
// (enroll_command.h).
#include <optional>
#include <string>

#include "commands/framework/value_lists.h"

namespace qm::commands {

struct EnrollArgs {
  EnrollAgent agent = EnrollAgent::Telegraf;
  std::string token;                     // --token, or QUILLMESH_ENROLLMENT_TOKEN
  std::optional<std::string> cert;       // client certificate (PEM); given with key
  std::optional<std::string> key;        // client key (PEM); given with cert
  std::optional<std::string> out;        // the environment file, or Vector's bootstrap
  bool reuse = false;                    // keep `out` while the server accepts its token
  std::string root = "/";                // accepted; no step of the enrollment uses it
  std::optional<std::string> ca_file;    // Vector: CA file on the enrolled host, sent as typed
  std::optional<std::string> hostname;   // default: this machine's
  std::optional<std::string> agent_url;  // --agent-url, or QUILLCTL_AGENT_URL
};

}  // namespace qm::commands
