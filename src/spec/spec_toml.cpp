// The TOML reader is compiled into this file alone (header-only), so that
// its code is built with the program's own options and sanitizers.
#undef TOML_HEADER_ONLY
#define TOML_HEADER_ONLY 1
#undef TOML_SHARED_LIB
#define TOML_SHARED_LIB 0
#include <toml++/toml.h>

#include <cmath>

#include <fmt/format.h>

#include "spec/spec_text.h"
#include "spec/toml_scan.h"

namespace qm::spec {
namespace {

using core::Json;

SpecTextError limit_error(std::string message) { return SpecTextError(std::move(message)); }

void append_date(std::string& out, const toml::date& date) {
  fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

void append_time(std::string& out, const toml::time& time) {
  fmt::format_to(std::back_inserter(out), "{:02}:{:02}:{:02}", time.hour, time.minute,
                 time.second);
  if (time.nanosecond != 0) {
    std::string fraction = fmt::format("{:09}", time.nanosecond);
    while (fraction.back() == '0') fraction.pop_back();
    out += "." + fraction;
  }
}

// The date-time as TOML writes it: 1979-05-27T07:32:00Z, 1979-05-27, 07:32:00.
std::string date_time_text(const toml::node& node) {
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
      if (minutes == 0) {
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

Json convert_toml_value(const toml::node& node, std::size_t depth, std::size_t& keys);

Json convert_toml_array(const toml::array& array, std::size_t depth, std::size_t& keys) {
  Json out = Json::array();
  for (const toml::node& element : array) out.push_back(convert_toml_value(element, depth + 1, keys));
  return out;
}

Json convert_toml_table(const toml::table& table, std::size_t depth, std::size_t& keys) {
  Json out = Json::object();
  for (const auto& [key, member] : table) {
    if (++keys > kMaxSpecKeys) throw limit_error(fmt::format("more than {} keys", kMaxSpecKeys));
    out[std::string(key.str())] = convert_toml_value(member, depth + 1, keys);
  }
  return out;
}

Json convert_toml_value(const toml::node& node, std::size_t depth, std::size_t& keys) {
  if (depth > kMaxSpecDepth) throw limit_error(fmt::format("nesting deeper than {}", kMaxSpecDepth));
  switch (node.type()) {
    case toml::node_type::string: {
      const std::string& text = node.as_string()->get();
      if (text.size() > kMaxSpecStringBytes) {
        throw limit_error(fmt::format("string of {} bytes, the limit is {}", text.size(),
                                      kMaxSpecStringBytes));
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
      if (!std::isfinite(number)) throw limit_error("nan and inf are not allowed");
      return Json(number);
    }
    case toml::node_type::boolean: return Json(node.as_boolean()->get());
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time:
      throw limit_error(fmt::format("datetime {} is not supported; quote it as a string",
                                    date_time_text(node)));
    case toml::node_type::array: return convert_toml_array(*node.as_array(), depth, keys);
    case toml::node_type::table: return convert_toml_table(*node.as_table(), depth, keys);
    case toml::node_type::none: break;
  }
  return Json::object();
}

}  // namespace

Json parse_spec_toml(std::string_view text) {
  if (text.size() > kMaxSpecTextBytes) {
    throw limit_error(
        fmt::format("file is {} bytes, the limit is {}", text.size(), kMaxSpecTextBytes));
  }
  // The reader recurses once per segment of a dotted key or table header;
  // a document nested too deep is refused before it gets there.
  if (nests_deeper_than(text, kMaxSpecDepth)) {
    throw limit_error(fmt::format("nesting deeper than {}", kMaxSpecDepth));
  }
  toml::table document;
  try {
    document = toml::parse(text);
  } catch (const toml::parse_error& e) {
    std::optional<std::uint32_t> line;
    if (e.source().begin) line = e.source().begin.line;
    throw SpecTextError(std::string(e.description()), line);
  }
  std::size_t keys = 0;
  return convert_toml_table(document, 0, keys);
}

}  // namespace qm::spec
