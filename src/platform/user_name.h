#pragma once
// The name of a user, for messages that say whose a file is.
#include <cstdint>
#include <string>

namespace qm::platform {

// The login name of the user id (getpwuid_r), or the number as text when
// the system has no name for it.
std::string user_name(std::uint32_t uid);

}  // namespace qm::platform
