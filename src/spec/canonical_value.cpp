// The canonical forms of single values: keys, strings, numbers, arrays and
// inline tables.
#include "core/float_text.h"
#include "core/toml_text.h"
#include "core/unicode.h"
#include "spec/canonical.h"

namespace qm::spec {
namespace {

using core::Json;

// The order for inline tables holding param or each: these keys first, then the rest in the
// table's own order.
const KeyList kReferenceKeys = {"param", "each", "format"};

// Applies only to text with a newline. The text must not hold ''' or end in a quote, either of
// which would close the string or run into the closing delimiter. Its characters must be valid
// UTF-8 with no control characters but tab and newline, because a literal has no escapes. A
// carriage return or U+0085 therefore sends the text to a basic string. text.back() is reached
// only after a newline was found, so the text is never empty there.
bool fits_multi_line_literal(std::string_view text) {
  if (text.find('\n') == std::string_view::npos) return false;
  if (text.find("'''") != std::string_view::npos) return false;
  if (text.back() == '\'') return false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::optional<char32_t> ch = core::decode_utf8(text, pos);
    if (!ch) return false;
    if (*ch == U'\t' || *ch == U'\n') continue;
    if (*ch < 0x20 || (*ch >= 0x7f && *ch <= 0x9f)) return false;
  }
  return true;
}

void append_pair(std::string& out, const std::string& key, const Json& value) {
  core::append_toml_key(out, key);
  out += " = ";
  append_canonical_value(out, value);
}

}  // namespace

std::string render_key(std::string_view key) { return core::toml_key(key); }

std::string render_basic_string(std::string_view text) { return core::toml_basic_string(text); }

// TOML drops a newline right after the opening ''', so the text reads back unchanged; 7 is the two
// delimiters plus that newline.
std::string render_string(std::string_view text) {
  if (fits_multi_line_literal(text)) {
    std::string out;
    out.reserve(text.size() + 7);
    out.append("'''\n").append(text).append("'''");
    return out;
  }
  return render_basic_string(text);
}

std::string render_float(double value) { return core::format_toml_float(value); }

// Null, discarded and binary values become an empty string. Objects without param or each follow
// the Json object's iteration order.
void append_canonical_value(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: out += "\"\""; return;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return;
    case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); return;
    case Json::value_t::number_float: out += render_float(value.get<double>()); return;
    case Json::value_t::string: out += render_string(value.get_ref<const std::string&>()); return;
    case Json::value_t::binary: out += "\"\""; return;
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const Json& element : value) {
        if (!first) out += ", ";
        first = false;
        append_canonical_value(out, element);
      }
      out.push_back(']');
      return;
    }
    case Json::value_t::object: {
      if (value.contains("param") || value.contains("each")) {
        out += render_ordered_inline_table(value, kReferenceKeys);
        return;
      }
      if (value.empty()) {
        out += "{}";
        return;
      }
      out += "{ ";
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ", ";
        first = false;
        append_pair(out, it.key(), it.value());
      }
      out += " }";
      return;
    }
  }
}

std::string render_canonical_value(const Json& value) {
  std::string out;
  append_canonical_value(out, value);
  return out;
}

// Listed keys present in the table come first in list order, then each unlisted key in table
// order, so no key appears twice. With fixed null, the result is simply the table's order.
// Example: a table with keys a, format and param, ordered by kReferenceKeys, gives param, format,
// a.
std::vector<std::string> ordered_keys(const Json& table, const KeyList* fixed) {
  std::vector<std::string> keys;
  keys.reserve(table.size());
  if (fixed != nullptr) {
    for (std::string_view key : *fixed) {
      if (table.contains(key)) keys.emplace_back(key);
    }
  }
  for (auto it = table.begin(); it != table.end(); ++it) {
    bool listed = false;
    if (fixed != nullptr) {
      for (std::string_view key : *fixed) listed = listed || key == it.key();
    }
    if (!listed) keys.push_back(it.key());
  }
  return keys;
}

// An empty table gives {} rather than a brace pair with blanks inside.
std::string render_ordered_inline_table(const Json& table, const KeyList& fixed) {
  if (table.empty()) return "{}";
  std::string out = "{ ";
  bool first = true;
  for (const std::string& key : ordered_keys(table, &fixed)) {
    if (!first) out += ", ";
    first = false;
    append_pair(out, key, table[key]);
  }
  out += " }";
  return out;
}

}  // namespace qm::spec
