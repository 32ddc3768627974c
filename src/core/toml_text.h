#pragma once
// Keys and strings of the TOML texts the program writes.
//
// Every string is written as a basic string ("…") in which no control
// character stands as itself: TOML allows none of U+0000-U+001F (tab aside)
// and U+007F in a basic string, so a text that holds one still gives a file
// that reads back. Two forms, for two kinds of reader:
//
//   text          toml_basic_string     toml_json_string
//   a"b\c         "a\"b\\c"             "a\"b\\c"
//   tab, LF       "\t\n"                "\t\n"
//   U+001B        "\u001B"              "\u001b"
//   U+007F        "\u007F"              "\u007f"
//   U+0085        "\u0085"              (itself)
//   é             "é"                   "é"
#include <string>
#include <string_view>

namespace qm::core {

// A key that TOML reads bare: not empty, only ASCII letters, digits, "_"
// and "-" (the bytes is_bare_toml_key_byte accepts).
bool is_bare_toml_key(std::string_view key);
bool is_bare_toml_key_byte(char c);

// A key as written: bare when it can be ("a_b-1"), a basic string otherwise
// ("\"inputs.cpu\"", "\"\"").
std::string toml_key(std::string_view key);
void append_toml_key(std::string& out, std::string_view key);

// The basic string of the files the program keeps (canonical spec files,
// the configuration file): backspace, tab, line feed, form feed and carriage
// return as \b \t \n \f \r; '"' and '\' after a backslash; every other
// character below U+0020 and U+007F-U+009F as \u with four upper-case hex
// digits; every other character as itself. The text is read as UTF-8; a
// byte that does not belong to a well-formed character is written as
// U+FFFD, so the file is always UTF-8.
std::string toml_basic_string(std::string_view text);
void append_toml_basic_string(std::string& out, std::string_view text);

// A basic string that is a JSON string too (the Telegraf options that `mib`
// prints, which are pasted into spec files and shown inside JSON): JSON's
// shortest escapes (\b \t \n \f \r, \" and \\, \u00xx with lower-case hex
// for the other characters below U+0020) and U+007F as \u007f; every other
// byte, non-ASCII included, stands as it is.
std::string toml_json_string(std::string_view text);

}  // namespace qm::core
