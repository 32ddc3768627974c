/*
 * Describes each VRL reply record to the generic record reader as a table of fields. Each entry
 * pairs a member pointer with its JSON name and its presence rule. read_into hands a table to
 * read_record, and read_raw and read_vrl_response parse a whole text through read_json_text under
 * the module depth cap.
 */
#include "core/tool_records.h"

#include <array>

#include "core/record_reader.h"
#include "core/strict_json.h"

namespace qm::core {

namespace {

// Defaulted lets a missing error, or the empty array [], read as a Raw with no error.
constexpr std::array kRawFields{
    field<&Raw::error>("error", Presence::Defaulted),
};

// Table order is the element order of the array form, so reordering entries changes what an array
// reply means.
constexpr std::array kVrlLabelFields{
    field<&VrlLabel::message>("message", Presence::Required),
    field<&VrlLabel::primary>("primary", Presence::Required),
    field<&VrlLabel::start>("start", Presence::Required),
    field<&VrlLabel::end>("end", Presence::Required),
};

constexpr std::array kVrlDiagnosticFields{
    field<&VrlDiagnostic::severity>("severity", Presence::Required),
    field<&VrlDiagnostic::code>("code", Presence::Required),
    field<&VrlDiagnostic::message>("message", Presence::Required),
    field<&VrlDiagnostic::labels>("labels", Presence::Defaulted),
    field<&VrlDiagnostic::notes>("notes", Presence::Defaulted),
};

// Optional members read null or absence as nullopt. The tests show that the array form still needs
// all four elements.
constexpr std::array kVrlResultFields{
    field<&VrlResult::event>("event", Presence::Required),
    field<&VrlResult::output>("output", Presence::Optional),
    field<&VrlResult::dropped>("dropped", Presence::Required),
    field<&VrlResult::error>("error", Presence::Optional),
};

// Trailing Defaulted members may be left out of the array form, so [1, "v", "r", true] is a whole
// reply.
constexpr std::array kVrlResponseFields{
    field<&VrlResponse::abi>("abi", Presence::Required),
    field<&VrlResponse::vector_version>("vector_version", Presence::Required),
    field<&VrlResponse::vrl_version>("vrl_version", Presence::Required),
    field<&VrlResponse::compiled>("compiled", Presence::Required),
    field<&VrlResponse::diagnostics>("diagnostics", Presence::Defaulted),
    field<&VrlResponse::diagnostics_text>("diagnostics_text", Presence::Defaulted),
    field<&VrlResponse::results>("results", Presence::Defaulted),
};

}  // namespace

// The name given here appears in messages such as "expected struct Raw".
void read_into(ValueReader& reader, Raw& out) { read_record(reader, "Raw", kRawFields, out); }

void read_into(ValueReader& reader, VrlLabel& out) { read_record(reader, "VrlLabel", kVrlLabelFields, out); }

void read_into(ValueReader& reader, VrlDiagnostic& out) {
  read_record(reader, "VrlDiagnostic", kVrlDiagnosticFields, out);
}

void read_into(ValueReader& reader, VrlResult& out) { read_record(reader, "VrlResult", kVrlResultFields, out); }

void read_into(ValueReader& reader, VrlResponse& out) { read_record(reader, "VrlResponse", kVrlResponseFields, out); }

Raw read_raw(std::string_view text) { return read_json_text<Raw>(text, kMaxModuleResponseDepth); }

VrlResponse read_vrl_response(std::string_view text) {
  return read_json_text<VrlResponse>(text, kMaxModuleResponseDepth);
}

}  // namespace qm::core
