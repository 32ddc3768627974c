#pragma once
// Printing through the command context: results on standard output (a
// failed write is the command's error), everything else on standard error
// (a failed write is ignored).
#include <string_view>

#include "commands/framework/context.h"
#include "core/json.h"

namespace qm::commands {

void write_stdout(CommandContext& ctx, std::string_view bytes);
// One line and its line end, in one write; control characters in the text
// (line feeds included) are shown escaped (one_line_text).
void print_line(CommandContext& ctx, std::string_view text);
void eprint_line(CommandContext& ctx, std::string_view text);
// The value's pretty JSON text and a line end, in one write.
void print_json(CommandContext& ctx, const core::Json& value);
// The value's pretty JSON text in both output modes; in text mode the
// controls that JSON leaves in its strings are escaped (terminal_json_text).
void print_json_value(CommandContext& ctx, const core::Json& value);
// JSON mode: the reply; table mode: its string "id" (else an empty line).
void print_id_line(CommandContext& ctx, const core::Json& reply);
// JSON mode: the result ({"ok": true} for null); table mode: the message.
// Returns exit status 0.
int print_done(CommandContext& ctx, const core::Json& result, std::string_view message);

}  // namespace qm::commands
