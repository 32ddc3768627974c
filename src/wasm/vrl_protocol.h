#pragma once
// The VRL module's protocol (abi 1). The response records and their strict
// readers are core's (core/tool_records.h); here are the request and the
// --output json form of a response.
//
// Request, compact JSON, members in this order, none ever null:
//   {"abi":1,"program":"...","events":[...],"default_time":"...","timezone":"Europe/Paris"}
// default_time and timezone are left out when not set; events are written
// compactly with object members in ascending key order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/tool_records.h"

namespace qm::wasm {

struct VrlRequest {
  std::uint32_t abi = 1;
  std::string program;
  std::vector<core::Json> events;
  std::optional<std::string> default_time;
  std::optional<std::string> timezone;
};

std::string write_vrl_request(const VrlRequest& request);

// Every member with its default filled in; `output` and `error` null when
// none.
core::Json serialize_vrl_response(const core::VrlResponse& response);
core::Json serialize_vrl_diagnostic(const core::VrlDiagnostic& diagnostic);
core::Json serialize_vrl_label(const core::VrlLabel& label);
core::Json serialize_vrl_result(const core::VrlResult& result);

}  // namespace qm::wasm
