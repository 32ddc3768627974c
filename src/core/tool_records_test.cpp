/*
 * Tests the VRL reply readers, largely through the messages of the RecordError they throw. Replies
 * are read in both forms the record reader accepts: objects with named members, whose unknown
 * members are skipped, and arrays whose elements follow the field tables' order. Failure rows pin
 * the exact message, including the 1-based line and column where reading stopped. The depth tests
 * check that the 127-level cap counts every level of nesting, whether the member is kept or
 * skipped.
 */
#include "core/tool_records.h"

#include <gtest/gtest.h>

#include "core/record_reader.h"
#include "core/strict_json.h"

namespace qm::core {
namespace {

// Returns the thrown RecordError's message, or "no error" when the text reads; any other exception
// propagates to the test.
std::string vrl_error(const std::string& text) {
  try {
    read_vrl_response(text);
  } catch (const RecordError& error) {
    return error.message();
  }
  return "no error";
}

TEST(ToolRecords, MinimalResponse) {
  VrlResponse response =
      read_vrl_response(R"({"abi": 1, "vector_version": "0.40", "vrl_version": "0.20", "compiled": true})");
  // The Defaulted members that are left out read as empty vectors and an empty string.
  EXPECT_EQ(response, (VrlResponse{1, "0.40", "0.20", true, {}, "", {}}));
}

// Mixes object and array forms inside one reply; the unknown top-level member "extra" is skipped,
// object value and all.
TEST(ToolRecords, FullResponse) {
  VrlResponse response = read_vrl_response(R"({
    "abi": 1, "vector_version": "v", "vrl_version": "r", "compiled": false,
    "diagnostics": [
      {"severity": "error", "code": 110, "message": "m",
       "labels": [{"message": "here", "primary": true, "start": 0, "end": 3}], "notes": ["n"]},
      ["warning", 1, "w"]
    ],
    "diagnostics_text": "error[E110]",
    "results": [
      {"event": {"a": 1}, "output": {"b": [2]}, "dropped": false, "error": null},
      {"event": null, "dropped": true},
      [{"c": 3}, null, false, "failed"]
    ],
    "extra": {"ignored": true}
  })");
  // ASSERT stops the test before the lines below index past a short vector.
  ASSERT_EQ(response.diagnostics.size(), 2u);
  EXPECT_EQ(response.diagnostics[0], (VrlDiagnostic{"error", 110, "m", {VrlLabel{"here", true, 0, 3}}, {"n"}}));
  EXPECT_EQ(response.diagnostics[1], (VrlDiagnostic{"warning", 1, "w", {}, {}}));
  EXPECT_EQ(response.diagnostics_text, "error[E110]");
  ASSERT_EQ(response.results.size(), 3u);
  EXPECT_EQ(response.results[0],
            (VrlResult{Json::parse(R"({"a": 1})"), Json::parse(R"({"b": [2]})"), false, std::nullopt}));
  // An event of null is a present Json null: Required asks only that the member appear, not that
  // it be non-null.
  EXPECT_EQ(response.results[1], (VrlResult{nullptr, std::nullopt, true, std::nullopt}));
  // The array form of a result is [event, output, dropped, error].
  EXPECT_EQ(response.results[2], (VrlResult{Json::parse(R"({"c": 3})"), std::nullopt, false, "failed"}));
}

// A null output or error cannot be told apart from a missing one; the array
// form still needs all four elements.
TEST(ToolRecords, ResultOptionalMembers) {
  const std::pair<std::string, VrlResult> cases[] = {
      {R"({"event": 1, "output": null, "dropped": false})", {1, std::nullopt, false, std::nullopt}},
      {R"({"event": 1, "dropped": true, "error": null})", {1, std::nullopt, true, std::nullopt}},
      {R"({"event": null, "output": 0, "dropped": false, "error": ""})", {nullptr, 0, false, ""}},
      {R"([1, null, false, null])", {1, std::nullopt, false, std::nullopt}},
  };
  for (const auto& [text, result] : cases) {
    // read_json_text reads a lone VrlResult, outside any response.
    EXPECT_EQ(read_json_text<VrlResult>(text), result) << text;
  }
}

TEST(ToolRecords, ArrayForm) {
  EXPECT_EQ(read_vrl_response(R"([1, "v", "r", true])"), (VrlResponse{1, "v", "r", true, {}, "", {}}));
  EXPECT_EQ(read_vrl_response(R"([1, "v", "r", true, [], "t", [[{}, {}, false, null]]])").results.size(), 1u);
}

// Columns are 1-based, and in the first row column 53 is the closing brace, where the missing
// member is noticed. 4294967296 is 2^32, one past the u32 maximum. The length message counts all
// seven members of VrlResponse even though four are enough. In the recursion row the outer array,
// the results array and the result are levels 1 to 3, opening at columns 1, 29 and 30, so the
// 128th level opens at column 30 + 125 = 155.
TEST(ToolRecords, Failures) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"abi": 1, "vector_version": "v", "vrl_version": "r"})", "missing field `compiled` at line 1 column 53"},
      {R"({"abi": 1, "vector_version": "v", "vrl_version": "r", "compiled": true, "diagnostics": null})",
       "invalid type: null, expected a sequence at line 1 column 91"},
      {R"({"abi": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 10"},
      {R"({"abi": 4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 18"},
      {R"({"abi": 1, "abi": 1})", "duplicate field `abi` at line 1 column 16"},
      {R"([1, "v", "r"])", "invalid length 3, expected struct VrlResponse with 7 elements at line 1 column 13"},
      {R"([1, "v", "r", true, [], "", [], 8])", "trailing characters at line 1 column 33"},
      {R"(true)", "invalid type: boolean `true`, expected struct VrlResponse at line 1 column 4"},
      {R"([1, "v", "r", true, [{"severity": "e", "code": -5, "message": "m"}]])",
       "invalid value: integer `-5`, expected u64 at line 1 column 49"},
      {R"([1, "v", "r", true, [], "", [[{}]]])",
       "invalid length 1, expected struct VrlResult with 4 elements at line 1 column 33"},
      {R"([1, "v", "r", true, [], "", [{"event": 1}]])", "missing field `dropped` at line 1 column 41"},
      {R"([1, "v", "r", true, [], "", [[{}, null, false]]])",
       "invalid length 3, expected struct VrlResult with 4 elements at line 1 column 46"},
      {R"([1, "v", "r", true, [], null])", "invalid type: null, expected a string at line 1 column 28"},
      {R"([1, "v", "r", true, [], "", [{"dropped": true}]])", "missing field `event` at line 1 column 46"},
      {R"([1, "v", "r", true, [["e", 1, "m", [["l", true, 0]]]]])",
       "invalid length 3, expected struct VrlLabel with 4 elements at line 1 column 50"},
      {R"([1, "v", "r", true, [["e", 1, "m", [], [1]]]])",
       "invalid type: integer `1`, expected a string at line 1 column 41"},
      {R"([1, "v", "r", true, [], "", [[)" + std::string(130, '[') + "]]]",
       "recursion limit exceeded at line 1 column 155"},
      {R"({"abi": 1, "vector_version": "v", "vrl_version": "r", "compiled": true} x)",
       "trailing characters at line 1 column 73"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(vrl_error(text), message) << text;
  }
}

