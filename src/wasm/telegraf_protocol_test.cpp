/*
 * Tests the Telegraf protocol: the exact request text in minimal and full shape, base64 padding,
 * and what the strict response reader accepts and fills in. It also covers the messages and
 * positions of refused responses, the nesting limit and the --output json form. Expected texts are
 * compared whole, so any change of member order, escaping or error wording shows up here.
 */
#include "wasm/telegraf_protocol.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace qm::wasm {
namespace {

using core::Json;

// With no optional members set, newlines and quotes in config_toml must come out escaped, and an
// all-empty sample is still written.
TEST(TelegrafProtocol, RequestMembersInOrder) {
  TelegrafParseRequest request;
  request.parser = "json_v2";
  request.config_toml = "[[x]]\npath = \"a\"\n";
  request.samples = {{"a.json", "e30="}, {"", ""}};
  EXPECT_EQ(write_sample_request(request),
            R"({"abi":1,"parser":"json_v2","config_toml":"[[x]]\npath = \"a\"\n","samples":[)"
            R"({"name":"a.json","data_b64":"e30="},{"name":"","data_b64":""}]})");

  // Once set, the two optional members sit between config_toml and samples, and an emptied samples
  // list still writes [].
  request.metric_name = "cpu";
  request.default_time = "2024-05-01T10:00:00Z";
  request.samples.clear();
  EXPECT_EQ(write_sample_request(request),
            R"({"abi":1,"parser":"json_v2","config_toml":"[[x]]\npath = \"a\"\n","metric_name":"cpu",)"
            R"("default_time":"2024-05-01T10:00:00Z","samples":[]})");
}

// Lengths 1, 2 and 3 cover both padding cases and none. The last input holds bytes above 0x7f and
// a zero byte, built with an explicit length so the NUL is kept.
TEST(TelegrafProtocol, Base64) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64_encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

TEST(TelegrafProtocol, ReadsResponses) {
  // One response exercising the lenient parts. An unknown member with nested values is skipped,
  // and a repeated tag key keeps its last value. Field numbers keep their JSON kind: 1 unsigned,
  // 1.0 and 1e3 float, null as null.
  RawResponse full = parse_raw_response(R"({
    "abi": 1, "telegraf_version": "1.30.0", "parsers": ["json"], "extra": {"a": [1, {"b": null}]},
    "results": [{"sample": "a", "metrics": [{"name": "m", "tags": {"host": "a", "host": "b"},
      "fields": {"i": 1, "f": 1.0, "e": 1e3, "n": null, "l": [1], "o": {"k": true}}, "time": "t"}],
      "line_protocol": "m i=1i", "warnings": ["w"], "error": null}]
  }
)");
  EXPECT_EQ(full.abi, 1u);
  EXPECT_EQ(full.telegraf_version, "1.30.0");
  ASSERT_TRUE(full.results);
  const Metric& metric = (*full.results)[0].metrics[0];
  EXPECT_EQ(metric.tags, (std::map<std::string, std::string>{{"host", "b"}}));
  EXPECT_TRUE(metric.fields.at("i").is_number_unsigned());
  EXPECT_TRUE(metric.fields.at("f").is_number_float());
  EXPECT_TRUE(metric.fields.at("e").is_number_float());
  EXPECT_TRUE(metric.fields.at("n").is_null());
  EXPECT_EQ((*full.results)[0].warnings, std::vector<std::string>{"w"});
  EXPECT_FALSE((*full.results)[0].error);

  // Absent Defaulted members take the struct's defaults, so this result equals one built from
  // defaults.
  RawResponse minimal = parse_raw_response(R"({"abi":1,"results":[{"sample":"s"}]})");
  EXPECT_EQ(minimal.telegraf_version, "");
  EXPECT_EQ((*minimal.results)[0], (SampleResult{"s", {}, "", {}, std::nullopt}));

  // results is nullopt when absent, null or beyond a short array form, and an empty vector only
  // for []. The array form fills members by position, so [1,"v",[]] sets telegraf_version.
  // Trailing whitespace after the value is accepted.
  EXPECT_FALSE(parse_raw_response(R"({"abi":1})").results);
  EXPECT_FALSE(parse_raw_response(R"({"abi":1,"results":null})").results);
  EXPECT_TRUE(parse_raw_response(R"({"abi":1,"results":[]})").results->empty());
  EXPECT_FALSE(parse_raw_response("[1]").results);
  EXPECT_EQ(parse_raw_response(R"([1,"v",[]])").telegraf_version, "v");
  EXPECT_EQ(parse_raw_response("{\"abi\":2,\"error\":\"boom\"}\n\n").error, "boom");
  EXPECT_EQ((*parse_raw_response(R"({"abi":1,"results":[["s",[["m",{},{},"t"]]]]})").results)[0].metrics[0].time, "t");
}

