/*
 * Writes TOML keys and basic strings. A key goes bare when it is non-empty and every byte is an
 * ASCII word byte or '-', and is quoted otherwise. append_toml_basic_string walks the text one
 * UTF-8 character at a time and escapes controls, while toml_json_string runs the JSON writer and
 * then rewrites only raw U+007F bytes.
 */
#include "core/toml_text.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/json.h"
#include "core/text.h"
#include "core/unicode.h"

namespace qm::core {

bool is_bare_toml_key(std::string_view key) {
  // all_of is true on an empty range, so the empty check keeps the empty key out of the bare form
  // and it is written as "".
  return !key.empty() && std::all_of(key.begin(), key.end(), is_bare_toml_key_byte);
}

bool is_bare_toml_key_byte(char c) { return is_ascii_word_byte(c) || c == '-'; }

std::string toml_key(std::string_view key) {
  std::string out;
  append_toml_key(out, key);
  return out;
}

void append_toml_key(std::string& out, std::string_view key) {
  if (is_bare_toml_key(key)) {
    out.append(key);
  } else {
    append_toml_basic_string(out, key);
  }
}

std::string toml_basic_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_toml_basic_string(out, text);
  return out;
}

void append_toml_basic_string(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    // decode_utf8 moves pos past the character, or past a single byte when the bytes there are
    // ill-formed; start remembers where the character began.
    std::optional<char32_t> decoded = decode_utf8(text, pos);
    char32_t ch = decoded.value_or(U'\uFFFD');
    switch (ch) {
      // Inside this switch, continue acts on the while loop and skips the copy step below.
      case U'\b': out += "\\b"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\f': out += "\\f"; continue;
      case U'\r': out += "\\r"; continue;
      case U'"': out += "\\\""; continue;
      case U'\\': out += "\\\\"; continue;
      default: break;
    }
    if (ch < 0x20 || (ch >= 0x7f && ch <= 0x9f)) {
      fmt::format_to(std::back_inserter(out), "\\u{:04X}", static_cast<std::uint32_t>(ch));
    } else if (decoded) {
      // A well-formed character is copied as its own input bytes rather than re-encoded.
      out.append(text.substr(start, pos - start));
    } else {
      // Only ill-formed input reaches here, so ch is U+FFFD, written as EF BF BD.
      append_utf8(out, ch);
    }
  }
  out.push_back('"');
}

std::string toml_json_string(std::string_view text) {
  std::string json;
  append_json_string(json, text);
  // JSON lets U+007F stand as it is; TOML does not. No escape the JSON
  // writer makes holds that byte, so each one is the text's own.
  std::string out;
  out.reserve(json.size());
  for (char c : json) {
    if (c == '\x7f') {
      out += "\\u007f";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace qm::core
