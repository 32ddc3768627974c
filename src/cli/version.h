#pragma once
#include <string_view>

#include "core/program.h"

namespace qm::cli {

inline constexpr std::string_view kProgramName = core::kProgramName;
inline constexpr std::string_view kVersion = core::kProgramVersion;
inline constexpr std::string_view kCommit = "3be4a69d8abc";

// "1.0.0-rc.4 (3be4a69d8abc)"
std::string_view version_text();

}  // namespace qm::cli
