#pragma once
// The working copy that a command runs in: found from the command's
// current directory on the context's file system.
#include <string_view>

#include "commands/framework/context.h"
#include "working_copy/working_copy.h"

namespace qm::commands {

inline constexpr std::string_view kNotInWorkingCopy = "not in a working copy (run `quillctl spec pull` first)";

// working_copy::find_working_copy from the command's current directory; no
// working copy is the error kNotInWorkingCopy.
working_copy::WorkingCopy require_working_copy(CommandContext& ctx);

}  // namespace qm::commands
