/*
 * Checks how Diagnostic is read from parsed JSON objects and arrays, and the exact RecordError
 * text for each kind of bad input. It also checks that a repeated key is refused when reading from
 * text, that the strict and lenient list readers differ, and the name and debug helpers. required
 * builds the expected value with every optional empty, so comparing a whole Diagnostic also proves
 * no optional was set. read_error turns a throw into its message, so a case that reads without
 * error fails as a mismatch rather than an uncaught exception.
 */
#include "core/diagnostic.h"

#include <gtest/gtest.h>

#include "core/record_reader.h"
#include "core/strict_json.h"

namespace qm::core {
namespace {

// Members only, without braces, so a test can append more members before object_with wraps it.
// Here "spec" reads as L1 and "warning" as Severity::Warning.
constexpr const char* kRequired = R"("level": "spec", "severity": "warning", "code": "c.x", "message": "m")";

Diagnostic required(Level level, Severity severity, std::string code, std::string message) {
  Diagnostic d;
  d.level = level;
  d.severity = severity;
  d.code = std::move(code);
  d.message = std::move(message);
  return d;
}

// Braces are added here, so a member list that is not valid JSON throws from Json::parse, not from
// the reader.
Json object_with(const std::string& members) { return Json::parse("{" + members + "}"); }

std::string read_error(const Json& value) {
  try {
    diagnostic_from_json(value);
  } catch (const RecordError& error) {
    return error.message();
  }
  return "no error";
}

TEST(Diagnostic, ReadsRequiredKeysAndIgnoresOthers) {
  // Unknown keys are skipped even when their values are nested arrays and objects.
  Diagnostic d = diagnostic_from_json(object_with(std::string(kRequired) + R"(, "extra": [1, {"a": 2}])"));
  EXPECT_EQ(d, required(Level::L1, Severity::Warning, "c.x", "m"));
}

TEST(Diagnostic, ReadsEveryField) {
  // "level" appears twice in this text, and the parsed value keeps the later "sandbox". 4294967295
  // is the largest u32, so it reads.
  Diagnostic d = diagnostic_from_json(object_with(std::string(kRequired) + R"(, "file": "a.toml",
      "path": "spec.x", "line": 4294967295, "host": "h", "agent_kind": "telegraf",
      "agent_version": "1.2", "artifact_hash": "ab", "level": "sandbox")"));
  EXPECT_EQ(d.level, Level::L3);
  EXPECT_EQ(d.file, "a.toml");
  EXPECT_EQ(d.path, "spec.x");
  EXPECT_EQ(d.line, 4294967295u);
  EXPECT_EQ(d.host, "h");
  EXPECT_EQ(d.agent_kind, "telegraf");
  EXPECT_EQ(d.agent_version, "1.2");
  EXPECT_EQ(d.artifact_hash, "ab");
}

TEST(Diagnostic, NullOptionalsAndOneKeyEnumObjects) {
  // A null optional equals an absent one. An enum may also be an object with one key whose value
  // is null.
  Diagnostic d = diagnostic_from_json(Json::parse(
      R"({"level": {"syntax": null}, "severity": {"info": null}, "code": "c", "message": "m",
          "line": null, "file": null})"));
  EXPECT_EQ(d, required(Level::L0, Severity::Info, "c", "m"));
}

TEST(Diagnostic, ArrayForm) {
  // Four positional elements are enough. The optional ones take their places in field-table order.
  EXPECT_EQ(diagnostic_from_json(Json::parse(R"(["schema", "error", "c", "m"])")),
            required(Level::L2, Severity::Error, "c", "m"));
  Diagnostic full =
      diagnostic_from_json(Json::parse(R"(["schema", "error", "c", "m", "f", null, 3, "h", "k", "v", "x"])"));
  EXPECT_EQ(full.file, "f");
  // A null in the array form leaves that optional empty.
  EXPECT_EQ(full.path, std::nullopt);
  EXPECT_EQ(full.line, 3u);
  EXPECT_EQ(full.artifact_hash, "x");
}

TEST(Diagnostic, Failures) {
  // Cases cover the u32 bounds of line on both sides, a float for line, case-sensitive enum names,
  // and one-key enum objects with a non-null value or no key. They also cover a null for a
  // required string, which is refused although null is fine for optionals, array lengths of 3 and
  // 12, and non-record values.
  const std::pair<Json, const char*> cases[] = {
      {object_with(R"("level": "spec", "severity": "error", "message": "m")"), "missing field `code`"},
      {object_with(R"("level": "spec", "message": "m")"), "missing field `severity`"},
      {object_with(std::string(kRequired) + R"(, "line": -1)"), "invalid value: integer `-1`, expected u32"},
      {object_with(std::string(kRequired) + R"(, "line": 4294967296)"),
       "invalid value: integer `4294967296`, expected u32"},
      {object_with(std::string(kRequired) + R"(, "line": 1.5)"), "invalid type: floating point `1.5`, expected u32"},
      {object_with(std::string(kRequired) + R"(, "file": 5)"), "invalid type: integer `5`, expected a string"},
      {object_with(R"("level": "Syntax", "severity": "error", "code": "c", "message": "m")"),
       "unknown variant `Syntax`, expected one of `syntax`, `spec`, `schema`, `sandbox`"},
      {object_with(R"("level": "spec", "severity": "fatal", "code": "c", "message": "m")"),
       "unknown variant `fatal`, expected one of `error`, `warning`, `info`"},
      {object_with(R"("level": {"syntax": 1}, "severity": "error", "code": "c", "message": "m")"),
       "invalid type: integer `1`, expected unit"},
      {object_with(R"("level": {}, "severity": "error", "code": "c", "message": "m")"),
       "invalid value: map, expected map with a single key"},
      {object_with(R"("level": 0, "severity": "error", "code": "c", "message": "m")"),
       "invalid type: integer `0`, expected string or map"},
      {object_with(R"("level": "spec", "severity": "error", "code": null, "message": "m")"),
       "invalid type: null, expected a string"},
      {Json::parse(R"(["schema", "error", "c"])"), "invalid length 3, expected struct Diagnostic with 11 elements"},
      {Json::parse(R"(["schema", "error", "c", "m", null, null, null, null, null, null, null, null])"),
       "invalid length 12, expected fewer elements in array"},
      {Json(5), "invalid type: integer `5`, expected struct Diagnostic"},
      {Json("x"), "invalid type: string \"x\", expected struct Diagnostic"},
  };
  for (const auto& [value, message] : cases) {
    // The dumped value names the failing case.
    EXPECT_EQ(read_error(value), message) << value.dump();
  }
}

// A parsed value cannot hold a key twice; read from text, the record refuses
// a repeated key, optional ones included, also when the first was null.
TEST(Diagnostic, KeyGivenTwiceInText) {
  // Each message gives the line and column where the repeated key was read.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"code": "a", "code": "b"})", "duplicate field `code` at line 1 column 20"},
      {std::string("{") + kRequired + R"(, "file": null, "file": "f"})", "duplicate field `file` at line 1 column 92"},
      {std::string("{") + kRequired + R"(, "line": 1, "line": null})", "duplicate field `line` at line 1 column 89"},
  };
  for (const auto& [text, message] : cases) {
    try {
      // Reading from text goes through read_json_text, which sees the key order that a parsed Json
      // no longer holds.
      read_json_text<Diagnostic>(text);
      ADD_FAILURE() << text;
    } catch (const RecordError& error) {
      EXPECT_EQ(error.message(), message) << text;
    }
  }
}

TEST(Diagnostic, StrictAndLenientListReaders) {
  // The second element lacks "message"; the third uses the array form.
  Json list = Json::parse(R"([
      {"level": "spec", "severity": "error", "code": "a", "message": "1"},
      {"level": "spec", "severity": "error", "code": "b"},
      ["syntax", "info", "c", "3"]])");
  try {
    // The strict reader stops at the second element and returns nothing.
    diagnostics_from_json(list);
    ADD_FAILURE() << "expected an error";
  } catch (const RecordError& error) {
    EXPECT_EQ(error.message(), "missing field `message`");
  }
  // The lenient reader drops only the bad element and keeps order: "a", then "c".
  std::vector<Diagnostic> kept = array_items(list);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].code, "a");
  EXPECT_EQ(kept[1].code, "c");
  // A non-array gives an empty list from array_items, and an empty array is not an error for the
  // strict reader.
  EXPECT_TRUE(array_items(Json::object()).empty());
  EXPECT_TRUE(diagnostics_from_json(Json::array()).empty());
}

TEST(Diagnostic, NamesAndDebugForm) {
  EXPECT_EQ(level_to_json(Level::L3), Json("sandbox"));
  EXPECT_EQ(level_name(Level::L0), "syntax");
  EXPECT_EQ(severity_name(Severity::Warning), "warning");
  // The quotes in the message check that debug_string escapes them.
  Diagnostic d = required(Level::L1, Severity::Info, "c", "say \"hi\"");
  d.line = 7;
  d.host = "h";
  EXPECT_EQ(debug_string(d),
            "Diagnostic { level: L1, severity: Info, code: \"c\", message: \"say \\\"hi\\\"\", file: None, "
            "path: None, line: Some(7), host: Some(\"h\"), agent_kind: None, agent_version: None, "
            "artifact_hash: None }");
}

}  // namespace
}  // namespace qm::core
