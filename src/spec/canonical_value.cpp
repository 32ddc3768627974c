// The canonical forms of single values: keys, strings, numbers, arrays and
// inline tables.
#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

#include "core/unicode.h"
#include "spec/canonical.h"

namespace qm::spec {
namespace {

using core::Json;

const KeyList kReferenceKeys = {"param", "each", "format"};

bool is_bare_key(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

void append_basic_string(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    char32_t ch = core::decode_utf8(text, pos).value_or(U'\uFFFD');
    switch (ch) {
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
    } else if (pos > start) {
      out.append(text.substr(start, pos - start));
    } else {
      core::append_utf8(out, ch);
    }
  }
  out.push_back('"');
}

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
  out += render_key(key);
  out += " = ";
  append_canonical_value(out, value);
}

}  // namespace

std::string render_key(std::string_view key) {
  if (is_bare_key(key)) return std::string(key);
  return render_basic_string(key);
}

std::string render_basic_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_basic_string(out, text);
  return out;
}

std::string render_string(std::string_view text) {
  if (fits_multi_line_literal(text)) {
    std::string out;
    out.reserve(text.size() + 7);
    out.append("'''\n").append(text).append("'''");
    return out;
  }
  return render_basic_string(text);
}

std::string render_float(double value) {
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(result.ptr - buf));
  std::string out;
  if (text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  if (exponent >= -4 && exponent < 16) {
    if (exponent >= 0) {
      std::size_t whole = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() < whole) digits.append(whole - digits.size(), '0');
      out.append(digits, 0, whole);
      out.push_back('.');
      if (digits.size() > whole) {
        out.append(digits, whole, std::string::npos);
      } else {
        out.push_back('0');
      }
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
    return out;
  }
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits, 1, std::string::npos);
  }
  out.push_back('e');
  out += std::to_string(exponent);
  return out;
}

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
