/*
 * Turns JSON value trees into TOML text and prepares such trees for TOML. write_toml_document
 * hands the root table to append_table, which writes a table's plain members through append_scalar
 * and append_inline and then recurses into its member tables. The recursion shares one header
 * vector: each nested table pushes its rendered key before recursing and pops it after, so every
 * nested table gets its full dotted header. write_toml_value writes a single value inline.
 * remove_nulls edits a tree in place, while json_to_toml_value builds a new tree; both drop nulls,
 * and only json_to_toml_value also turns oversized unsigned integers into doubles.
 */
#include "importers/toml_writer.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "core/error.h"
#include "spec/canonical.h"
#include "spec/spec_text.h"

namespace qm::importers {

namespace {

using core::Json;

// The largest int64 as an unsigned value (9223372036854775807); unsigned numbers above it cannot
// be written as TOML integers.
constexpr std::uint64_t kMaxSigned = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// NaN and the infinities get TOML's bare spellings nan, inf and -inf; every finite value goes to
// render_float.
std::string float_text(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return spec::render_float(value);
}

void append_inline(std::string& out, const Json& value);

// Writes one non-container value. multi_line_strings picks render_string for a table member's own
// line, and render_basic_string for inline positions, which always pass false.
void append_scalar(std::string& out, const Json& value, bool multi_line_strings) {
  switch (value.type()) {
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); return;
    case Json::value_t::number_unsigned: {
      const std::uint64_t number = value.get<std::uint64_t>();
      // For example, 18446744073709551615 is greater than kMaxSigned and fails here.
      // 9223372036854775807 is equal to kMaxSigned and is written.
      if (number > kMaxSigned) throw core::Error(fmt::format("integer {} is above the signed 64-bit range", number));
      out += std::to_string(number);
      return;
    }
    case Json::value_t::number_float: out += float_text(value.get<double>()); return;
    case Json::value_t::string: {
      const std::string& text = value.get_ref<const std::string&>();
      out += multi_line_strings ? spec::render_string(text) : spec::render_basic_string(text);
      return;
    }
    case Json::value_t::binary:
      // Date-times travel as binary values. Those that toml_date_time_text recognises become TOML
      // date-time text, and any other binary value fails.
      if (std::optional<std::string> date_time = spec::toml_date_time_text(value)) {
        out += *date_time;
        return;
      }
      throw core::Error("binary data has no TOML form");
    // The default branch catches null. Callers send arrays and objects to append_inline instead,
    // so those never arrive here.
    default: throw core::Error("null has no TOML form");
  }
}

// Recursively writes the one-line form. Arrays become "[a, b]", or "[]" when empty. Objects become
// "{ k = v }", or "{}" when empty, with no inner spaces.
void append_inline(std::string& out, const Json& value) {
  if (value.is_array()) {
    out.push_back('[');
    bool first = true;
    for (const Json& element : value) {
      if (!first) out += ", ";
      first = false;
      append_inline(out, element);
    }
    out.push_back(']');
  } else if (value.is_object()) {
    if (value.empty()) {
      out += "{}";
      return;
    }
    out += "{ ";
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out += ", ";
      first = false;
      out += spec::render_key(key);
      out += " = ";
      append_inline(out, member);
    }
    out += " }";
  } else {
    append_scalar(out, value, false);
  }
}

// Writes the table found at `header` (its keys, already rendered).
void append_table(std::string& out, const Json& table, std::vector<std::string>& header) {
  // Classifies the members: any object member sets has_tables, and any other member sets
  // has_plain.
  bool has_plain = false;
  bool has_tables = false;
  for (const auto& [key, member] : table.items()) (member.is_object() ? has_tables : has_plain) = true;
  // The root table never gets a header. A nested table gets one when it has plain members or holds
  // no tables at all, so an empty table still shows up as "[x]". A table holding only tables is
  // implied by its children's dotted headers; for example, spec.instances gets no header of its
  // own.
  if (!header.empty() && (has_plain || !has_tables)) {
    // A blank line separates this header from earlier text, but none is added at the very start of
    // the document.
    if (!out.empty()) out.push_back('\n');
    out.push_back('[');
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (i != 0) out.push_back('.');
      out += header[i];
    }
    out += "]\n";
  }
  // Plain members must come before any child header, because TOML assigns each key to the most
  // recent header.
  for (const auto& [key, member] : table.items()) {
    if (member.is_object()) continue;
    out += spec::render_key(key);
    out += " = ";
    // Arrays are always inline, arrays of tables included, so the [[...]] syntax is never
    // produced.
    if (member.is_array()) {
      append_inline(out, member);
    } else {
      append_scalar(out, member, true);
    }
    out.push_back('\n');
  }
  for (const auto& [key, member] : table.items()) {
    if (!member.is_object()) continue;
    // The child's key is pushed for the recursive call and popped afterwards, so the next sibling
    // starts from its parent's path.
    header.push_back(spec::render_key(key));
    append_table(out, member, header);
    header.pop_back();
  }
}

}  // namespace

std::string write_toml_document(const Json& table) {
  // type_name gives the kind in the message, for example "a TOML document is a table, not array".
  if (!table.is_object()) throw core::Error(fmt::format("a TOML document is a table, not {}", table.type_name()));
  std::string out;
  std::vector<std::string> header;
  append_table(out, table, header);
  return out;
}

std::string write_toml_value(const Json& value) {
  std::string out;
  append_inline(out, value);
  return out;
}

// Objects are erased in place through the iterator that erase returns. Arrays are rebuilt by
// moving the kept elements into a new array, which then replaces the old one.
void remove_nulls(Json& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end();) {
      if (it->is_null()) {
        it = value.erase(it);
      } else {
        remove_nulls(*it);
        ++it;
      }
    }
  } else if (value.is_array()) {
    Json kept = Json::array();
    for (Json& element : value) {
      if (element.is_null()) continue;
      remove_nulls(element);
      kept.push_back(std::move(element));
    }
    value = std::move(kept);
  }
}

// Returns nullopt only for a null at the top. Nulls deeper down are dropped from their array or
// table, and a container that ends up empty is kept.
std::optional<Json> json_to_toml_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return std::nullopt;
    case Json::value_t::number_unsigned: {
      const std::uint64_t number = value.get<std::uint64_t>();
      // For example, 18446744073709551615 comes back as the double 18446744073709551615.0 rather
      // than failing as it does in append_scalar.
      if (number > kMaxSigned) return Json(static_cast<double>(number));
      return value;
    }
    case Json::value_t::array: {
      Json out = Json::array();
      for (const Json& element : value) {
        if (std::optional<Json> converted = json_to_toml_value(element)) out.push_back(std::move(*converted));
      }
      return out;
    }
    case Json::value_t::object: {
      Json out = Json::object();
      for (const auto& [key, member] : value.items()) {
        if (std::optional<Json> converted = json_to_toml_value(member)) out[key] = std::move(*converted);
      }
      return out;
    }
    // Every other kind, binary date-times included, is returned unchanged.
    default: return value;
  }
}

}  // namespace qm::importers
