/*
 * Checks how api_error_from_response reads replies of many shapes, how added context goes before
 * the message in chain(), and that format_api_error prefers detail over title. It also pins the
 * exact debug forms of ApiError and UsageError.
 */
#include "core/api_error.h"

#include <gtest/gtest.h>

namespace qm::core {
namespace {

TEST(ApiError, FromResponse) {
  // Each case pairs a reply with the fields, body and message expected of it. A null json skips
  // the body check; the diagnostics cases use it.
  struct Case {
    std::uint16_t status;
    std::string body;
    std::string code;
    std::string title;
    std::optional<std::string> detail;
    std::size_t diagnostics;
    Json json;
    std::string message;
  };
  // The cases cover a JSON error object, an HTML page, an empty body, and members of the wrong
  // kind. They also cover a JSON string body, a JSON array, an invalid byte replaced, and
  // diagnostics in both object and array form. Finally, one diagnostic lacking its message empties
  // the whole list, and an object under "diagnostics" is ignored.
  const Case cases[] = {
      {404, R"({"code": "not_found", "title": "Not Found"})", "not_found", "Not Found", std::nullopt, 0,
       Json::parse(R"({"code": "not_found", "title": "Not Found"})"), "404 Not Found (not_found)"},
      {502, "<html>bad gateway</html>", "", "HTTP 502", "<html>bad gateway</html>", 0, Json("<html>bad gateway</html>"),
       "502 <html>bad gateway</html>"},
      {500, "", "", "HTTP 500", std::nullopt, 0, Json(""), "500 HTTP 500"},
      {400, R"({"code": 5, "title": null, "detail": "bad"})", "", "HTTP 400", "bad", 0,
       Json::parse(R"({"code": 5, "title": null, "detail": "bad"})"), "400 bad"},
      {409, R"("conflict")", "", "HTTP 409", "conflict", 0, Json("conflict"), "409 conflict"},
      {422, R"([1, 2])", "", "HTTP 422", std::nullopt, 0, Json::parse("[1, 2]"), "422 HTTP 422"},
      {500, "bad \xff byte", "", "HTTP 500", "bad \xef\xbf\xbd byte", 0, Json("bad \xef\xbf\xbd byte"),
       "500 bad \xef\xbf\xbd byte"},
      {422,
       R"({"code": "invalid", "title": "Invalid", "diagnostics": [
           {"level": "spec", "severity": "error", "code": "a", "message": "m"},
           ["schema", "warning", "b", "n"]]})",
       "invalid", "Invalid", std::nullopt, 2, nullptr, "422 Invalid (invalid)"},
      {422,
       R"({"title": "Invalid", "diagnostics": [
           {"level": "spec", "severity": "error", "code": "a", "message": "m"},
           {"level": "spec", "severity": "error", "code": "b"},
           {"level": "spec", "severity": "error", "code": "c", "message": "m"}]})",
       "", "Invalid", std::nullopt, 0, nullptr, "422 Invalid"},
      {422, R"({"title": "Invalid", "diagnostics": {"a": 1}})", "", "Invalid", std::nullopt, 0, nullptr, "422 Invalid"},
  };
  for (const Case& c : cases) {
    ApiError error = api_error_from_response(c.status, c.body);
    EXPECT_EQ(error.status(), c.status);
    EXPECT_EQ(error.code(), c.code) << c.body;
    EXPECT_EQ(error.title(), c.title) << c.body;
    EXPECT_EQ(error.detail(), c.detail) << c.body;
    EXPECT_EQ(error.diagnostics().size(), c.diagnostics) << c.body;
    // The diagnostics cases leave json null, since their bodies are long; only their counts and
    // messages are checked.
    if (!c.json.is_null()) {
      EXPECT_EQ(error.body(), c.json) << c.body;
    }
    EXPECT_EQ(error.message(), c.message);
    // With no context added, chain() equals message().
    EXPECT_EQ(error.chain(), c.message);
  }
}

TEST(ApiError, ContextGoesBeforeTheMessage) {
  ApiError error = api_error_from_response(404, R"({"title": "Not Found"})");
  // Context goes before the message in chain(), joined by ": ".
  error.add_context("reading host h1");
  EXPECT_EQ(error.chain(), "reading host h1: 404 Not Found");
}

TEST(ApiError, FormatPrefersDetail) {
  ApiErrorFields fields;
  fields.status = 403;
  fields.title = "Forbidden";
  fields.code = "denied";
  EXPECT_EQ(format_api_error(fields), "403 Forbidden (denied)");
  fields.detail = "no access";
  // Setting detail replaces the title but keeps the " (denied)" code suffix.
  EXPECT_EQ(format_api_error(fields), "403 no access (denied)");
}

TEST(ApiError, DebugForms) {
  // The body mixes unsigned, negative, float, boolean, null, string, array and object values, so
  // one expected string covers every branch of append_debug_json. Its keys come out sorted, not in
  // input order.
  ApiError error = api_error_from_response(
      422,
      R"({"code": "x", "title": "T", "n": [1, -2, 1.5, true, null], "diagnostics": [["spec", "error", "c", "m"]]})");
  EXPECT_EQ(debug_string(error),
            "ApiError { status: 422, code: \"x\", title: \"T\", detail: None, diagnostics: [Diagnostic { "
            "level: L1, severity: Error, code: \"c\", message: \"m\", file: None, path: None, line: None, "
            "host: None, agent_kind: None, agent_version: None, artifact_hash: None }], body: Object "
            "{\"code\": String(\"x\"), \"diagnostics\": Array [Array [String(\"spec\"), String(\"error\"), "
            "String(\"c\"), String(\"m\")]], \"n\": Array [Number(1), Number(-2), Number(1.5), Bool(true), "
            "Null], \"title\": String(\"T\")} }");
  // Quotes in a message are escaped in the debug form, and chain() of a UsageError is just its
  // message.
  EXPECT_EQ(debug_string(UsageError("bad \"flag\"")), "UsageError { message: \"bad \\\"flag\\\"\" }");
  EXPECT_EQ(UsageError("bad flag").chain(), "bad flag");
}

}  // namespace
}  // namespace qm::core
