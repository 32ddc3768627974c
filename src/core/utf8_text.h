#pragma once
// UTF-8 helpers of the JSON reader and of the records' message forms.
#include <string>
#include <string_view>

namespace qm::core {

// Appends the code point as UTF-8.
void append_utf8_char(std::string& out, char32_t ch);

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool is_valid_utf8_text(std::string_view bytes);

// The bytes as UTF-8 text, each maximal ill-formed part replaced by U+FFFD.
std::string lossy_utf8_text(std::string_view bytes);

// A text quoted the way developer-facing debug forms and the reader's
// messages show it: between double quotes, with \" \\ \t \r \n \0 escaped,
// and characters that do not print on their own (controls, format
// characters, separators other than the space, unassigned code points,
// combining extenders) written as \u{hex}.
std::string debug_quoted(std::string_view text);

}  // namespace qm::core
