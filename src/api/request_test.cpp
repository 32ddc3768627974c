/*
 * Checks the request builders against worked cases: the encoding of path segments, query joining,
 * JSON bodies, header lookup, success statuses and the refusal of unusable segments. Each case
 * lists its input next to the exact expected text. The tests build Request and Response values
 * directly and send nothing.
 */
#include "api/request.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace qm::api {
namespace {

// The bytes kept as they are: letters, digits and "*-._". "~" is not among them and becomes "%7E".
// An empty text stays empty.
TEST(EncodePathSegment, EncodesEverythingButTheKeptMarks) {
  struct Case {
    std::string text;
    std::string encoded;
  };
  const std::vector<Case> cases = {
      {"a b", "a%20b"},
      {"a+b", "a%2Bb"},
      {"a/b", "a%2Fb"},
      {"", ""},
      {"\xC3\xBC", "%C3%BC"},
      {"Az09*-._", "Az09*-._"},
      {"a~b?c#d%", "a%7Eb%3Fc%23d%25"},
  };
  for (const Case& c : cases) EXPECT_EQ(encode_path_segment(c.text), c.encoded) << c.text;
}

// The pair without a value sits between two others and leaves only one "&". The space in the value
// becomes "+" here, not "%20", because query values go through form_encode.
TEST(WithQuery, JoinsThePairsThatHaveValues) {
  EXPECT_EQ(with_query("/api/v1/hosts", {{"selector", "env=prod tier"}, {"kind", std::nullopt}, {"q", "a&b"}}),
            "/api/v1/hosts?selector=env%3Dprod+tier&q=a%26b");
  EXPECT_EQ(with_query("/api/v1/hosts", {{"kind", std::nullopt}}), "/api/v1/hosts");
  EXPECT_EQ(with_query("/p", {}), "/p");
}

// A second body replaces the first text, but its content-type header is appended again, giving two
// identical headers.
TEST(WithJsonBody, SecondBodyReplacesTheFirstButAddsAHeader) {
  Request request = with_json_body(with_json_body(new_request(HttpMethod::Post, "/x"), core::Json{{"a", 1}}),
                                   core::Json::array({1, 2}));
  EXPECT_EQ(request.body, "[1,2]");
  HeaderList expected = {{"content-type", "application/json"}, {"content-type", "application/json"}};
  EXPECT_EQ(request.headers, expected);
}

// "X" finds the lower-case "x" even though its value is empty; an empty value is still a found
// header and not nothing.
TEST(FindHeader, IgnoresCaseAndTakesTheFirstValue) {
  HeaderList headers = {{"retry-after", "3"}, {"retry-after", "9"}, {"x", ""}};
  EXPECT_EQ(find_header(headers, "Retry-After"), "3");
  EXPECT_EQ(find_header(headers, "X"), "");
  EXPECT_EQ(find_header(headers, "missing"), std::nullopt);
}

// The bounds 200 and 299 count as success, and 199 and 300 just outside them do not.
TEST(IsSuccessStatus, OnlyTwoHundreds) {
  auto with_status = [](int status) {
    Response response;
    response.status = std::uint16_t(status);
    return response;
  };
  for (int status : {199, 300, 304, 404}) EXPECT_FALSE(is_success_status(with_status(status))) << status;
  for (int status : {200, 299}) EXPECT_TRUE(is_success_status(with_status(status))) << status;
}

// Both functions refuse the same three texts; only the error type and wording differ. A reply's
// refusal must not come out as a UsageError.
TEST(PathSegments, EmptyDotAndDotDotAreRefused) {
  for (std::string text : {"", ".", ".."}) {
    try {
      arg_path_segment(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const core::UsageError& error) {
      EXPECT_EQ(error.chain(), "\"" + text + "\" cannot be used as a name or id");
    }
    try {
      reply_path_segment(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const core::UsageError&) {
      ADD_FAILURE() << "a reply's id is no usage error";
    } catch (const core::Error& error) {
      EXPECT_EQ(error.chain(), "the server's reply holds the unusable id \"" + text + "\"");
    }
  }
  // Texts that merely contain dots or slashes are accepted and encoded.
  EXPECT_EQ(arg_path_segment("..."), "...");
  EXPECT_EQ(reply_path_segment("a/.."), "a%2F..");
}

}  // namespace
}  // namespace qm::api
