#pragma once
// Text from outside (server replies, configuration files, file names) on
// its way to a terminal. Control characters in such text could retitle or
// clear the terminal, recolour it or forge lines of output, so text mode
// shows them escaped: every C0 control, DEL and every C1 control as
// "\x1b", "\x7f", "\x9b" (the code point in two hex digits), and every byte
// that is not part of valid UTF-8 as "\xff". JSON output never goes through
// here: the JSON writer escapes what it must.
//
//   one_line_text("a\x1b]0;x\x07b\nc") == "a\\x1b]0;x\\x07b\\x0ac"
//   block_text("a\tb\nc\x1b") == "a\tb\nc\\x1b"
#include <string>
#include <string_view>

namespace qm::commands {

// For one-line places (table cells, field values, message and error
// lines): tab stays, line feed and carriage return are escaped too.
std::string one_line_text(std::string_view text);

// Whether one_line_text gives the text back unchanged: printable ASCII
// only (a quick test; some other texts are unchanged too).
bool is_plain_one_line(std::string_view text);

// For text that is multi-line by nature and printed as a block (an agent's
// configuration, log lines, a file's contents, a script): line feeds and
// tabs stay.
std::string block_text(std::string_view text);

// For a file's whole contents (a spec file, its diff, a rendered
// configuration): as block_text, and a carriage return right before a line
// feed stays too, so that files with CR LF line ends show as they are.
std::string file_text(std::string_view text);

// A JSON text (as the JSON writer makes it) shown in text mode: DEL and the
// C1 controls, which JSON leaves as they are inside strings, written as
// "\u007f", "\u009b", and a byte that is not part of valid UTF-8 as
// "\ufffd"; the rest as it is, so that the text stays JSON.
std::string terminal_json_text(std::string_view json);

}  // namespace qm::commands
