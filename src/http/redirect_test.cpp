#include "http/redirect.h"

#include <gtest/gtest.h>

#include "platform/testing/fakes.h"

#include "api/senders.h"
#include "api/testing/test_server.h"
#include "api/transport_error.h"
#include "http/client.h"
#include "http/test_support.h"

namespace qm::http {
namespace {

using api::HeaderList;
using api::HttpMethod;
using api::testing::reply;
using api::testing::test_pki;
using api::testing::TestServer;
using api::testing::text_reply;
using core::Json;

constexpr const char* kOrigin = "https://qm.test:443";

Hop get_hop(std::string url) {
  return Hop{std::move(url),
             HttpMethod::Get,
             std::nullopt,
             {{"Authorization", "Bearer own"}, {"Cookie", "c=1"}, {"x-keep", "1"}},
             true};
}

Hop post_hop(std::string url) {
  return Hop{std::move(url),
             HttpMethod::Post,
             "{}",
             {{"content-type", "application/json"},
              {"Content-Length", "2"},
              {"Content-Encoding", "gzip"},
              {"Proxy-Authorization", "Basic p"},
              {"idempotency-key", "k"}},
             true};
}

TEST(NextHop, FinalReplies) {
  struct Case {
    std::string name;
    std::uint16_t status;
    std::optional<std::string> location;
  };
  const std::vector<Case> cases = {
      {"success with a location", 200, "/elsewhere"},
      {"302 without a location", 302, std::nullopt},
      {"304 is no redirect", 304, "/x"},
      {"300 is no redirect", 300, "/x"},
      {"error", 404, "/x"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(next_hop(get_hop("https://qm.test/a"), c.status, c.location, kOrigin, 0)) << c.name;
  }
}

TEST(NextHop, WhereTheNextRequestGoesAndWhatItCarries) {
  struct Case {
    std::string name;
    Hop hop;
    std::uint16_t status;
    std::string location;
    std::string url;
    HttpMethod method;
    std::optional<std::string> body;
    HeaderList headers;
    bool send_token;
  };
  const HeaderList get_headers = get_hop("").headers;
  const HeaderList post_headers = post_hop("").headers;
  const HeaderList post_as_get = {{"Proxy-Authorization", "Basic p"}, {"idempotency-key", "k"}};
  Hop bodiless_post = post_hop("https://qm.test/p");
  bodiless_post.body.reset();
  Hop token_dropped = get_hop("https://other.test/x");
  token_dropped.send_token = false;
  const std::vector<Case> cases = {
      {"relative, same origin", get_hop("https://qm.test/a/b"), 302, "c?x=1", "https://qm.test/a/c?x=1",
       HttpMethod::Get, std::nullopt, get_headers, true},
      {"absolute, same origin in other letters", get_hop("https://qm.test/a"), 301, "HTTPS://QM.TEST:443/z",
       "https://QM.TEST:443/z", HttpMethod::Get, std::nullopt, get_headers, true},
      {"another host drops the credentials",
       get_hop("https://qm.test/a"),
       307,
       "https://other.test/x",
       "https://other.test/x",
       HttpMethod::Get,
       std::nullopt,
       {{"x-keep", "1"}},
       false},
      {"another port is another origin",
       get_hop("https://qm.test/a"),
       302,
       "https://qm.test:8443/x",
       "https://qm.test:8443/x",
       HttpMethod::Get,
       std::nullopt,
       {{"x-keep", "1"}},
       false},
      {"plain http to https is allowed", get_hop("http://qm.test/a"), 302, "https://qm.test/a", "https://qm.test/a",
       HttpMethod::Get, std::nullopt, get_headers, true},
      {"back at the origin the token stays dropped", token_dropped, 302, "https://qm.test/y", "https://qm.test/y",
       HttpMethod::Get, std::nullopt, get_headers, false},
      {"303 after POST becomes a bare GET", post_hop("https://qm.test/p"), 303, "/done", "https://qm.test/done",
       HttpMethod::Get, std::nullopt, post_as_get, true},
      {"302 keeps the POST", post_hop("https://qm.test/p"), 302, "/again", "https://qm.test/again", HttpMethod::Post,
       "{}", post_headers, true},
      {"301 keeps the POST", post_hop("https://qm.test/p"), 301, "/again", "https://qm.test/again", HttpMethod::Post,
       "{}", post_headers, true},
      {"307 keeps the POST", post_hop("https://qm.test/p"), 307, "/again", "https://qm.test/again", HttpMethod::Post,
       "{}", post_headers, true},
      {"308 keeps the POST", post_hop("https://qm.test/p"), 308, "/again", "https://qm.test/again", HttpMethod::Post,
       "{}", post_headers, true},
      {"308 keeps a POST without body", bodiless_post, 308, "/again", "https://qm.test/again", HttpMethod::Post,
       std::nullopt, post_headers, true},
  };
  for (const Case& c : cases) {
    std::optional<Hop> next = next_hop(c.hop, c.status, c.location, kOrigin, 3);
    ASSERT_TRUE(next) << c.name;
    EXPECT_EQ(next->url, c.url) << c.name;
    EXPECT_EQ(next->method, c.method) << c.name;
    EXPECT_EQ(next->body, c.body) << c.name;
    EXPECT_EQ(next->headers, c.headers) << c.name;
    EXPECT_EQ(next->send_token, c.send_token) << c.name;
  }
}

// The location is read as the URL standard reads it against the hop's URL
// (core/url.h), and the next hop's URL is written with its authority as
// given: libcurl connects to the host that decided the credentials.
TEST(NextHop, TheLocationIsReadAsTheUrlStandardReadsIt) {
  struct Case {
    std::string name;
    std::string url;
    std::string origin;
    std::string location;
    std::string next;
    bool same_origin;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"user information names no host", "https://qm.test/a", kOrigin, "https://qm.test@evil.test/x", "https://qm.test@evil.test/x", false},
      {"user information at the origin", "https://qm.test/a", kOrigin, "https://ops:pw@qm.test/x", "https://ops:pw@qm.test/x", true},
      {"a backslash ends the authority", "https://qm.test/a", kOrigin, "https://qm.test\\@evil.test/x", "https://qm.test/@evil.test/x", true},
      {"a backslash ends another authority", "https://qm.test/a", kOrigin, "https://evil.test\\@qm.test/x", "https://evil.test/@qm.test/x", false},
      {"scheme-relative with backslashes", "https://qm.test/a", kOrigin, "\\\\evil.test\\x", "https://evil.test/x", false},
      {"IPv6 in another form", "https://[::1]:8443/a", "https://[::1]:8443", "https://[0:0::1]:8443/b", "https://[0:0::1]:8443/b", true},
      {"IPv6 on another port", "https://[::1]:8443/a", "https://[::1]:8443", "//[::1]/b", "https://[::1]/b", false},
      {"IPv4 in another form", "https://127.0.0.1/a", "https://127.0.0.1:443", "https://0x7f.1/b", "https://0x7f.1/b", true},
      {"default port written out", "https://qm.test/a", kOrigin, "https://qm.test:0443/x", "https://qm.test:0443/x", true},
      {"an empty port is the default", "https://qm.test/a", kOrigin, "https://qm.test:/x", "https://qm.test:/x", true},
      {"percent-encoded host", "https://qm.test/a", kOrigin, "https://%71m.test/x", "https://%71m.test/x", true},
      {"path and query encoded", "https://qm.test/a", kOrigin, "/a b?c d'", "https://qm.test/a%20b?c%20d%27", true},
      {"dot segments", "https://qm.test/a/b/c", kOrigin, "../x/./y", "https://qm.test/a/x/y", true},
      {"encoded dot segments", "https://qm.test/a/b/c", kOrigin, "/a/%2e%2E/x", "https://qm.test/x", true},
      {"a fragment keeps path and query", "https://qm.test/a?q=1", kOrigin, "#f g", "https://qm.test/a?q=1#f%20g", true},
      {"a fragment with a path", "https://qm.test/a", kOrigin, "/x#f", "https://qm.test/x#f", true},
      {"scheme in capitals", "https://qm.test/a", kOrigin, "HTTPS://qm.test/z", "https://qm.test/z", true},
      {"the hop's scheme without slashes is relative", "https://qm.test/a/b", kOrigin, "Https:c", "https://qm.test/a/c", true},
      {"the hop's scheme and one slash is a path", "https://qm.test/a", kOrigin, "https:/z", "https://qm.test/z", true},
      {"a relative location keeps the letters of the hop", "https://QM.test:443/a", kOrigin, "b", "https://QM.test:443/b", true},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::optional<Hop> next = next_hop(get_hop(c.url), 302, c.location, c.origin, 0);
    ASSERT_TRUE(next) << c.name;
    EXPECT_EQ(next->url, c.next) << c.name;
    EXPECT_EQ(next->send_token, c.same_origin) << c.name;
    EXPECT_EQ(api::find_header(next->headers, "authorization").has_value(), c.same_origin) << c.name;
  }
}

// Off the first origin a request goes without credentials, and without a
// body: what a POST, PUT or PATCH carries (a secret's value, a connection's
// credentials) never reaches another origin, whatever the redirect says.
TEST(NextHop, ABodyNeverLeavesTheFirstOrigin) {
  auto with = [](HttpMethod method, std::optional<std::string> body, std::string url = "https://qm.test/p") {
    Hop hop = post_hop(std::move(url));
    hop.method = method;
    hop.body = std::move(body);
    return hop;
  };
  struct Case {
    std::string name;
    Hop hop;
    std::uint16_t status;
    std::string location;
    std::string origin;
    std::optional<std::string> refused;  // the message, else the hop is followed
  };
  const std::string away = "refused a redirect that takes the request body to another origin";
  // clang-format off
  const std::vector<Case> cases = {
      {"307 POST to another host", with(HttpMethod::Post, "{}"), 307, "https://o.test/p", kOrigin, "POST https://qm.test/p: " + away + " (https://o.test/p)"},
      {"308 POST to another port", with(HttpMethod::Post, "{}"), 308, "https://qm.test:8443/p", kOrigin, "POST https://qm.test/p: " + away + " (https://qm.test:8443/p)"},
      {"307 PUT elsewhere", with(HttpMethod::Put, "{}"), 307, "//o.test/p", kOrigin, "PUT https://qm.test/p: " + away + " (https://o.test/p)"},
      {"301 PUT keeps its body, so not elsewhere", with(HttpMethod::Put, "{}"), 301, "https://o.test/p", kOrigin, "PUT https://qm.test/p: " + away + " (https://o.test/p)"},
      {"302 PATCH keeps its body, so not elsewhere", with(HttpMethod::Patch, "{}"), 302, "https://o.test/p", kOrigin, "PATCH https://qm.test/p: " + away + " (https://o.test/p)"},
      {"an empty body is a body", with(HttpMethod::Post, ""), 307, "https://o.test/p", kOrigin, "POST https://qm.test/p: " + away + " (https://o.test/p)"},
      {"a GET with a body", with(HttpMethod::Get, "q"), 307, "https://o.test/p", kOrigin, "GET https://qm.test/p: " + away + " (https://o.test/p)"},
      {"plain http up to https is another origin", with(HttpMethod::Post, "{}", "http://qm.test/p"), 308, "https://qm.test/p", "http://qm.test:80", "POST http://qm.test/p: " + away + " (https://qm.test/p)"},
      {"user information names no host", with(HttpMethod::Post, "{}"), 307, "https://qm.test@o.test/p", kOrigin, "POST https://qm.test/p: " + away + " (https://qm.test@o.test/p)"},
      {"passwords are not shown", with(HttpMethod::Post, "{}", "https://ada:s3cretPW@qm.test/p"), 307, "https://bob:pw2@o.test/p", kOrigin, "POST https://ada:***@qm.test/p: " + away + " (https://bob:***@o.test/p)"},
      {"307 POST at the origin in other letters", with(HttpMethod::Post, "{}"), 307, "HTTPS://QM.TEST:443/q", kOrigin, std::nullopt},
      {"302 POST keeps its body, so not elsewhere", with(HttpMethod::Post, "{}"), 302, "https://o.test/p", kOrigin, "POST https://qm.test/p: " + away + " (https://o.test/p)"},
      {"301 POST keeps its body, so not elsewhere", with(HttpMethod::Post, "{}"), 301, "https://o.test/p", kOrigin, "POST https://qm.test/p: " + away + " (https://o.test/p)"},
  };
  // clang-format on
  for (const Case& c : cases) {
    try {
      std::optional<Hop> next = next_hop(c.hop, c.status, c.location, c.origin, 0);
      ASSERT_TRUE(next) << c.name;
      EXPECT_FALSE(c.refused) << c.name;
      EXPECT_TRUE(!next->body || next->send_token) << c.name;
    } catch (const api::TransportError& error) {
      EXPECT_EQ(error.chain(), c.refused.value_or("(followed)")) << c.name;
      // Nothing is sent on: the senders do not try again either.
      EXPECT_EQ(error.kind(), api::TransportFailure::Refused) << c.name;
      EXPECT_FALSE(api::is_transient(error.kind())) << c.name;
    }
  }
}

// A write (anything but a GET) that a redirect answers is sent again, with
// its method and body, at the origin it was made to, and only there: a 301
// or 302 never turns it into a GET whose reply would pass for the write's
// result, and no other server's reply stands for it, whatever the status.
TEST(NextHop, AWriteIsAnsweredOnlyByItsOrigin) {
  auto made = [](HttpMethod method, std::optional<std::string> body) {
    Hop hop = post_hop("https://qm.test/p");
    hop.method = method;
    hop.body = std::move(body);
    return hop;
  };
  Hop after_see_other = get_hop("https://qm.test/done");
  after_see_other.made_as = HttpMethod::Post;
  struct Case {
    std::string name;
    Hop hop;
    std::uint16_t status;
    std::string location;
    std::optional<HttpMethod> method;  // of the next hop, else refused with `refused`
    std::optional<std::string> body;
    std::string refused;
  };
  const std::string away = "refused a redirect of a";
  // clang-format off
  const std::vector<Case> cases = {
      {"301 POST at the origin", made(HttpMethod::Post, "{\"v\":1}"), 301, "/b", HttpMethod::Post, "{\"v\":1}", ""},
      {"302 POST at the origin", made(HttpMethod::Post, "{\"v\":1}"), 302, "/b", HttpMethod::Post, "{\"v\":1}", ""},
      {"302 DELETE at the origin", made(HttpMethod::Delete, std::nullopt), 302, "/b", HttpMethod::Delete, std::nullopt, ""},
      {"301 PUT at the origin", made(HttpMethod::Put, "x"), 301, "/b", HttpMethod::Put, "x", ""},
      {"303 POST at the origin", made(HttpMethod::Post, "{}"), 303, "/done", HttpMethod::Get, std::nullopt, ""},
      {"after a 303, a GET at the origin", after_see_other, 302, "/done2", HttpMethod::Get, std::nullopt, ""},
      {"301 DELETE elsewhere", made(HttpMethod::Delete, std::nullopt), 301, "https://o.test/b", std::nullopt, std::nullopt, "DELETE https://qm.test/p: " + away + " DELETE request to another origin (https://o.test/b)"},
      {"302 POST without a body elsewhere", made(HttpMethod::Post, std::nullopt), 302, "https://o.test/b", std::nullopt, std::nullopt, "POST https://qm.test/p: " + away + " POST request to another origin (https://o.test/b)"},
      {"307 DELETE elsewhere", made(HttpMethod::Delete, std::nullopt), 307, "https://o.test/b", std::nullopt, std::nullopt, "DELETE https://qm.test/p: " + away + " DELETE request to another origin (https://o.test/b)"},
      {"308 POST without a body elsewhere", made(HttpMethod::Post, std::nullopt), 308, "https://o.test/b", std::nullopt, std::nullopt, "POST https://qm.test/p: " + away + " POST request to another origin (https://o.test/b)"},
      {"303 POST elsewhere", made(HttpMethod::Post, "{}"), 303, "https://o.test/done", std::nullopt, std::nullopt, "POST https://qm.test/p: " + away + " POST request to another origin (https://o.test/done)"},
      {"303 PATCH to another port", made(HttpMethod::Patch, "{}"), 303, "https://qm.test:8443/done", std::nullopt, std::nullopt, "PATCH https://qm.test/p: " + away + " PATCH request to another origin (https://qm.test:8443/done)"},
      {"after a 303, a GET elsewhere", after_see_other, 302, "https://o.test/done", std::nullopt, std::nullopt, "GET https://qm.test/done: " + away + " POST request to another origin (https://o.test/done)"},
  };
  // clang-format on
  for (const Case& c : cases) {
    try {
      std::optional<Hop> next = next_hop(c.hop, c.status, c.location, kOrigin, 0);
      ASSERT_TRUE(next) << c.name;
      EXPECT_EQ(next->method, c.method) << c.name;
      EXPECT_EQ(next->body, c.body) << c.name;
      EXPECT_TRUE(next->send_token) << c.name;
    } catch (const api::TransportError& error) {
      EXPECT_FALSE(c.method) << c.name << ": " << error.chain();
      EXPECT_EQ(error.chain(), c.refused) << c.name;
      EXPECT_EQ(error.kind(), api::TransportFailure::Refused) << c.name;
    }
  }
}

TEST(NextHop, RefusedRedirects) {
  struct Case {
    std::string name;
    std::string url;
    std::string location;
    int redirects;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"the eleventh redirect", "https://qm.test/loop", "/loop", 10, "GET https://qm.test/loop: too many redirects"},
      {"not http", "https://qm.test/a", "ftp://qm.test/f", 0,
       "GET https://qm.test/a: invalid redirect location ftp://qm.test/f"},
      {"does not parse", "https://qm.test/a", "https://[::1", 0,
       "GET https://qm.test/a: invalid redirect location https://[::1"},
      {"https down to http", "https://qm.test/a", "http://qm.test/a", 0,
       "GET https://qm.test/a: refused a redirect from https to http (http://qm.test/a)"},
      {"https down to http without slashes", "https://qm.test/a", "http:QM.test", 0,
       "GET https://qm.test/a: refused a redirect from https to http (http://QM.test/)"},
      {"a scheme outside the URL reader's", "https://qm.test/a", "mailto:ops@qm.test", 0,
       "GET https://qm.test/a: invalid redirect location mailto:ops@qm.test"},
      {"an authority that does not parse", "https://qm.test/a", "//qm test/x", 0,
       "GET https://qm.test/a: invalid redirect location //qm test/x"},
      {"a hop URL that does not parse", "https://qm test/a", "/b", 0,
       "GET https://qm test/a: invalid redirect location /b"},
      {"passwords are not shown", "https://ada:s3cretPW@qm.test/a", "http://bob:pw2@qm.test/a", 0,
       "GET https://ada:***@qm.test/a: refused a redirect from https to http (http://bob:***@qm.test/a)"},
      {"nor in a location that does not parse", "https://qm.test/a", "https://bob:pw2@[::1", 0,
       "GET https://qm.test/a: invalid redirect location https://bob:***@[::1"},
  };
  for (const Case& c : cases) {
    try {
      next_hop(get_hop(c.url), 302, c.location, kOrigin, c.redirects);
      ADD_FAILURE() << c.name;
    } catch (const api::TransportError& error) {
      EXPECT_EQ(error.chain(), c.message) << c.name;
      EXPECT_EQ(error.kind(), api::TransportFailure::Redirect) << c.name;
    }
  }
  // The tenth redirect is still followed.
  EXPECT_TRUE(next_hop(get_hop("https://qm.test/loop"), 302, "/loop", kOrigin, 9));
}

// The server would answer a second try with the redirect that the rule
// refused: the senders give up at once, for a read as for a write, and the
// request arrives once (on each hop that was followed).
TEST(HttpClient, ARedirectThatIsNotFollowedIsNotTriedAgain) {
  TestServer server;
  TestServer plain(TestServer::Options{.tls = false});
  plain.route("GET", "/x", {reply(200, Json::object())});
  plain.route("POST", "/x", {reply(200, Json::object())});
  for (const char* method : {"GET", "POST"}) {
    server.route(method, "/invalid", {text_reply(307, "", {{"location", "http://host:+5/x"}})});
    server.route(method, "/loop", {text_reply(307, "", {{"location", "/loop"}})});
    server.route(method, "/down", {text_reply(307, "", {{"location", plain.url() + "/x"}})});
  }
  auto client = build_http_client(server.url(), "qmk_t", test_pki().ca_cert.string());
  struct Case {
    std::string path;
    std::string cause;
    std::size_t arrived;
  };
  const std::vector<Case> cases = {
      {"/invalid", "invalid redirect location http://host:+5/x", 1},
      {"/loop", "too many redirects", 11},
      {"/down", "refused a redirect from https to http (" + plain.url() + "/x)", 1},
  };
  for (HttpMethod method : {HttpMethod::Get, HttpMethod::Post}) {
    for (const Case& c : cases) {
      const std::string name = std::string(api::method_name(method)) + " " + c.path;
      api::Request request = api::new_request(method, c.path);
      if (method == HttpMethod::Post) request = api::with_json_body(std::move(request), Json{{"value", "v"}});
      platform::testing::FakeSleeper sleeper;
      const std::size_t before = server.requests().size();
      EXPECT_EQ(testing::failure_of([&] {
                  api::send_with_retries(api::Client{*client, sleeper}, request);
                }),
                std::pair(std::optional(api::TransportFailure::Redirect),
                          std::string(api::method_name(method)) + " " + server.url() + c.path + ": " + c.cause))
          << name;
      EXPECT_EQ(server.requests().size() - before, c.arrived) << name;
      EXPECT_TRUE(sleeper.waits.empty()) << name;
    }
  }
  EXPECT_TRUE(plain.requests().empty());
}

}  // namespace
}  // namespace qm::http
