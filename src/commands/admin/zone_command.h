#pragma once
// `quillctl zone`: address ranges with labels.
//
//   zone list                       GET    /api/v1/network-zones (one page)
//   zone create CIDR KEY=VALUE…     POST   /api/v1/network-zones {"cidr","labels"}
//   zone delete ID                  DELETE /api/v1/network-zones/{id}   (by id or CIDR)
//
// Nothing here parses CIDR texts: the server judges them, and a CIDR given
// to delete is compared with the server's as typed. The delete message
// shows the resolved id. Each subcommand's record below is filled by its
// row (zone_command.cpp).
#include <string>
#include <vector>

#include "commands/framework/command_record.h"

namespace qm::commands {

namespace zone {
struct List {};
struct Create {
  std::string cidr;
  std::vector<std::string> labels;  // KEY=VALUE, one or more
};
struct Delete {
  std::string id;
};
}  // namespace zone

extern const CommandRecord kZoneCommand;

}  // namespace qm::commands
