/*
 * Tests the VRL request text, and that the --output json form fills in every member a response
 * left out.
 */
#include "wasm/vrl_protocol.h"

#include <gtest/gtest.h>

namespace qm::wasm {
namespace {

using core::Json;

// Event object keys come out ascending (b then a becomes a then b), and a bare string is a valid
// event. The second request shows default_time and timezone placed after events.
TEST(VrlProtocol, RequestMembersInOrder) {
  VrlRequest request;
  request.program = ".a = 1\n";
  request.events = {Json::parse(R"({"b":1,"a":[true,null,1.5]})"), Json("text")};
  EXPECT_EQ(write_vrl_request(request),
            R"({"abi":1,"program":".a = 1\n","events":[{"a":[true,null,1.5],"b":1},"text"]})");
  request.events.clear();
  request.default_time = "2024-05-01T10:00:00Z";
  request.timezone = "Europe/Paris";
  EXPECT_EQ(
      write_vrl_request(request),
      R"({"abi":1,"program":".a = 1\n","events":[],"default_time":"2024-05-01T10:00:00Z","timezone":"Europe/Paris"})");
}

TEST(VrlProtocol, JsonFormFillsEveryMember) {
  // This response leaves out labels, notes, diagnostics_text, output and error, and adds an
  // unknown stats member. The form must drop stats and write the rest with defaults, keeping abi 7
  // as read.
  const core::VrlResponse response = core::read_vrl_response(R"({
    "abi": 7, "vector_version": "0.40.0", "vrl_version": "0.20.0", "compiled": true, "stats": {"x": 1},
    "diagnostics": [{"severity": "warning", "code": 620, "message": "m"}],
    "results": [{"event": {"b": 1, "a": 2}, "dropped": false},
                {"event": null, "output": {"x": 1}, "dropped": true, "error": "e"}]})");
  EXPECT_EQ(serialize_vrl_response(response), Json::parse(R"({
    "abi": 7, "vector_version": "0.40.0", "vrl_version": "0.20.0", "compiled": true, "diagnostics_text": "",
    "diagnostics": [{"severity": "warning", "code": 620, "message": "m", "labels": [], "notes": []}],
    "results": [{"event": {"a": 2, "b": 1}, "output": null, "dropped": false, "error": null},
                {"event": null, "output": {"x": 1}, "dropped": true, "error": "e"}]})"));
  // A label written alone has the same four members it has inside a diagnostic.
  core::VrlLabel label{"here", true, 3, 9};
  EXPECT_EQ(serialize_vrl_label(label), Json::parse(R"({"message": "here", "primary": true, "start": 3, "end": 9})"));
}

}  // namespace
}  // namespace qm::wasm