// A response nests at most 127 levels of arrays and objects, its own value
// being the first, wherever the levels are: in a kept event, in a member
// that is skipped, in the envelope read first.
TEST(ToolRecords, ResponsesNestAtMost127Levels) {
  struct Case {
    const char* where;
    std::string (*read)(const std::string&);
    std::string prefix;  // opens `outer` levels
    std::size_t outer;
    std::string suffix;
    const char* refused;  // the message at 128 levels
  };
  // Captureless lambdas convert to the plain function pointer that Case stores.
  auto vrl = [](const std::string& text) { return vrl_error(text); };
  auto raw = [](const std::string& text) -> std::string {
    try {
      read_raw(text);
    } catch (const RecordError& error) {
      return error.message();
    }
    return "no error";
  };
  const std::string head = R"({"abi": 1, "vector_version": "v", "vrl_version": "r", "compiled": true, )";
  const Case cases[] = {
      {"an event", vrl, head + R"("results": [{"dropped": false, "event": )", 3, "}]}",
       "recursion limit exceeded at line 1 column 237"},
      {"an unknown member", vrl, head + R"("stats": )", 1, "}", "recursion limit exceeded at line 1 column 208"},
      {"the envelope's unknown member", raw, R"({"error": null, "z": )", 1, "}",
       "recursion limit exceeded at line 1 column 148"},
  };
  for (const Case& c : cases) {
    auto document = [&](std::size_t levels) {
      // prefix opens outer levels and the brackets add levels - outer more, so the document nests
      // exactly levels deep. For the event, outer is 3 (reply, results array, result), so 127
      // levels means 124 brackets.
      return c.prefix + std::string(levels - c.outer, '[') + std::string(levels - c.outer, ']') + c.suffix;
    };
    // 127 levels read, and one more is refused wherever it sits.
    EXPECT_EQ(c.read(document(127)), "no error") << c.where;
    EXPECT_EQ(c.read(document(128)), c.refused) << c.where;
  }
}

// Raw reads only the top-level error member and skips everything else, so a whole VrlResponse
// whose event holds an error member still reads as no error.
TEST(ToolRecords, RawEnvelope) {
  EXPECT_EQ(read_raw(R"({"error": "module failed"})").error, "module failed");
  EXPECT_EQ(read_raw(R"({"error": null})").error, std::nullopt);
  EXPECT_EQ(read_raw(R"([])").error, std::nullopt);
  EXPECT_EQ(read_raw(R"(["e"])").error, "e");
  EXPECT_EQ(read_raw(R"({"abi": 1, "vector_version": "v", "vrl_version": "r", "compiled": true,
                          "results": [{"event": {"error": 1}, "dropped": false}]})")
                .error,
            std::nullopt);
  const std::pair<std::string, std::string> failures[] = {
      {R"({"error": 5})", "invalid type: integer `5`, expected a string at line 1 column 11"},
      {R"(["e", 1])", "trailing characters at line 1 column 7"},
      {R"(3)", "invalid type: integer `3`, expected struct Raw at line 1 column 1"},
      {R"()", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& [text, message] : failures) {
    try {
      read_raw(text);
      // Reached only when a failure row reads without throwing.
      ADD_FAILURE() << text;
    } catch (const RecordError& error) {
      EXPECT_EQ(error.message(), message);
    }
  }
}

}  // namespace
}  // namespace qm::core
