#pragma once
// The Telegraf parser module's protocol (abi 1): the request the host writes
// on the module's standard input and the response it reads back.
//
// Request, compact JSON, members in this order, none ever null:
//   {"abi":1,"parser":"json_v2","config_toml":"...","metric_name":"m",
//    "default_time":"2024-05-01T10:00:00Z","samples":[{"name":"a.json","data_b64":"..."}]}
// metric_name and default_time are left out when not set.
//
// Response: RawResponse, read strictly (core/strict_json.h): a record is an
// object (unknown members skipped, a repeated member an error) or an array
// of its members in order; messages name the record ("struct RawResponse"),
// the member and the line and column. Tags and fields are objects whose
// repeated keys keep the last value.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace qm::wasm {

struct SampleInput {
  std::string name;      // the file's last path component
  std::string data_b64;  // its bytes, standard base64 with padding
};

struct TelegrafParseRequest {
  std::uint32_t abi = 1;
  std::string parser;
  std::string config_toml;
  std::optional<std::string> metric_name;
  std::optional<std::string> default_time;
  std::vector<SampleInput> samples;
};

struct Metric {
  std::string name;
  std::map<std::string, std::string> tags;
  std::map<std::string, core::Json> fields;
  std::string time;
  bool operator==(const Metric&) const = default;
};

struct SampleResult {
  std::string sample;
  std::vector<Metric> metrics;
  std::string line_protocol;
  std::vector<std::string> warnings;
  std::optional<std::string> error;
  bool operator==(const SampleResult&) const = default;
};

struct RawResponse {
  std::uint32_t abi = 0;
  std::string telegraf_version;
  std::optional<std::vector<SampleResult>> results;
  std::optional<std::vector<std::string>> parsers;
  std::optional<std::string> error;
};

// A checked response: its abi (1), version and results.
struct TelegrafParseResponse {
  std::uint32_t abi = 1;
  std::string telegraf_version;
  std::vector<SampleResult> results;
};

std::string write_sample_request(const TelegrafParseRequest& request);

// Nested at most core::kMaxModuleResponseDepth levels (core/tool_records.h).
// Throws core::RecordError with the reader's message and position.
RawResponse parse_raw_response(std::string_view output);

// The --output json form: abi, telegraf_version and results with every
// member of every result and metric (error as null when none).
core::Json sample_output_to_json(const TelegrafParseResponse& response);

// Standard base64 (RFC 4648) with padding, no line breaks.
std::string base64_encode(std::string_view bytes);

}  // namespace qm::wasm
