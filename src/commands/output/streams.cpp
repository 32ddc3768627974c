/*
 * Sends every printed result through write_stdout, so a failed write on standard output throws to
 * the command, while eprint_line drops any std::exception from standard error. In JSON mode the
 * value itself is printed through print_json; in text mode a line is escaped by one_line_text, or,
 * for print_json_value, the pretty text is escaped by terminal_json_text.
 */
#include "commands/output/streams.h"

#include <string>

#include "commands/output/terminal_text.h"
#include "core/error.h"

namespace qm::commands {

using core::Json;

void write_stdout(CommandContext& ctx, std::string_view bytes) { ctx.out->write_all(bytes); }

void print_line(CommandContext& ctx, std::string_view text) { ctx.out->write_all(one_line_text(text) + "\n"); }

void eprint_line(CommandContext& ctx, std::string_view text) {
  // A failure here is dropped, so a progress note can never become the command's error.
  try {
    ctx.err->write_all(one_line_text(text) + "\n");
  } catch (const std::exception&) {
  }
}

void print_json(CommandContext& ctx, const Json& value) {
  std::string text = core::to_pretty_json(value);
  text += '\n';
  write_stdout(ctx, text);
}

void print_json_value(CommandContext& ctx, const Json& value) {
  if (ctx.json) {
    print_json(ctx, value);
    return;
  }
  write_stdout(ctx, terminal_json_text(core::to_pretty_json(value)) + "\n");
}

void print_id_line(CommandContext& ctx, const Json& reply) {
  if (ctx.json) {
    print_json(ctx, reply);
    return;
  }
  std::string line;
  if (reply.is_object()) {
    // A missing or non-string id, or a reply that is not an object, leaves the line empty, but its
    // line end is still printed.
    if (auto it = reply.find("id"); it != reply.end() && it->is_string()) line = one_line_text(it->get<std::string>());
  }
  line += '\n';
  write_stdout(ctx, line);
}

int print_done(CommandContext& ctx, const Json& result, std::string_view message) {
  if (ctx.json) {
    print_json(ctx, result.is_null() ? Json{{"ok", true}} : result);
  } else {
    print_line(ctx, message);
  }
  return 0;
}

}  // namespace qm::commands
