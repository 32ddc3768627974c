/*
 * Implements the shared reply readers. Each looks up a member through find_member or
 * core::find_string_member. Readers for display pass text through one_line_text, while
 * raw_string_member returns the bytes as sent. Missing or mistyped members yield a neutral value
 * (null, empty, false, 0) instead of failing.
 */
#include "commands/output/view_support.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "commands/output/terminal_text.h"

namespace qm::commands {

using core::Json;

const Json& member_or_null(const Json& value, std::string_view key) {
  // A static null lets a missing member be returned by reference.
  static const Json null_value;
  const Json* found = find_member(value, key);
  return found ? *found : null_value;
}

std::string string_member(const Json& value, std::string_view key) {
  return one_line_text(raw_string_member(value, key));
}

std::string_view raw_string_member(const Json& value, std::string_view key) {
  const std::string* found = core::find_string_member(value, key);
  // The view points into `value` and is valid only while it lives.
  return found ? std::string_view(*found) : std::string_view();
}

bool is_true_member(const Json& value, std::string_view key) {
  const Json* found = find_member(value, key);
  return found && found->is_boolean() && found->get<bool>();
}

std::int64_t int64_member_or_zero(const Json& value, std::string_view key) {
  // as_int64 gives nothing for a missing member, a non-integer or an out-of-range value; each of
  // these becomes 0.
  return as_int64(member_or_null(value, key)).value_or(0);
}

bool has_elements(const Json& value, std::string_view key) {
  const Json* found = find_member(value, key);
  return found && found->is_array() && !found->empty();
}

std::string json_text(const Json& value, std::string_view key) {
  // A missing member becomes a JSON null, so the text is "null".
  return one_line_text(core::to_compact_json(member_or_null(value, key)));
}

std::string indent_lines(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A "\r" is dropped only when a "\n" follows it.
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out += "  ";
    out += line;
    out += '\n';
    // A last line without "\n" still gets one; a text ending in "\n" stops when it becomes empty,
    // adding no blank line.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

std::string upper_case(std::string_view text) {
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale applies no language-specific case rules.
  unicode.toUpper(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

}  // namespace qm::commands
