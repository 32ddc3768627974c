#include "commands/workcopy/explain_views.h"

#include <optional>
#include <string>
#include <vector>

#include "commands/output/terminal_text.h"
#include "commands/output/view_support.h"
#include "spec/explain.h"

namespace qm::commands {

namespace {

void escape_one_line(std::string& text) { text = one_line_text(text); }

void escape_one_line(std::optional<std::string>& text) {
  if (text) escape_one_line(*text);
}

// The server's names (key paths, files, directives) stand inside the lines of
// the text: their control characters, line feeds included, are escaped. The
// values keep their canonical form, which may span lines.
std::vector<spec::ExplainEntry> shown_entries(std::vector<spec::ExplainEntry> entries) {
  for (spec::ExplainEntry& entry : entries) {
    escape_one_line(entry.path);
    for (spec::ExplainContribution& contribution : entry.contributions) {
      escape_one_line(contribution.file);
      escape_one_line(contribution.via_file);
      escape_one_line(contribution.template_name);
      escape_one_line(contribution.template_file);
      escape_one_line(contribution.use);
      escape_one_line(contribution.directive);
    }
  }
  return entries;
}

}  // namespace

void print_explain(CommandContext& ctx, const core::Json& reply) {
  show_view(ctx, reply, [&] {
    return block_text(spec::render_explain_text(shown_entries(spec::explain_entries_from_reply(reply))));
  });
}

}  // namespace qm::commands
