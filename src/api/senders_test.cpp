/*
 * Tests of the senders, run against a FakeTransport scripted per method and path and a FakeSleeper
 * that records each wait instead of sleeping. Retry counts and backoff are read back from
 * transport.requests() and sleeper.waits. The tests pin down which failures and which requests are
 * retried, how long each wait is, and how success bodies are decoded or refused. They also cover
 * how a failed reply becomes an ApiError and how get_all_pages follows cursors. The fake repeats
 * the last outcome of a queue, so one scripted failure stands for a failure on every attempt.
 */
#include "api/senders.h"

#include <gtest/gtest.h>

#include <regex>

#include "api/testing/fake_transport.h"
#include "api/transport_error.h"
#include "core/error.h"
#include "platform/testing/fakes.h"

namespace qm::api {
namespace {

using core::Json;
using platform::testing::FakeSleeper;
using std::chrono::milliseconds;
using testing::FakeTransport;

// Short names for the methods the scripts use. The fake picks a reply by (method, path), so a
// script and its request must agree on both.
constexpr HttpMethod kGetSent = HttpMethod::Get;
constexpr HttpMethod POST = HttpMethod::Post;

// Two connection failures and then a 200. The waits of 500 ms and then 1000 ms show the wait
// doubling between attempts.
TEST(SendWithRetries, GetRetriesTransportErrorsWithGrowingWaits) {
  FakeSleeper sleeper;
  FakeTransport transport;
  transport.fail(kGetSent, "/x", "connection refused")
      .fail(kGetSent, "/x", "connection refused")
      .reply(kGetSent, "/x", 200, "{}");
  // The third attempt gets the 200, so the sender returns it after exactly two waits.
  EXPECT_EQ(send_with_retries(Client{transport, sleeper}, new_request(kGetSent, "/x")).status, 200);
  EXPECT_EQ(sleeper.waits, (std::vector<milliseconds>{milliseconds(500), milliseconds(1000)}));

  // A queue holding one failure repeats it, so every attempt fails. The last error escapes with
  // its message unchanged.
  FakeTransport failing;
  failing.fail(kGetSent, "/x", "connection refused");
  try {
    send_with_retries(Client{failing, sleeper}, new_request(kGetSent, "/x"));
    FAIL();
  } catch (const core::Error& error) {
    EXPECT_EQ(error.chain(), "connection refused");
  }
  // Three requests: the same budget of three attempts that allowed the two waits above.
  EXPECT_EQ(failing.requests().size(), 3u);
}

// One failing GET per TransportFailure kind. Refused, TooLarge and Redirect fail at once with no
// wait. Connect, Tls, Timeout and Http use the whole budget: three attempts, with waits of 500 and
// 1000 ms.
TEST(SendWithRetries, WhichFailuresAreRetried) {
  struct Case {
    TransportFailure kind;
    std::size_t attempts;
    std::vector<milliseconds> waits;
  };
  const std::vector<milliseconds> full_budget = {milliseconds(500), milliseconds(1000)};
  const std::vector<Case> cases = {
      {TransportFailure::Refused, 1, {}},       {TransportFailure::TooLarge, 1, {}},
      {TransportFailure::Redirect, 1, {}},      {TransportFailure::Connect, 3, full_budget},
      {TransportFailure::Tls, 3, full_budget},  {TransportFailure::Timeout, 3, full_budget},
      {TransportFailure::Http, 3, full_budget},
  };
  // A fresh sleeper and transport per case keep the counts of one kind from adding to the next.
  for (const Case& c : cases) {
    FakeSleeper sleeper;
    FakeTransport transport;
    transport.fail(kGetSent, "/x", "GET https://qm.test/x: failed", c.kind);
    try {
      send_with_retries(Client{transport, sleeper}, new_request(kGetSent, "/x"));
      // Reached only if the call returned; the kind's number names the failing case.
      ADD_FAILURE() << int(c.kind);
    } catch (const TransportError& error) {
      // What escapes is the TransportError itself, with its kind and message intact, not an error
      // that wraps it.
      EXPECT_EQ(error.kind(), c.kind);
      EXPECT_EQ(error.chain(), "GET https://qm.test/x: failed");
    }
    EXPECT_EQ(transport.requests().size(), c.attempts) << int(c.kind);
    EXPECT_EQ(sleeper.waits, c.waits) << int(c.kind);
  }

  // An error that carries no kind is retried as the transport's failures are.
  class PlainFailure : public ApiTransport {
   public:
    std::optional<std::string> server_url() const override { return std::nullopt; }
    // Counts its own attempts, since it keeps no request log. Every attempt throws the same plain
    // core::Error.
    Response send(Request) override {
      ++sent;
      throw core::Error("broken");
    }
    int sent = 0;
  } plain;
  FakeSleeper sleeper;
  EXPECT_THROW(send_with_retries(Client{plain, sleeper}, new_request(kGetSent, "/x")), core::Error);
  // Three sends: an error without a kind gets the full budget, like Connect.
  EXPECT_EQ(plain.sent, 3);
}

// Each request meets three scripts: a transport failure, a 503, and a 429. The 503 and 429 carry
// retry-after 0, so no time passes.
TEST(SendWithRetries, WhichRequestsAreRetried) {
  FakeSleeper sleeper;
  struct Case {
    std::string name;
    Request request;
    std::size_t attempts_on_error;
    std::size_t attempts_on_503;
  };
  // Setting agent_target alone moves this POST into the group sent once; the plain POST /x below
  // gets three attempts.
  Request agent_post = new_request(POST, "/agent/v1/enroll");
  agent_post.agent_target = AgentTarget{};
  // GET and a plain POST get three attempts both on error and on 503. POSTs under /api/v1/tokens
  // (even with a query) or to /api/v1/enrollment-tokens get one. So do POSTs to an agent, and
  // every PUT, PATCH and DELETE.
  const std::vector<Case> cases = {
      {"GET", new_request(kGetSent, "/x"), 3, 3},
      {"POST", new_request(POST, "/x"), 3, 3},
      {"POST new token", new_request(POST, "/api/v1/tokens"), 1, 1},
      {"POST under tokens with query", new_request(POST, "/api/v1/tokens/t1/rotate?x=1"), 1, 1},
      {"POST enrollment token", new_request(POST, "/api/v1/enrollment-tokens"), 1, 1},
      {"POST to an agent", agent_post, 1, 1},
      {"PUT", new_request(HttpMethod::Put, "/x"), 1, 1},
      {"PATCH", new_request(HttpMethod::Patch, "/x"), 1, 1},
      {"DELETE", new_request(HttpMethod::Delete, "/x"), 1, 1},
  };
  for (const Case& c : cases) {
    FakeSleeper sleeper;
    FakeTransport errors;
    errors.fail(c.request.method, c.request.path, "reset");
    EXPECT_THROW(send_with_retries(Client{errors, sleeper}, c.request), core::Error) << c.name;
    EXPECT_EQ(errors.requests().size(), c.attempts_on_error) << c.name;

    FakeTransport unavailable;
    // A 503 that outlasts the budget comes back as the reply with its status, not as a thrown
    // error.
    unavailable.reply(c.request.method, c.request.path, 503, "busy", {{"retry-after", "0"}});
    EXPECT_EQ(send_with_retries(Client{unavailable, sleeper}, c.request).status, 503) << c.name;
    EXPECT_EQ(unavailable.requests().size(), c.attempts_on_503) << c.name;

    FakeTransport throttled;
    throttled.reply(c.request.method, c.request.path, 429, "slow down", {{"retry-after", "0"}});
    EXPECT_EQ(send_with_retries(Client{throttled, sleeper}, c.request).status, 429) << c.name;
    // Five attempts on 429, against three for other failures. The same five apply to requests that
    // are sent only once on error or 503.
    EXPECT_EQ(throttled.requests().size(), 5u) << c.name << ": every request is retried on 429";
  }
}

// A retryable POST goes out with an idempotency-key the sender adds. The pattern checks it is a
// version 4 UUID in lower-case hex, and the second attempt after the 503 carries the same value.
TEST(SendWithRetries, OneIdempotencyKeyForEveryAttemptOfARetryablePost) {
  FakeSleeper sleeper;
  FakeTransport transport;
  transport.reply(POST, "/x", 503).reply(POST, "/x", 201, "{}");
  send_with_retries(Client{transport, sleeper}, new_request(POST, "/x"));
  ASSERT_EQ(transport.requests().size(), 2u);
  std::optional<std::string> first = find_header(transport.requests()[0].headers, "idempotency-key");
  ASSERT_TRUE(first);
  EXPECT_TRUE(
      std::regex_match(*first, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << *first;
  EXPECT_EQ(find_header(transport.requests()[1].headers, "idempotency-key"), first);

  // A key the caller gives (one it kept from an earlier run) goes out
  // unchanged on every attempt.
  FakeTransport own_key;
  // A reset, then a 503, then a 200, so the caller's key has to survive both kinds of retry.
  own_key.fail(POST, "/x", "reset").reply(POST, "/x", 503).reply(POST, "/x", 200);
  send_with_retries(Client{own_key, sleeper}, add_header(new_request(POST, "/x"), "Idempotency-KEY", "mine"));
  // The headers equal this single pair on every attempt. The sender takes the oddly cased name as
  // the key already present and adds no lower-case one beside it.
  HeaderList expected = {{"Idempotency-KEY", "mine"}};
  ASSERT_EQ(own_key.requests().size(), 3u);
  for (const Request& attempt : own_key.requests()) EXPECT_EQ(attempt.headers, expected);

  // POST /api/v1/tokens is not retried and gets no key at all: its headers stay empty.
  FakeTransport token;
  token.reply(POST, "/api/v1/tokens", 200);
  send_with_retries(Client{token, sleeper}, new_request(POST, "/api/v1/tokens"));
  EXPECT_TRUE(token.requests()[0].headers.empty());
}

// One 503 and then a 200; the single wait between them is read back.
TEST(SendWithRetries, WaitsAsRetryAfterSays) {
  FakeSleeper sleeper;
  struct Case {
    std::optional<std::string> retry_after;
    milliseconds wait;
  };
  // Whole seconds are honoured up to a cap of 10 s: "120" gives 10000 ms. A leading plus is
  // accepted, and "0" waits nothing. A date, a missing or empty header, a negative or fractional
  // number, a leading space and a bare plus all fall back to 1000 ms. Twenty nines overflow and
  // fall back as well. 18446744073709551615, the largest unsigned 64-bit value, still parses and
  // is capped.
  const std::vector<Case> cases = {
      {"120", milliseconds(10000)},
      {"+3", milliseconds(3000)},
      {"0", milliseconds(0)},
      {"Wed, 21 Oct 2015 07:28:00 GMT", milliseconds(1000)},
      {std::nullopt, milliseconds(1000)},
      {"", milliseconds(1000)},
      {"-1", milliseconds(1000)},
      {"1.5", milliseconds(1000)},
      {" 2", milliseconds(1000)},
      {"+", milliseconds(1000)},
      {"99999999999999999999", milliseconds(1000)},
      {"18446744073709551615", milliseconds(10000)},
  };
  for (const Case& c : cases) {
    FakeSleeper sleeper;
    FakeTransport transport;
    HeaderList headers;
    // A missing value leaves the header out. The empty-string case sends the header with no value.
    if (c.retry_after) headers.emplace_back("retry-after", *c.retry_after);
    transport.reply(kGetSent, "/x", 503, "", headers).reply(kGetSent, "/x", 200);
    send_with_retries(Client{transport, sleeper}, new_request(kGetSent, "/x"));
    EXPECT_EQ(sleeper.waits, std::vector<milliseconds>{c.wait}) << c.retry_after.value_or("(none)");
  }
}

// Two 429s and then a reset. The reset on the third attempt is thrown, not retried: the 429s
// already used two of the three attempts, because every kind of retry counts against one budget.
TEST(SendWithRetries, OneCounterServesEveryKindOfRetry) {
  FakeSleeper sleeper;
  FakeTransport transport;
  transport.reply(kGetSent, "/x", 429, "", {{"retry-after", "0"}})
      .reply(kGetSent, "/x", 429, "", {{"retry-after", "0"}})
      .fail(kGetSent, "/x", "reset");
  EXPECT_THROW(send_with_retries(Client{transport, sleeper}, new_request(kGetSent, "/x")), core::Error);
  EXPECT_EQ(transport.requests().size(), 3u);
}

// What a success reply's body gives: the JSON senders read any JSON value
// (an empty body is null), a page of a list must be an object with an
// "items" array. A body that is not JSON, or a page of another shape, is an
// error that names the request.
TEST(SendJson, ASuccessBodyMustBeWhatTheCallerReads) {
  struct Case {
    std::string name;
    std::uint16_t status;
    std::string body;
    std::optional<Json> value;  // of get_json; nothing: its error is `page_error` as well
    std::string page_error;     // of a page of get_all_pages, after "GET /l?limit=1000: "
  };
  const std::string not_json = "the server's reply is not JSON: ";
  const std::string not_object = "the server's reply is not a JSON object";
  const std::string no_items = "the server's reply has no \"items\" array";
  // Each body goes both to get_json and, as a page, to get_all_pages. get_json takes any JSON
  // value, so a string, an array or null passes there but fails as a page. Key order does not
  // matter: {"b":1,"a":2} equals the object built with a first. Parse errors give a position:
  // "JSON and more" fails at column 14, just past the 13 characters of {"items": []}.
  const std::vector<Case> cases = {
      {"a JSON object", 200, R"({"b":1,"a":2})", Json{{"a", 2}, {"b", 1}}, no_items},
      {"a captive portal's page", 200, "<html><body>Sign in</body></html>", std::nullopt,
       not_json + "expected value at line 1 column 1"},
      {"plain text", 200, "nothing to see", std::nullopt, not_json + "expected ident at line 1 column 2"},
      {"JSON cut short", 200, R"({"items": [{"name": "web-1"}, {"na)", std::nullopt,
       not_json + "EOF while parsing a string at line 1 column 34"},
      {"JSON and more", 200, R"({"items": []}</html>)", std::nullopt,
       not_json + "trailing characters at line 1 column 14"},
      {"a JSON string", 200, R"("welcome")", Json("welcome"), not_object},
      {"a JSON array", 200, "[1]", Json::array({1}), not_object},
      {"no body", 204, "", Json(nullptr), not_object},
      {"items that are not an array", 200, R"({"items": "x"})", Json{{"items", "x"}}, no_items},
      {"a cursor that is a number", 200, R"({"items": [], "next_cursor": 2})",
       Json{{"items", Json::array()}, {"next_cursor", 2}},
       "the server's reply has a \"next_cursor\" that is neither a string nor null"},
  };
  for (const Case& c : cases) {
    FakeSleeper sleeper;
    FakeTransport transport;
    // Both paths are scripted, because get_all_pages asks for its first page with limit=1000
    // added.
    transport.reply(kGetSent, "/x", c.status, c.body).reply(kGetSent, "/l?limit=1000", c.status, c.body);
    try {
      Json value = get_json(Client{transport, sleeper}, "/x");
      EXPECT_EQ(c.value, value) << c.name;
    } catch (const core::Error& error) {
      // A throw from get_json is right only when no value is expected. Its message is the page
      // error with "GET /x: " in front.
      EXPECT_FALSE(c.value) << c.name;
      EXPECT_EQ(error.chain(), "GET /x: " + c.page_error) << c.name;
    }
    try {
      get_all_pages(Client{transport, sleeper}, "/l");
      // No body here is a valid page, not even the plain object, which lacks "items". Reaching
      // this line is therefore a failure.
      ADD_FAILURE() << c.name;
    } catch (const core::Error& error) {
      EXPECT_EQ(error.chain(), "GET /l?limit=1000: " + c.page_error) << c.name;
    }
  }

  // Every JSON sender reads its reply so; a failed reply's body is never
  // refused: it becomes the ApiError's.
  FakeSleeper sleeper;
  FakeTransport transport;
  // POST gets HTML with a 200, DELETE an empty 204, and GET /down a 502 with HTML.
  transport.reply(POST, "/p", 200, "<html>")
      .reply(HttpMethod::Delete, "/p", 204)
      .reply(kGetSent, "/down", 502, "<html>Bad gateway</html>");
  try {
    post_json(Client{transport, sleeper}, "/p", Json::object());
    ADD_FAILURE();
  } catch (const core::Error& error) {
    EXPECT_EQ(error.chain(), "POST /p: " + not_json + "expected value at line 1 column 1");
  }
  // An empty 204 decodes to null for delete_json, as it does for get_json.
  EXPECT_EQ(delete_json(Client{transport, sleeper}, "/p"), Json(nullptr));
  try {
    get_json(Client{transport, sleeper}, "/down");
    ADD_FAILURE();
  } catch (const core::ApiError& error) {
    // The 502's HTML is not refused as non-JSON; it becomes the ApiError's detail.
    EXPECT_EQ(error.detail(), "<html>Bad gateway</html>");
  }
}

// update_json sends PATCH. Bodies go out as compact JSON, and DELETE sends no body at all: an
// absent optional, not an empty string.
TEST(SendJson, SendersBuildTheirRequests) {
  FakeSleeper sleeper;
  FakeTransport transport;
  transport.reply(POST, "/p", 200, "1")
      .reply(HttpMethod::Patch, "/p", 200, "2")
      .reply(HttpMethod::Delete, "/p", 200, "3");
  EXPECT_EQ(post_json(Client{transport, sleeper}, "/p", Json{{"x", 1}}), Json(1));
  EXPECT_EQ(update_json(Client{transport, sleeper}, "/p", Json{{"x", 2}}), Json(2));
  EXPECT_EQ(delete_json(Client{transport, sleeper}, "/p"), Json(3));
  EXPECT_EQ(transport.request_lines(), (std::vector<std::string>{"POST /p", "PATCH /p", "DELETE /p"}));
  EXPECT_EQ(transport.requests()[1].body, R"({"x":2})");
  EXPECT_FALSE(transport.requests()[2].body);
}

// Only a 404 gives nothing. Any other failed status, 403 here, still throws an ApiError carrying
// that status.
TEST(GetJsonOptional, NothingOnlyFor404) {
  FakeSleeper sleeper;
  FakeTransport transport;
  transport.reply(kGetSent, "/gone", 404).reply(kGetSent, "/forbidden", 403, R"({"title":"Forbidden"})");
  EXPECT_EQ(get_json_optional(Client{transport, sleeper}, "/gone"), std::nullopt);
  try {
    get_json_optional(Client{transport, sleeper}, "/forbidden");
    FAIL();
  } catch (const core::ApiError& error) {
    EXPECT_EQ(error.status(), 403);
  }
}

TEST(GetBytes, GivesTheBodyAsItCame) {
  FakeSleeper sleeper;
  FakeTransport transport;
  // The explicit length of 4 keeps the embedded zero byte, which the string constructor would
  // otherwise stop at. get_bytes must return all four bytes unchanged.
  transport.reply(kGetSent, "/a.tar.gz", 200, std::string("\x1f\x8b\0\xff", 4));
  EXPECT_EQ(get_bytes(Client{transport, sleeper}, "/a.tar.gz"), std::string("\x1f\x8b\0\xff", 4));
}

// A field is read only when the body is a JSON object and the field has the right JSON type.
// Otherwise code is "", title is "HTTP <status>", and detail is absent. The exception is a
// non-JSON body that is not empty: its text becomes the detail.
TEST(ApiErrorFromResponse, TakesEachFieldOrItsFallback) {
  auto error = [](std::uint16_t status, std::string body) {
    Response response;
    response.status = status;
    response.body = std::move(body);
    return api_error_from_response(response);
  };
  core::ApiError full = error(404, R"({"code":"not_found","title":"Not Found","detail":"no host web-1"})");
  EXPECT_EQ(full.code(), "not_found");
  EXPECT_EQ(full.title(), "Not Found");
  EXPECT_EQ(full.detail(), "no host web-1");

  // A body that is not JSON becomes a JSON string in body(), and the whole text is the detail.
  core::ApiError html = error(502, "<html>Bad gateway</html>");
  EXPECT_EQ(html.body(), Json("<html>Bad gateway</html>"));
  EXPECT_EQ(html.detail(), "<html>Bad gateway</html>");
  EXPECT_EQ(html.title(), "HTTP 502");
  EXPECT_EQ(html.code(), "");

  // An empty body gives an empty string as the body, but no detail.
  core::ApiError empty = error(500, "");
  EXPECT_EQ(empty.body(), Json(""));
  EXPECT_EQ(empty.detail(), std::nullopt);
  EXPECT_EQ(empty.title(), "HTTP 500");

  // Fields of the wrong type count as absent: a numeric code, a null title, an array detail, and
  // an object where the diagnostics list belongs.
  core::ApiError wrong_kinds = error(400, R"({"code":5,"title":null,"detail":[],"diagnostics":{}})");
  EXPECT_EQ(wrong_kinds.code(), "");
  EXPECT_EQ(wrong_kinds.title(), "HTTP 400");
  EXPECT_EQ(wrong_kinds.detail(), std::nullopt);
  EXPECT_TRUE(wrong_kinds.diagnostics().empty());

  // A JSON array is JSON but not an object, so no detail is taken. Unlike HTML, its raw text is
  // not used either.
  core::ApiError array_body = error(400, R"(["detail"])");
  EXPECT_EQ(array_body.detail(), std::nullopt);

  const char* diagnostic = R"({"level":"spec","severity":"error","code":"c","message":"m"})";
  // One diagnostic missing its fields empties the whole list, the valid one included: the list is
  // kept whole or not at all.
  core::ApiError one_bad = error(422, std::string(R"({"diagnostics":[)") + diagnostic + R"(,{"level":"spec"}]})");
  EXPECT_TRUE(one_bad.diagnostics().empty());
  core::ApiError good = error(422, std::string(R"({"diagnostics":[)") + diagnostic + "]}");
  ASSERT_EQ(good.diagnostics().size(), 1u);
  EXPECT_EQ(good.diagnostics()[0].message, "m");
}

TEST(SendChecked, FailedStatusBecomesTheApiError) {
  FakeSleeper sleeper;
  FakeTransport transport;
  transport.reply(kGetSent, "/x", 409, R"({"title":"Conflict","code":"conflict"})");
  try {
    send_checked(Client{transport, sleeper}, new_request(kGetSent, "/x"));
    FAIL();
  } catch (const core::ApiError& error) {
    EXPECT_EQ(error.status(), 409);
    // The format is status, title and then the code in parentheses.
    EXPECT_EQ(core::format_api_error(error.fields()), "409 Conflict (conflict)");
  }
}

// limit=1000 is added after the path's own query. Each next cursor is percent-encoded ("c 1"
// becomes c%201) and sent as cursor=. An empty string is still a cursor and is fetched as
// "cursor=". The result is the last page with "items" replaced by every page's items joined: total
// 3 from the last page, not 9 from the first.
TEST(GetAllPages, WalksTheCursorsAndJoinsTheItems) {
  FakeSleeper sleeper;
  FakeTransport transport;
  transport.reply_json(kGetSent, "/api/v1/hosts?selector=a&limit=1000", 200,
                       Json{{"items", {1, 2}}, {"next_cursor", "c 1"}, {"total", 9}});
  transport.reply_json(kGetSent, "/api/v1/hosts?selector=a&limit=1000&cursor=c%201", 200,
                       Json{{"items", Json::array()}, {"next_cursor", ""}});
  transport.reply_json(kGetSent, "/api/v1/hosts?selector=a&limit=1000&cursor=", 200,
                       Json{{"items", {3}}, {"next_cursor", nullptr}, {"total", 3}});
  Json all = get_all_pages(Client{transport, sleeper}, "/api/v1/hosts?selector=a");
  EXPECT_EQ(all, (Json{{"items", {1, 2, 3}}, {"next_cursor", nullptr}, {"total", 3}}));

  // A page without "next_cursor" is the last one.
  FakeTransport single;
  // A page with no "next_cursor" ends the walk, and the result gets one set to null.
  single.reply(kGetSent, "/api/v1/agents?limit=1000", 200, R"({"items": [1]})");
  EXPECT_EQ(get_all_pages(Client{single, sleeper}, "/api/v1/agents"), (Json{{"items", {1}}, {"next_cursor", nullptr}}));
}

// The cursors run a, b, a. The second "a" has been seen before, so the walk stops with an error
// and no fourth request. The error names the cursor and the path as the caller gave it, without
// the limit.
TEST(GetAllPages, ARepeatedCursorEndsTheWalkWithAnError) {
  FakeSleeper sleeper;
  FakeTransport transport;
  transport.reply_json(kGetSent, "/l?limit=1000", 200, Json{{"items", {1}}, {"next_cursor", "a"}});
  transport.reply_json(kGetSent, "/l?limit=1000&cursor=a", 200, Json{{"items", {2}}, {"next_cursor", "b"}});
  transport.reply_json(kGetSent, "/l?limit=1000&cursor=b", 200, Json{{"items", {3}}, {"next_cursor", "a"}});
  try {
    get_all_pages(Client{transport, sleeper}, "/l");
    FAIL();
  } catch (const core::Error& error) {
    EXPECT_EQ(error.chain(), "the server repeated the page cursor \"a\" of /l");
  }
  EXPECT_EQ(transport.requests().size(), 3u);
}

// A 500 on the second page throws the ApiError, and the first page's items are not returned.
TEST(GetAllPages, AnErrorOnAnyPageEndsTheCall) {
  FakeSleeper sleeper;
  FakeTransport transport;
  transport.reply_json(kGetSent, "/l?limit=1000", 200, Json{{"items", {1}}, {"next_cursor", "a"}});
  transport.reply(kGetSent, "/l?limit=1000&cursor=a", 500);
  EXPECT_THROW(get_all_pages(Client{transport, sleeper}, "/l"), core::ApiError);
}

}  // namespace
}  // namespace qm::api
