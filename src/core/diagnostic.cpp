/*
 * Reads Diagnostic records from JSON by handing a field table to the record reader, and turns
 * Level and Severity into their JSON names and a debug form. Each name table is indexed by the
 * enum's underlying value, so its order must follow the enum declarations in the header.
 * diagnostic_from_json and diagnostics_from_json throw RecordError on the first bad record.
 * array_items catches that per element and keeps only the readable ones.
 */
#include "core/diagnostic.h"

#include <array>

#include "core/record_reader.h"
#include "core/unicode.h"

namespace qm::core {

namespace {

// The accepted spellings for read_unit_enum, in enum order. A name outside this list is refused,
// with a message listing all four.
constexpr std::array<std::string_view, 4> kLevelNames = {"syntax", "spec", "schema", "sandbox"};
constexpr std::array<std::string_view, 3> kSeverityNames = {"error", "warning", "info"};
// Debug spellings are the enum identifiers rather than the JSON names, so a level read from "spec"
// prints as L1.
constexpr std::array<std::string_view, 4> kLevelDebug = {"L0", "L1", "L2", "L3"};
constexpr std::array<std::string_view, 3> kSeverityDebug = {"Error", "Warning", "Info"};

}  // namespace

// Found by argument-dependent lookup from the field table below.
static void read_into(ValueReader& reader, Level& out) { read_unit_enum(reader, kLevelNames, out); }
static void read_into(ValueReader& reader, Severity& out) { read_unit_enum(reader, kSeverityNames, out); }

namespace {

// The table order is also the element order of the array form, so reordering it changes how arrays
// read. Required members must be present. Defaulted members left out, or given as null, stay
// std::nullopt.
constexpr std::array kDiagnosticFields{
    field<&Diagnostic::level>("level", Presence::Required),
    field<&Diagnostic::severity>("severity", Presence::Required),
    field<&Diagnostic::code>("code", Presence::Required),
    field<&Diagnostic::message>("message", Presence::Required),
    field<&Diagnostic::file>("file", Presence::Defaulted),
    field<&Diagnostic::path>("path", Presence::Defaulted),
    field<&Diagnostic::line>("line", Presence::Defaulted),
    field<&Diagnostic::host>("host", Presence::Defaulted),
    field<&Diagnostic::agent_kind>("agent_kind", Presence::Defaulted),
    field<&Diagnostic::agent_version>("agent_version", Presence::Defaulted),
    field<&Diagnostic::artifact_hash>("artifact_hash", Presence::Defaulted),
};

// For example, a host of "h" is written as Some("h"), and an empty optional as None.
void append_optional(std::string& out, const std::optional<std::string>& value) {
  out += value ? "Some(" + quoted_form(*value) + ")" : "None";
}

}  // namespace

// The record name "Diagnostic" appears in messages such as "expected struct Diagnostic".
void read_into(ValueReader& reader, Diagnostic& out) { read_record(reader, "Diagnostic", kDiagnosticFields, out); }

// No range check: the value must be one of the four enumerators.
std::string_view level_name(Level level) { return kLevelNames[static_cast<std::size_t>(level)]; }

std::string_view severity_name(Severity severity) { return kSeverityNames[static_cast<std::size_t>(severity)]; }

Json level_to_json(Level level) { return Json(std::string(level_name(level))); }

// Fields are written in struct order, with strings escaped by quoted_form.
std::string debug_string(const Diagnostic& d) {
  std::string out = "Diagnostic { level: ";
  out += kLevelDebug[static_cast<std::size_t>(d.level)];
  out += ", severity: ";
  out += kSeverityDebug[static_cast<std::size_t>(d.severity)];
  out += ", code: " + quoted_form(d.code);
  out += ", message: " + quoted_form(d.message);
  out += ", file: ";
  append_optional(out, d.file);
  out += ", path: ";
  append_optional(out, d.path);
  out += ", line: ";
  // line is a number, so it goes through std::to_string, unquoted, instead of append_optional.
  out += d.line ? "Some(" + std::to_string(*d.line) + ")" : "None";
  out += ", host: ";
  append_optional(out, d.host);
  out += ", agent_kind: ";
  append_optional(out, d.agent_kind);
  out += ", agent_version: ";
  append_optional(out, d.agent_version);
  out += ", artifact_hash: ";
  append_optional(out, d.artifact_hash);
  out += " }";
  return out;
}

Diagnostic diagnostic_from_json(const Json& value) { return read_json_value<Diagnostic>(value); }

std::vector<Diagnostic> diagnostics_from_json(const Json& array) {
  return read_json_value<std::vector<Diagnostic>>(array);
}

// Only RecordError is caught, so any other exception still leaves the loop.
std::vector<Diagnostic> array_items(const Json& value) {
  std::vector<Diagnostic> items;
  // A non-array value gives an empty list instead of an error.
  if (!value.is_array()) return items;
  for (const Json& element : value) {
    try {
      items.push_back(diagnostic_from_json(element));
    } catch (const RecordError&) {
      // A finding that does not read is left out; the others stay.
    }
  }
  return items;
}

}  // namespace qm::core
