#pragma once
// The program's name and version, as it tells servers and users.
#include <string_view>

namespace qm::core {

inline constexpr std::string_view kProgramName = "quillctl";
inline constexpr std::string_view kProgramVersion = "1.0.0-rc.4";

}  // namespace qm::core
