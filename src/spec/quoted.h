#pragma once
// Texts shown inside messages.
#include <string>
#include <string_view>

namespace qm::spec {

// The quoted form of a text: between double quotes, `"` and `\` escaped with
// a backslash, \n \r \t \0 for their characters, and \u{hex} for every other
// control character, non-printable character or combining mark. A byte
// sequence that is not UTF-8 stands as the replacement character U+FFFD.
std::string quote_text(std::string_view text);
void append_quoted(std::string& out, std::string_view text);

// The same form for the description of a string value in a record reader's
// message: only non-printable characters take \u{hex}.
std::string quote_string_value(std::string_view text);

}  // namespace qm::spec
