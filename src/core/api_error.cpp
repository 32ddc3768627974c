/*
 * Builds the client's error from a failed server reply and renders it two ways: as display text
 * and as a developer debug form. api_error_from_response reads the reply body into ApiErrorFields.
 * The ApiError constructor fixes the display message from those fields through format_api_error.
 * debug_string walks the fields, and through append_debug_json it also walks the raw body as a
 * tree of tagged values.
 */
#include "core/api_error.h"

#include "core/float_text.h"
#include "core/record_reader.h"
#include "core/unicode.h"

namespace qm::core {

namespace {

// Renders a JSON value as nested tagged forms such as Number(1), String("x"), Array [..] and
// Object {..}, recursing into elements and members, with ", " between siblings but not before the
// first. Object members come in the Json type's iteration order, which the test's expected text
// shows sorted by key.
void append_debug_json(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean: out += value.get<bool>() ? "Bool(true)" : "Bool(false)"; return;
    // Unsigned and signed integers are separate cases, so both large positive values and negatives
    // print exactly, e.g. -2 prints as Number(-2).
    case Json::value_t::number_unsigned: out += "Number(" + std::to_string(value.get<std::uint64_t>()) + ")"; return;
    case Json::value_t::number_integer: out += "Number(" + std::to_string(value.get<std::int64_t>()) + ")"; return;
    case Json::value_t::number_float:
      out += "Number(";
      // Floats go through append_double_bare_exponent; the test shows 1.5 as Number(1.5).
      append_double_bare_exponent(out, value.get<double>());
      out += ")";
      return;
    case Json::value_t::string: out += "String(" + quoted_form(value.get_ref<const std::string&>()) + ")"; return;
    case Json::value_t::array: {
      out += "Array [";
      bool first = true;
      for (const Json& element : value) {
        if (!first) out += ", ";
        first = false;
        append_debug_json(out, element);
      }
      out += "]";
      return;
    }
    case Json::value_t::object: {
      out += "Object {";
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ", ";
        first = false;
        out += quoted_form(key);
        out += ": ";
        append_debug_json(out, member);
      }
      out += "}";
      return;
    }
    // Null, and any other type not matched above, prints as Null.
    default: out += "Null";
  }
}

}  // namespace

std::string format_api_error(const ApiErrorFields& fields) {
  std::string text = std::to_string(fields.status);
  text += ' ';
  // A present detail replaces the title. For example, 403 with title Forbidden, detail "no access"
  // and code denied gives "403 no access (denied)".
  text += fields.detail ? *fields.detail : fields.title;
  if (!fields.code.empty()) {
    text += " (";
    text += fields.code;
    text += ")";
  }
  return text;
}

// The base Error is built first, so the message is formatted from the fields before they are moved
// into fields_.
ApiError::ApiError(ApiErrorFields fields) : Error(format_api_error(fields)), fields_(std::move(fields)) {}

ApiError api_error_from_response(std::uint16_t status, std::string_view body) {
  ApiErrorFields fields;
  fields.status = status;
  std::optional<Json> parsed = parse_json(body);
  // A body that is not JSON is kept as a JSON string with invalid UTF-8 replaced, so body() always
  // holds a value; an empty body fails to parse and becomes "".
  fields.body = parsed ? std::move(*parsed) : Json(utf8_lossy(body));
  const Json& json = fields.body;
  // Members count only when they are strings: {"code": 5, "title": null} leaves code empty and the
  // title at its "HTTP {status}" fallback.
  if (const std::string* code = find_string_member(json, "code")) fields.code = *code;
  if (const std::string* title = find_string_member(json, "title")) {
    fields.title = *title;
  } else {
    fields.title = "HTTP " + std::to_string(status);
  }
  if (const std::string* detail = find_string_member(json, "detail")) {
    fields.detail = *detail;
  } else if (json.is_string() && !json.get_ref<const std::string&>().empty()) {
    fields.detail = json.get<std::string>();
  }
  // Diagnostics are read only from an array member of an object body; an object under
  // "diagnostics" leaves the list empty.
  if (json.is_object()) {
    auto it = json.find("diagnostics");
    if (it != json.end() && it->is_array()) {
      try {
        fields.diagnostics = diagnostics_from_json(*it);
      } catch (const RecordError&) {
        // One unreadable finding drops them all; the error itself stands.
        fields.diagnostics.clear();
      }
    }
  }
  return ApiError(std::move(fields));
}

std::string debug_string(const ApiError& error) {
  const ApiErrorFields& f = error.fields();
  // Fields appear in a fixed order. detail prints as Some("…") or None, and each diagnostic uses
  // its own debug_string.
  std::string out = "ApiError { status: " + std::to_string(f.status);
  out += ", code: " + quoted_form(f.code);
  out += ", title: " + quoted_form(f.title);
  out += ", detail: ";
  out += f.detail ? "Some(" + quoted_form(*f.detail) + ")" : "None";
  out += ", diagnostics: [";
  for (std::size_t i = 0; i < f.diagnostics.size(); ++i) {
    if (i > 0) out += ", ";
    out += debug_string(f.diagnostics[i]);
  }
  out += "], body: ";
  append_debug_json(out, f.body);
  out += " }";
  return out;
}

std::string debug_string(const UsageError& error) {
  return "UsageError { message: " + quoted_form(error.message()) + " }";
}

}  // namespace qm::core