TEST(TelegrafProtocol, RefusesResponses) {
  // The reader's messages; the host shows them after "invalid module response: ".
  struct Case {
    const char* name;
    const char* output;
    const char* message;
  };
  // RawResponse has five members, so a sixth array element is reported as trailing characters. A
  // null line_protocol is refused, because unlike results it is not optional.
  const Case cases[] = {
      {"empty output", "", "EOF while parsing a value at line 1 column 0"},
      {"a number", "1", "invalid type: integer `1`, expected struct RawResponse at line 1 column 1"},
      {"no abi", R"({"results":[]})", "missing field `abi` at line 1 column 14"},
      {"abi 1.0", R"({"abi":1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 10"},
      {"abi twice", R"({"abi":1,"abi":1})", "duplicate field `abi` at line 1 column 14"},
      {"six elements", R"([1,"v",[],[],null,1])", "trailing characters at line 1 column 19"},
      {"result without sample", R"({"abi":1,"results":[{}]})", "missing field `sample` at line 1 column 22"},
      {"result a string", R"({"abi":1,"results":["x"]})",
       "invalid type: string \"x\", expected struct SampleResult at line 1 column 23"},
      {"metric without time", R"({"abi":1,"results":[{"sample":"s","metrics":[{"name":"m"}]}]})",
       "missing field `time` at line 1 column 57"},
      {"tag value 5", R"({"abi":1,"results":[{"sample":"s","metrics":[{"name":"m","time":"t","tags":{"h":5}}]}]})",
       "invalid type: integer `5`, expected a string at line 1 column 81"},
      {"tags an array", R"({"abi":1,"results":[{"sample":"s","metrics":[{"name":"m","time":"t","tags":[]}]}]})",
       "invalid type: sequence, expected a map at line 1 column 77"},
      {"metrics an object", R"({"abi":1,"results":[{"sample":"s","metrics":{}}]})",
       "invalid type: map, expected a sequence at line 1 column 44"},
      {"null line protocol", R"({"abi":1,"results":[{"sample":"s","line_protocol":null}]})",
       "invalid type: null, expected a string at line 1 column 54"},
      {"second value", R"({"abi":1} {"abi":1})", "trailing characters at line 1 column 11"},
  };
  // A response that reads without error is itself a failure; otherwise the whole message, position
  // included, must match.
  for (const Case& c : cases) {
    try {
      parse_raw_response(c.output);
      ADD_FAILURE() << c.name << ": read";
    } catch (const core::Error& error) {
      EXPECT_EQ(error.message(), c.message) << c.name;
    }
  }
  // Two hundred nested arrays inside an unknown member exceed the limit, even though that member
  // would be skipped.
  std::string deep = "{\"abi\":1,\"x\":" + std::string(200, '[') + std::string(200, ']') + "}";
  EXPECT_THROW(parse_raw_response(deep), core::Error);
}

// A response nests at most 127 levels of arrays and objects, its own value
// being the first: in a field value that is kept and in a member that is
// skipped alike.
TEST(TelegrafProtocol, ResponsesNestAtMost127Levels) {
  // The prefix opens `outer` levels itself, so document(n) nests exactly n levels. The fields
  // prefix opens six (response, results, result, metrics, metric, fields); the unknown-member
  // prefix opens only the response object.
  struct Case {
    const char* where;
    std::string prefix;  // opens `outer` levels
    std::size_t outer;
    std::string suffix;
    const char* refused;  // the message at 128 levels
  };
  const Case cases[] = {
      {"a field value", R"({"abi":1,"results":[{"sample":"s","metrics":[{"name":"m","time":"t","fields":{"f":)", 6,
       "}}]}]}", "recursion limit exceeded at line 1 column 204"},
      {"an unknown member", R"({"abi":1,"results":[],"x":)", 1, "}", "recursion limit exceeded at line 1 column 153"},
  };
  for (const Case& c : cases) {
    auto document = [&](std::size_t levels) {
      return c.prefix + std::string(levels - c.outer, '[') + std::string(levels - c.outer, ']') + c.suffix;
    };
    // 127 levels must read and 128 must be refused, in a kept field value and a skipped member
    // alike.
    EXPECT_NO_THROW(parse_raw_response(document(127))) << c.where;
    try {
      parse_raw_response(document(128));
      ADD_FAILURE() << c.where << ": read";
    } catch (const core::Error& error) {
      EXPECT_EQ(error.message(), c.refused) << c.where;
    }
  }
}

// abi is left at its default 1 and still written; empty warnings become [] and a missing error
// becomes null.
TEST(TelegrafProtocol, JsonForm) {
  TelegrafParseResponse response;
  response.telegraf_version = "1.30.0";
  response.results = {SampleResult{"a", {Metric{"m", {{"h", "x"}}, {{"v", Json(1.5)}}, "t"}}, "m v=1.5", {}, "bad"},
                      SampleResult{"b", {}, "", {"w"}, std::nullopt}};
  EXPECT_EQ(sample_output_to_json(response), Json::parse(R"({
    "abi": 1, "telegraf_version": "1.30.0",
    "results": [
      {"sample": "a", "metrics": [{"name": "m", "tags": {"h": "x"}, "fields": {"v": 1.5}, "time": "t"}],
       "line_protocol": "m v=1.5", "warnings": [], "error": "bad"},
      {"sample": "b", "metrics": [], "line_protocol": "", "warnings": ["w"], "error": null}]})"));
}

}  // namespace
}  // namespace qm::wasm
