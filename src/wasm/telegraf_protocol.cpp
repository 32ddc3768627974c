/*
 * Reads and writes the Telegraf parser module's JSON protocol. The field tables bind each response
 * record's member names to struct members and tell core::read_record which members must appear.
 * parse_raw_response runs that reader over the module's whole output with a nesting limit.
 * write_sample_request builds the request text by hand so member order stays fixed, and
 * base64_encode prepares sample bytes for it. sample_output_to_json turns a checked response back
 * into JSON for output.
 */
#include "wasm/telegraf_protocol.h"

#include <array>

#include "core/record_reader.h"
#include "core/strict_json.h"
#include "core/tool_records.h"

namespace qm::wasm {

using core::Presence;

namespace {

// Table order is also each member's position in the array form of a Metric. Required members must
// appear; Defaulted ones keep the struct's default when absent, so a metric without tags reads as
// an empty map.
constexpr std::array kMetricFields{
    core::field<&Metric::name>("name", Presence::Required),
    core::field<&Metric::tags>("tags", Presence::Defaulted),
    core::field<&Metric::fields>("fields", Presence::Defaulted),
    core::field<&Metric::time>("time", Presence::Required),
};

}  // namespace

// The record name passed here is the one error messages show, as in "expected struct RawResponse".
void read_into(core::ValueReader& reader, Metric& out) { core::read_record(reader, "Metric", kMetricFields, out); }

namespace {

// error is Defaulted over an optional, so a missing member and null both leave it empty. A null
// line_protocol is refused, because that member is a plain string.
constexpr std::array kSampleResultFields{
    core::field<&SampleResult::sample>("sample", Presence::Required),
    core::field<&SampleResult::metrics>("metrics", Presence::Defaulted),
    core::field<&SampleResult::line_protocol>("line_protocol", Presence::Defaulted),
    core::field<&SampleResult::warnings>("warnings", Presence::Defaulted),
    core::field<&SampleResult::error>("error", Presence::Defaulted),
};

}  // namespace

void read_into(core::ValueReader& reader, SampleResult& out) {
  core::read_record(reader, "SampleResult", kSampleResultFields, out);
}

namespace {

// abi is the only required member; results, parsers and error stay nullopt when absent or null.
// The abi value is not checked here: a response with abi 2 and only an error still reads.
constexpr std::array kRawResponseFields{
    core::field<&RawResponse::abi>("abi", Presence::Required),
    core::field<&RawResponse::telegraf_version>("telegraf_version", Presence::Defaulted),
    core::field<&RawResponse::results>("results", Presence::Defaulted),
    core::field<&RawResponse::parsers>("parsers", Presence::Defaulted),
    core::field<&RawResponse::error>("error", Presence::Defaulted),
};

}  // namespace

void read_into(core::ValueReader& reader, RawResponse& out) {
  core::read_record(reader, "RawResponse", kRawResponseFields, out);
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters per started group of three bytes: 4 input bytes reserve (4+2)/3*4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Each full group of three bytes forms a 24-bit number, cut into four 6-bit alphabet indices.
  // The uint8_t casts keep bytes above 0x7f from sign-extending into the upper bits.
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16 | static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                            static_cast<std::uint8_t>(bytes[i + 2]);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // With one or two bytes left, the missing low bytes count as zero and '=' pads to four
  // characters. For "f" (0x66), n>>18 is 25 ('Z') and (n>>12)&63 is 32 ('g'), giving "Zg==".
  if (rest > 0) {
    std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Members are appended in the protocol's fixed order: metric_name and default_time only when set,
// samples always (as [] when there are none). Every string goes through append_json_string for
// quoting and escaping.
std::string write_sample_request(const TelegrafParseRequest& request) {
  std::string out;
  out.reserve(128);
  out += "{\"abi\":";
  out += std::to_string(request.abi);
  out += ",\"parser\":";
  core::append_json_string(out, request.parser);
  out += ",\"config_toml\":";
  core::append_json_string(out, request.config_toml);
  if (request.metric_name) {
    out += ",\"metric_name\":";
    core::append_json_string(out, *request.metric_name);
  }
  if (request.default_time) {
    out += ",\"default_time\":";
    core::append_json_string(out, *request.default_time);
  }
  out += ",\"samples\":[";
  for (std::size_t i = 0; i < request.samples.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"name\":";
    core::append_json_string(out, request.samples[i].name);
    out += ",\"data_b64\":";
    core::append_json_string(out, request.samples[i].data_b64);
    out += '}';
  }
  out += "]}";
  return out;
}

RawResponse parse_raw_response(std::string_view output) {
  return core::read_json_text<RawResponse>(output, core::kMaxModuleResponseDepth);
}

// Builds the --output json form from a checked response. Each field value is copied into a JSON
// object by key, and tags convert from the string map. A missing error becomes null, so every
// result has the same five members.
core::Json sample_output_to_json(const TelegrafParseResponse& response) {
  core::Json results = core::Json::array();
  for (const SampleResult& result : response.results) {
    core::Json metrics = core::Json::array();
    for (const Metric& metric : result.metrics) {
      core::Json fields = core::Json::object();
      for (const auto& [name, value] : metric.fields) fields[name] = value;
      metrics.push_back(
          core::Json{{"name", metric.name}, {"tags", metric.tags}, {"fields", fields}, {"time", metric.time}});
    }
    results.push_back(core::Json{
        {"sample", result.sample},
        {"metrics", metrics},
        {"line_protocol", result.line_protocol},
        {"warnings", result.warnings},
        {"error", result.error ? core::Json(*result.error) : core::Json(nullptr)},
    });
  }
  return core::Json{{"abi", response.abi}, {"telegraf_version", response.telegraf_version}, {"results", results}};
}

}  // namespace qm::wasm
