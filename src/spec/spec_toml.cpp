#include <cmath>

#include <fmt/format.h>

#include "core/toml_library.h"
#include "spec/spec_text.h"
#include "spec/toml_scan.h"

namespace qm::spec {
namespace {

// The scan before the reader must cover every value the reader parses.
static_assert(kScannedValueNesting >= TOML_MAX_NESTED_VALUES);
static_assert(kMaxTomlDepth <= kScannedValueNesting);

using core::Json;

SpecTextError limit_error(std::string message) { return SpecTextError(std::move(message)); }

void append_date(std::string& out, const toml::date& date) {
  fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

void append_time(std::string& out, const toml::time& time) {
  fmt::format_to(std::back_inserter(out), "{:02}:{:02}:{:02}", time.hour, time.minute, time.second);
  if (time.nanosecond != 0) {
    std::string fraction = fmt::format("{:09}", time.nanosecond);
    while (fraction.back() == '0') fraction.pop_back();
    out += "." + fraction;
  }
}

// The reader keeps an offset as minutes alone. A zero offset was written
// either as Z or as +00:00 / -00:00; the literal in the text tells which.
bool zero_offset_written_as_z(std::string_view text, const toml::source_position& begin) {
  if (!begin) return true;
  std::size_t pos = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (toml::source_index line = 1; line < begin.line; ++line) {
    pos = text.find('\n', pos);
    if (pos == std::string_view::npos) return true;
    ++pos;
  }
  // Columns count characters.
  for (toml::source_index column = 1; column < begin.column && pos < text.size(); ++column) {
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  }
  // The literal: digits and - : . T Z +, with one blank between date and time.
  const std::size_t start = pos;
  while (pos < text.size()) {
    char c = text[pos];
    bool digit = c >= '0' && c <= '9';
    bool blank_before_time =
        c == ' ' && pos - start == 10 && pos + 1 < text.size() && text[pos + 1] >= '0' && text[pos + 1] <= '9';
    bool mark = std::string_view("-:.TtZz+").find(c) != std::string_view::npos;
    if (!digit && !blank_before_time && !mark) break;
    ++pos;
  }
  return pos == start || text[pos - 1] == 'Z' || text[pos - 1] == 'z';
}

// The date-time as TOML writes it: 1979-05-27T07:32:00Z, 1979-05-27, 07:32:00,
// 1979-05-27T07:32:00+00:00.
std::string date_time_text(const toml::node& node, std::string_view text) {
  std::string out;
  if (auto* date = node.as_date()) {
    append_date(out, date->get());
  } else if (auto* time = node.as_time()) {
    append_time(out, time->get());
  } else if (auto* date_time = node.as_date_time()) {
    const toml::date_time& value = date_time->get();
    append_date(out, value.date);
    out.push_back('T');
    append_time(out, value.time);
    if (value.offset) {
      int minutes = value.offset->minutes;
      if (minutes == 0 && zero_offset_written_as_z(text, node.source().begin)) {
        out.push_back('Z');
      } else {
        out.push_back(minutes < 0 ? '-' : '+');
        if (minutes < 0) minutes = -minutes;
        fmt::format_to(std::back_inserter(out), "{:02}:{:02}", minutes / 60, minutes % 60);
      }
    }
  }
  return out;
}

// What the conversion of one document carries along: its text (for the
// messages), its limits and the count of keys met so far.
struct Conversion {
  std::string_view text;
  const TomlReadLimits& limits;
  std::size_t keys = 0;
};

Json convert_toml_value(const toml::node& node, std::size_t depth, Conversion& state);

Json convert_toml_array(const toml::array& array, std::size_t depth, Conversion& state) {
  Json out = Json::array();
  for (const toml::node& element : array) {
    out.push_back(convert_toml_value(element, depth + 1, state));
  }
  return out;
}

Json convert_toml_table(const toml::table& table, std::size_t depth, Conversion& state) {
  Json out = Json::object();
  for (const auto& [key, member] : table) {
    if (++state.keys > state.limits.max_keys) {
      throw limit_error(fmt::format("more than {} keys", state.limits.max_keys));
    }
    out[std::string(key.str())] = convert_toml_value(member, depth + 1, state);
  }
  return out;
}

Json convert_toml_value(const toml::node& node, std::size_t depth, Conversion& state) {
  if (depth > state.limits.max_depth) {
    throw limit_error(fmt::format("nesting deeper than {}", state.limits.max_depth));
  }
  switch (node.type()) {
    case toml::node_type::string: {
      const std::string& text = node.as_string()->get();
      if (text.size() > state.limits.max_string_bytes) {
        throw limit_error(
            fmt::format("string of {} bytes, the limit is {}", text.size(), state.limits.max_string_bytes));
      }
      return Json(text);
    }
    case toml::node_type::integer: {
      std::int64_t number = node.as_integer()->get();
      if (number < 0) return Json(number);
      return Json(static_cast<std::uint64_t>(number));
    }
    case toml::node_type::floating_point: {
      double number = node.as_floating_point()->get();
      if (!std::isfinite(number) && !state.limits.keep_all_values) throw limit_error("nan and inf are not allowed");
      return Json(number);
    }
    case toml::node_type::boolean: return Json(node.as_boolean()->get());
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time:
      if (state.limits.keep_all_values) return toml_date_time_value(date_time_text(node, state.text));
      throw limit_error(
          fmt::format("datetime {} is not supported; quote it as a string", date_time_text(node, state.text)));
    case toml::node_type::array: return convert_toml_array(*node.as_array(), depth, state);
    case toml::node_type::table: return convert_toml_table(*node.as_table(), depth, state);
    case toml::node_type::none: break;
  }
  return Json::object();
}

}  // namespace

Json parse_spec_toml(std::string_view text) {
  if (text.size() > kMaxSpecTextBytes) {
    throw limit_error(fmt::format("file is {} bytes, the limit is {}", text.size(), kMaxSpecTextBytes));
  }
  return parse_toml_text(text, TomlReadLimits{});
}

Json parse_toml_text(std::string_view text, const TomlReadLimits& limits) {
  // The reader recurses once per segment of a dotted key or table header:
  // keys nested past what it safely reads are refused before it gets there
  // (nested that deep, they are past the caller's limit too). Anything
  // shallower is read first, so that the reader's syntax faults come first
  // and the caller's limit is met by the conversion in key order.
  if (nests_deeper_than(text, kMaxTomlDepth)) {
    throw limit_error(fmt::format("nesting deeper than {}", limits.max_depth));
  }
  toml::table document;
  try {
    document = toml::parse(text);
  } catch (const toml::parse_error& e) {
    std::optional<std::uint32_t> line;
    if (e.source().begin) line = e.source().begin.line;
    throw SpecTextError(std::string(e.description()), line);
  }
  Conversion state{text, limits};
  return convert_toml_table(document, 0, state);
}

Json toml_date_time_value(std::string_view text) {
  return Json::binary(Json::binary_t::container_type(text.begin(), text.end()), kTomlDateTimeSubtype);
}

std::optional<std::string> toml_date_time_text(const Json& value) {
  if (!value.is_binary()) return std::nullopt;
  const Json::binary_t& bytes = value.get_binary();
  if (!bytes.has_subtype() || bytes.subtype() != kTomlDateTimeSubtype) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace qm::spec
