#pragma once
// `quillctl trust-anchor`: CA certificates that client certificates are
// checked against.
//
//   trust-anchor list               GET    /api/v1/trust-anchors (one page)
//   trust-anchor create NAME --ca-file F [--crl-url U] [--host-mapping M]
//                                   POST   /api/v1/trust-anchors {"ca_pem","crl_url","host_mapping","name"}
//   trust-anchor delete ID          DELETE /api/v1/trust-anchors/{id}   (by id or name)
//
// The CA file is read whole (UTF-8) before anything is sent and sent
// unchanged; nothing here parses PEM texts: the server judges them. The
// delete message shows the resolved id. Each subcommand's record below is
// filled by its row (trust_anchor_command.cpp).
#include <optional>
#include <string>

#include "commands/framework/command_record.h"

namespace qm::commands {

namespace trust_anchor {
struct List {};
struct Create {
  std::string name;
  std::string ca_file;
  std::optional<std::string> crl_url;
  std::optional<std::string> host_mapping;
};
struct Delete {
  std::string id;
};
}  // namespace trust_anchor

extern const CommandRecord kTrustAnchorCommand;

}  // namespace qm::commands
