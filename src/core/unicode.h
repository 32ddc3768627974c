#pragma once
// Unicode helpers on UTF-8 text.
//
// Texts are byte strings that are normally UTF-8. Every function here accepts
// any bytes; how an invalid sequence is treated is said at each function.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qm::core {

// The Unicode White_Space property: U+0009-000D, 0020, 0085, 00A0, 1680,
// 2000-200A, 2028, 2029, 202F, 205F, 3000. (U+180E, U+200B and U+FEFF are not
// white space.)
bool is_white_space(char32_t ch);

// Removes the White_Space characters at both ends. Trimming stops at the
// first byte that does not start a valid UTF-8 encoded white space character.
std::string_view trim_white_space(std::string_view text);
// The same at the end only.
std::string_view trim_end_white_space(std::string_view text);

// Number of bytes that are not UTF-8 continuation bytes (0x80-0xBF): the
// number of characters of valid UTF-8.
std::size_t char_count(std::string_view utf8);

// The position of the first byte at or after `pos` that is not ASCII
// (text.size() when there is none). Reads eight bytes at a time.
std::size_t skip_ascii(std::string_view text, std::size_t pos);

// Decodes bytes as UTF-8, replacing each maximal subpart of an ill-formed
// sequence with U+FFFD (the Unicode and WHATWG practice): a lead byte and the
// continuation bytes that could still begin a valid sequence give one U+FFFD
// together; every other invalid byte gives its own.
std::string utf8_lossy(std::string_view bytes);
// The same, keeping the bytes' own buffer when they are valid already.
std::string utf8_lossy(std::string&& bytes);

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above
// U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// Decodes the well-formed character at `pos` and advances `pos` past it.
// Gives nothing and advances by one byte on an ill-formed sequence; `pos` at
// or past the end gives nothing and leaves `pos` alone.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos);

// Appends the UTF-8 encoding of `ch`; a surrogate or a value above U+10FFFF
// is written as U+FFFD.
void append_utf8(std::string& out, char32_t ch);

// --- Character properties (ICU data) ---------------------------------------

// Printable as a debug escaper sees it: false for the general categories Cc
// (control), Cf (format), Cs (surrogate), Co (private use), Cn (unassigned),
// Zl, Zp and Zs (separators), except that U+0020 SPACE is printable; true for
// every other character. Values above U+10FFFF are not printable.
bool is_printable(char32_t ch);

// General categories Mn, Mc and Me (combining marks).
bool is_combining_mark(char32_t ch);

// The Alphabetic property (letters, letter numbers such as U+2160, and the
// other alphabetic marks).
bool is_alphabetic(char32_t ch);

// Numeric characters: the general categories Nd, Nl and No (digits of every
// script, Roman numerals, fractions, superscripts).
bool is_numeric(char32_t ch);

// The text with every character replaced by its full lower-case mapping
// (language-neutral: "İ" becomes "i̇", a final "Σ" becomes "ς"). Ill-formed
// UTF-8 is read as by utf8_lossy.
std::string to_lower_case(std::string_view text);

// --- Quoted form ------------------------------------------------------------
//
// The quoted form shows a text between double quotes, in messages: '"' and
// '\' get a backslash before them; line feed, carriage return, tab and
// U+0000 are written \n, \r, \t and \0; every other control character,
// non-printable character (above) or combining mark (general category M) is
// written \u{hex} with lower-case hex digits and no leading zeros; every
// other character, "'" included, stands as it is. Ill-formed UTF-8 is read as
// by utf8_lossy (U+FFFD is printable).

// Whether the quoted form writes `ch` as \u{hex} (and not as itself or as
// one of the short escapes).
bool needs_unicode_escape(char32_t ch);

// Appends one character as the quoted forms write it; the two flags say
// whether "'" and '"' get a backslash. A text's quoted form escapes '"' and
// not "'"; a single character's quoted form ('x') escapes "'" and not '"'.
void append_escaped_char(std::string& out, char32_t ch, bool escape_single_quote, bool escape_double_quote);

// The quoted form of a text, quotes included: quoted_form("a\"b") is
// "\"a\\\"b\"".
std::string quoted_form(std::string_view text);
void append_quoted_form(std::string& out, std::string_view text);

// The quoted form in which combining marks stand as they are (only
// non-printable characters take \u{hex}): how the spec records' reader
// names a string value in its messages ("string \"é\"").
std::string quoted_form_keeping_marks(std::string_view text);

// The quoted form of one character: between single quotes, "'" escaped:
// quoted_char('x') is "'x'", quoted_char('\'') is "'\\''".
std::string quoted_char(char32_t ch);

}  // namespace qm::core
