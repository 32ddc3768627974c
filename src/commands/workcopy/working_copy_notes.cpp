#include "commands/workcopy/working_copy_notes.h"

#include <optional>

#include <fmt/format.h>

#include "commands/output/streams.h"
#include "core/error.h"
#include "working_copy/rebase_record.h"

namespace qm::commands {

std::string unfinished_rebase_message(std::int64_t revision) {
  return fmt::format("a rebase to r{} is unfinished: `quillctl rebase` finishes it", revision);
}

void refuse_unfinished_rebase(CommandContext& ctx, const working_copy::WorkingCopy& working_copy) {
  if (std::optional<std::int64_t> revision = working_copy::unfinished_rebase(*ctx.system.files, working_copy)) {
    throw core::Error(unfinished_rebase_message(*revision));
  }
}

void note_unfinished_rebase(CommandContext& ctx, const working_copy::WorkingCopy& working_copy) {
  if (std::optional<std::int64_t> revision = working_copy::unfinished_rebase(*ctx.system.files, working_copy)) {
    eprint_line(ctx, unfinished_rebase_message(*revision));
  }
}

void note_linked_deletions(CommandContext& ctx, const working_copy::WorkingCopy& working_copy,
                           const working_copy::Overlay& overlay) {
  for (const std::string& path : working_copy::linked_deletions(*ctx.system.files, working_copy.root, overlay)) {
    eprint_line(ctx,
                fmt::format("{} is a symbolic link, which the spec tree does not hold: it counts as deleted", path));
  }
}

}  // namespace qm::commands
