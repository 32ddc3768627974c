#pragma once
// The names of a user and of a group, for messages that say whose a file
// is and what group to give it.
#include <cstdint>
#include <string>

namespace qm::platform {

// The login name of the user id (getpwuid_r), or the number as text when
// the system has no name for it.
std::string user_name(std::uint32_t uid);

// The name of the group id (getgrgid_r), or the number as text when the
// system has no name for it; chgrp takes either.
std::string group_name(std::uint32_t gid);

}  // namespace qm::platform
