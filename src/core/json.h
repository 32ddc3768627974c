#pragma once
// The JSON value type and our own writer and bounded parser.
//
// `Json` objects keep their members in ascending byte order of the names
// (std::map<std::string, …>), and numbers keep their kind: unsigned, signed
// or double, as read. nlohmann's own dump() is never used for output: the
// writer below gives the exact escapes and number forms the program prints
// (numbers: float_text.h).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qm::core {

using Json = nlohmann::json;

// Outside JSON nested deeper than this is unparsable, so that no later
// recursive walk (copies, the writer, readers) can exhaust the stack.
inline constexpr std::size_t kMaxJsonDepth = 128;

// Parses one JSON document from outside the program (server replies, files).
// Trailing white space is allowed. Gives nothing when the text is not valid
// JSON or nests deeper than kMaxJsonDepth. Never throws.
std::optional<Json> parse_json(std::string_view text);

// Parses like parse_json but fails with an Error whose message says what is
// wrong and where ("… at line L column C"), in the strict reader's words
// (strict_json.h).
Json parse_json_or_throw(std::string_view text);

// The member `key` of `value`, or nullptr when `value` is not an object or
// has no such member: the one way replies and documents are read by key.
const Json* find_member(const Json& value, std::string_view key);
// The member's string, or nullptr when it is missing or not a string.
const std::string* find_string_member(const Json& value, std::string_view key);
// The value as a signed 64-bit integer, when it is an integer in that range
// (never from a float).
std::optional<std::int64_t> as_int64(const Json& value);

// The index of the first byte at or after `i` (of the `size` bytes at
// `data`) that cannot stand as it is inside a JSON string literal: a
// quotation mark, a backslash or a control character; `size` when none.
std::size_t find_json_string_stop(const char* data, std::size_t i, std::size_t size);

// Appends `text` as a JSON string literal (quotes included) with the
// shortest RFC 8259 escapes; non-ASCII and "/" are written unescaped.
void append_json_string(std::string& out, std::string_view text);

// Appends the value: pretty (two-space indentation, "key": value) or compact.
// Object members come in the value's order, which is ascending byte order.
void append_json(std::string& out, const Json& value, bool pretty);

// Appends the pretty text of `value` as it stands `level` levels deep in a
// pretty text: the lines inside it indented by two spaces per level more
// (a member of a top-level object is at level 1). At level 0 it is
// append_json(out, value, true).
void append_pretty_json(std::string& out, const Json& value, std::size_t level);

// The pretty text of a value, without a final line feed.
std::string to_pretty_json(const Json& value);
// The compact text of a value (no white space at all).
std::string to_compact_json(const Json& value);

// The canonical copy of a value: every object's members in ascending byte
// order of their names, at every depth; arrays keep their order.
Json canonicalize_json(const Json& value);

}  // namespace qm::core
