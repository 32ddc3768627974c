#pragma once
// The program's version, as it tells servers and users.
#include <string_view>

namespace qm::core {

inline constexpr std::string_view kProgramVersion = "1.0.0-rc.4";

}  // namespace qm::core
