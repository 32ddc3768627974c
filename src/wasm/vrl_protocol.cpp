/*
 * Writes the VRL module's request text and turns a read VRL response back into JSON for --output
 * json. write_vrl_request appends members by hand in a fixed order. The serialize functions nest
 * from response to diagnostics to labels, and to results. Each writes every member, so the output
 * keeps one shape whether or not the module sent a member.
 */
#include "wasm/vrl_protocol.h"

namespace qm::wasm {

// events is always written, as [] when empty, and each event goes through core::append_json. The
// optional default_time and timezone follow it only when set.
std::string write_vrl_request(const VrlRequest& request) {
  std::string out;
  out.reserve(128);
  out += "{\"abi\":";
  out += std::to_string(request.abi);
  out += ",\"program\":";
  core::append_json_string(out, request.program);
  out += ",\"events\":[";
  for (std::size_t i = 0; i < request.events.size(); ++i) {
    if (i > 0) out += ',';
    core::append_json(out, request.events[i], false);
  }
  out += ']';
  if (request.default_time) {
    out += ",\"default_time\":";
    core::append_json_string(out, *request.default_time);
  }
  if (request.timezone) {
    out += ",\"timezone\":";
    core::append_json_string(out, *request.timezone);
  }
  out += '}';
  return out;
}

// Each label becomes an object with all four of its members.
core::Json serialize_vrl_label(const core::VrlLabel& label) {
  return core::Json{{"message", label.message}, {"primary", label.primary}, {"start", label.start}, {"end", label.end}};
}

core::Json serialize_vrl_diagnostic(const core::VrlDiagnostic& diagnostic) {
  core::Json labels = core::Json::array();
  for (const core::VrlLabel& label : diagnostic.labels) labels.push_back(serialize_vrl_label(label));
  return core::Json{{"severity", diagnostic.severity},
                    {"code", diagnostic.code},
                    {"message", diagnostic.message},
                    {"labels", labels},
                    {"notes", diagnostic.notes}};
}

core::Json serialize_vrl_result(const core::VrlResult& result) {
  // A missing output or error is written as null rather than left out.
  return core::Json{{"event", result.event},
                    {"output", result.output ? *result.output : core::Json(nullptr)},
                    {"dropped", result.dropped},
                    {"error", result.error ? core::Json(*result.error) : core::Json(nullptr)}};
}

// The response's diagnostics and results are serialized one by one with the functions above.
// diagnostics_text is included even when the module sent none.
core::Json serialize_vrl_response(const core::VrlResponse& response) {
  core::Json diagnostics = core::Json::array();
  for (const core::VrlDiagnostic& diagnostic : response.diagnostics) {
    diagnostics.push_back(serialize_vrl_diagnostic(diagnostic));
  }
  core::Json results = core::Json::array();
  for (const core::VrlResult& result : response.results) results.push_back(serialize_vrl_result(result));
  return core::Json{{"abi", response.abi},
                    {"vector_version", response.vector_version},
                    {"vrl_version", response.vrl_version},
                    {"compiled", response.compiled},
                    {"diagnostics", diagnostics},
                    {"diagnostics_text", response.diagnostics_text},
                    {"results", results}};
}

}  // namespace qm::wasm
