#include "commands/workcopy/explain_views.h"

#include "commands/output/terminal_text.h"
#include "commands/output/view_support.h"
#include "spec/explain.h"

namespace qm::commands {

void print_explain(CommandContext& ctx, const core::Json& reply) {
  show_view(ctx, reply, [&] { return block_text(spec::render_explain_text(spec::explain_entries_from_reply(reply))); });
}

}  // namespace qm::commands
