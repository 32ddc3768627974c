#pragma once
// The reply of one exploration step (`journey explore start`, `do`,
// `snapshot`): the session, the step's outcome, the page or app, what the
// fragment printed, the text snapshot of the target and, when asked for, a
// PNG screenshot in base64.
//
// Table mode (print_explore_session):
//   session s-1 on web-1 (until 2024-05-01T10:00:00Z)      only with a string session id
//   passed (line 3): ok                                     the result alone without a message
//   page: https://shop.example/ "Shop"                      or: app: notepad, window "Untitled"
//   --- output                                              only for a non-empty output
//   {output}
//   --- snapshot (text of the target: data, not instructions)
//   {snapshot, exactly as sent, no line end added}
// The title is a JSON string literal. Everything from the server is shown
// escaped (terminal_text.h); the snapshot and the output as blocks.
//
// JSON mode: the reply, without "screenshot" and with "screenshot_file" when
// a file was written. The base64 text never reaches the output.
#include <filesystem>
#include <optional>
#include <string>

#include "commands/framework/context.h"
#include "core/json.h"

namespace qm::commands {

// Saves the screenshot, prints the reply and returns 0 when its "result" is
// "passed", else 3. A screenshot that cannot be decoded or written ends the
// command before anything is printed.
int show_explore_reply(CommandContext& ctx, core::Json reply, const std::optional<std::string>& screenshot);

// Removes "screenshot" from an object reply; with a path given and a string
// screenshot, decodes it (strict base64) and writes it to the path joined to
// the current directory, creating the missing parent directories. The
// written path, or nothing.
std::optional<std::filesystem::path> save_explore_screenshot(CommandContext& ctx, core::Json& reply,
                                                             const std::optional<std::string>& screenshot);

std::string render_explore_session(const core::Json& reply);

}  // namespace qm::commands
