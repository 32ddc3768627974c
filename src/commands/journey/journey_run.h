#pragma once
// The text of journey runs and their outcome: one run as `journey run-show`
// shows it, the reply of `journey try`, the exit status of a command that
// shows one run, and the file names of downloaded evidence.
//
// Every text that comes from the server is shown escaped (terminal_text.h):
// one-line places with one_line_text, messages and output with block_text.
#include <string>
#include <string_view>

#include "core/json.h"

namespace qm::commands {

// The member's string, or nullptr when it is missing or not a string.
const std::string* find_string(const core::Json& value, std::string_view key);

// 0 when the reply's "result" is exactly the string "passed"; 3 otherwise
// (another text, not a string, missing, or a reply that is no object).
int run_result_exit_code(const core::Json& reply);

// One run, lines ending in "\n":
//   run:      r-1
//   journey:  login
//   runner:   web-1
//   result:   failed: timeout
//   revision: 12
//   started:  2024-05-01T10:00:00Z
//   duration: 1200 ms
//
//   steps:
//     passed open (300 ms)
//     failed sign in (900 ms): no button
//
//   evidence:
//     IDX  STEP  KIND        TYPE       SIZE
//     0    2     screenshot  image/png  5120
// The steps and evidence blocks only when those arrays have elements.
std::string render_journey_run(const core::Json& reply);

// The reply of `journey try` in table mode:
//   login: failed in 1532 ms on web-1
//     01 passed open (line 3)
//     02 failed sign in (line 7): no button named "Sign in"
//   {message, when a string}
//   --- output
//   {output, trailing white space removed, when not empty}
std::string render_try_reply(const core::Json& reply);

// The name under which `journey run-show --evidence` saves one evidence
// entry: "{idx}-{kind}.{extension}". idx is the entry's integer (0 when
// missing or outside 64 signed bits); kind its string, else "evidence",
// with "/", "\", and every control character (NUL included) replaced by
// "_", so that the name never leaves the evidence directory; the extension
// follows the exact media type: image/png png, image/jpeg jpg, text/html
// html, text/plain txt, application/json json, anything else bin.
//   {"idx": 3, "kind": "screenshot", "media_type": "image/png"} -> "3-screenshot.png"
std::string run_evidence_file_name(const core::Json& entry);

}  // namespace qm::commands
