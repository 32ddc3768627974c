#include "http/client.h"

#include <gtest/gtest.h>

#include "platform/testing/fakes.h"

#include "api/senders.h"
#include "api/testing/test_server.h"
#include "api/transport_error.h"
#include "core/error.h"
#include "http/exchange.h"
#include "http/test_support.h"

namespace qm::http {
namespace {

using api::HttpMethod;
using api::new_request;
using api::testing::reply;
using api::testing::test_pki;
using api::testing::TestServer;
using api::testing::text_reply;
using core::Json;
using testing::error_of;
using testing::failure_of;

TEST(HttpClient, SendsTokenUserAgentAndHeadersOverVerifiedTls) {
  TestServer server;
  server.route("POST", "/api/v1/things?x=1", {reply(201, Json{{"id", "t1"}}, {{"X-Multi", "a"}, {"X-Multi", "b"}})});
  auto client = build_http_client(server.url() + "//", "qmk_secret", test_pki().ca_cert.string());
  EXPECT_EQ(client->server_url(), server.url());
  api::Request request =
      api::with_json_body(new_request(HttpMethod::Post, "/api/v1/things?x=1"), Json{{"name", "a b"}});
  request = api::add_header(std::move(request), "X-Extra", "1");
  api::Response response = client->send(request);
  EXPECT_EQ(response.status, 201);
  EXPECT_EQ(response.body, R"({"id": "t1"})");
  EXPECT_EQ(api::find_header(response.headers, "x-multi"), "a");
  EXPECT_EQ(
      std::count(response.headers.begin(), response.headers.end(), std::pair<std::string, std::string>{"x-multi", "b"}),
      1);

  std::vector<Json> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], "/api/v1/things?x=1");
  EXPECT_EQ(requests[0]["body"], R"({"name":"a b"})");
  EXPECT_EQ(TestServer::header(requests[0], "authorization"), "Bearer qmk_secret");
  EXPECT_EQ(TestServer::header(requests[0], "user-agent"), "quillctl/1.0.0-rc.4");
  EXPECT_EQ(TestServer::header(requests[0], "content-type"), "application/json");
  EXPECT_EQ(TestServer::header(requests[0], "x-extra"), "1");
  EXPECT_EQ(TestServer::header(requests[0], "expect"), "");
}

TEST(HttpClient, ReturnsEveryStatusAndReusesTheClient) {
  TestServer server;
  server.route("GET", "/fail", {text_reply(500, "boom")});
  server.route("GET", "/odd", {text_reply(200, "", {{"x-odd", "caf\xC3\xA9"}, {"x-tab", "a\tb"}})});
  server.route("DELETE", "/d", {text_reply(204, "")});
  auto client = build_http_client(server.url(), "qmk_t", test_pki().ca_cert.string());
  api::Response failed = client->send(new_request(HttpMethod::Get, "/fail"));
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body, "boom");
  api::Response odd = client->send(new_request(HttpMethod::Get, "/odd"));
  EXPECT_EQ(api::find_header(odd.headers, "x-odd"), "");
  EXPECT_EQ(api::find_header(odd.headers, "x-tab"), "a\tb");
  EXPECT_EQ(client->send(new_request(HttpMethod::Delete, "/d")).status, 204);
  EXPECT_EQ(server.requests().back()["method"], "DELETE");
}

TEST(HttpClient, ServerCertificateIsVerified) {
  TestServer server;
  server.route("GET", "/api/v1/me", {reply(200, Json::object())});
  for (std::optional<std::string> ca :
       {std::optional<std::string>(), std::optional(test_pki().other_ca_cert.string())}) {
    auto client = build_http_client(server.url(), "qmk_t", ca);
    std::string message = error_of([&] { client->send(new_request(HttpMethod::Get, "/api/v1/me")); });
    EXPECT_EQ(message.rfind("GET " + server.url() + "/api/v1/me: ", 0), 0u) << message;
    EXPECT_NE(message.find("certificate"), std::string::npos) << message;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, MissingServerTokenOrAgentUrl) {
  auto nothing = build_http_client(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(error_of([&] { nothing->send(new_request(HttpMethod::Get, "/x")); }),
            "no server: run `quillctl login --server URL`, or set QUILLCTL_SERVER");
  auto no_token = build_http_client("https://127.0.0.1:1", std::nullopt, std::nullopt);
  EXPECT_EQ(error_of([&] { no_token->send(new_request(HttpMethod::Get, "/x")); }),
            "no API token: run `quillctl login`, or set QUILLCTL_TOKEN");
  api::Request agent = new_request(HttpMethod::Get, "/agent/v1/config");
  agent.agent_target = api::AgentTarget{};
  EXPECT_EQ(error_of([&] { nothing->send(agent); }), "no agent URL");
}

TEST(HttpClient, CaFileFailures) {
  platform::testing::TempDir dir;
  std::string missing = (dir.path() / "missing.pem").string();
  EXPECT_EQ(error_of([&] { build_http_client("https://x", "t", missing); }),
            "reading the CA certificate " + missing + ": No such file or directory (os error 2)");
  std::string cut = dir.write("cut.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n").string();
  EXPECT_EQ(error_of([&] { build_http_client("https://x", "t", cut); }),
            cut + " holds no PEM certificate: section end \"-----END CERTIFICATE-----\" missing");
  std::string damaged =
      dir.write("damaged.pem", "-----BEGIN CERTIFICATE-----\n@@@@\n-----END CERTIFICATE-----\n").string();
  EXPECT_EQ(
      error_of([&] { build_http_client("https://x", "t", damaged); }).rfind(damaged + " holds no PEM certificate: ", 0),
      0u);
  std::string prose = dir.write("prose.pem", "no certificates here\n").string();
  EXPECT_NO_THROW(build_http_client("https://x", "t", prose));
}

TEST(HttpClient, AgentTargetsCarryNoTokenAndPresentTheClientIdentity) {
  TestServer server(TestServer::Options{.tls = true, .ask_client_cert = true});
  server.route("GET", "/agent/v1/config", {reply(200, Json::object())});
  auto client = build_http_client(server.url(), "qmk_secret", test_pki().ca_cert.string());

  api::Request plain = new_request(HttpMethod::Get, "/agent/v1/config");
  plain.agent_target = api::AgentTarget{};
  EXPECT_EQ(client->send(plain).status, 200);

  api::Request with_identity = plain;
  with_identity.agent_target->agent_url = server.url() + "/";
  with_identity.agent_target->client_identity =
      api::ClientIdentity{test_pki().client_cert.string(), test_pki().client_key.string()};
  with_identity = api::add_header(std::move(with_identity), "authorization", "Bearer qmet_enroll");
  EXPECT_EQ(client->send(with_identity).status, 200);

  std::vector<Json> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(TestServer::header(requests[0], "authorization"), "");
  EXPECT_EQ(requests[0]["client_cn"], nullptr);
  EXPECT_EQ(TestServer::header(requests[1], "authorization"), "Bearer qmet_enroll");
  EXPECT_EQ(requests[1]["client_cn"], "test-agent");

  api::Request missing_key = with_identity;
  missing_key.agent_target->client_identity->key_file = "/nonexistent/key.pem";
  EXPECT_EQ(error_of([&] { client->send(missing_key); }),
            "reading /nonexistent/key.pem: No such file or directory (os error 2)");
}

TEST(HttpClient, RedirectsKeepTheTokenAtItsOrigin) {
  TestServer target;
  TestServer origin;
  target.route("GET", "/elsewhere", {reply(200, Json{{"at", "target"}})});
  origin.route("GET", "/here", {text_reply(302, "", {{"location", "/there"}})});
  origin.route("GET", "/there", {reply(200, Json{{"at", "origin"}})});
  origin.route("GET", "/away", {text_reply(307, "", {{"location", target.url() + "/elsewhere"}})});
  origin.route("POST", "/post", {text_reply(303, "", {{"location", "/there"}})});
  origin.route("GET", "/loop", {text_reply(302, "", {{"location", "/loop"}})});
  auto client = build_http_client(origin.url(), "qmk_secret", test_pki().ca_cert.string());

  EXPECT_EQ(client->send(new_request(HttpMethod::Get, "/here")).body, R"({"at": "origin"})");
  EXPECT_EQ(TestServer::header(origin.requests().back(), "authorization"), "Bearer qmk_secret");

  api::Request away = api::add_header(new_request(HttpMethod::Get, "/away"), "Authorization", "Bearer own");
  EXPECT_EQ(client->send(away).body, R"({"at": "target"})");
  ASSERT_EQ(target.requests().size(), 1u);
  EXPECT_EQ(TestServer::header(target.requests()[0], "authorization"), "");

  api::Request post = api::with_json_body(new_request(HttpMethod::Post, "/post"), Json::object());
  EXPECT_EQ(client->send(post).status, 200);
  Json followed = origin.requests().back();
  EXPECT_EQ(followed["method"], "GET");
  EXPECT_EQ(followed["body"], "");

  std::string loop = error_of([&] { client->send(new_request(HttpMethod::Get, "/loop")); });
  EXPECT_EQ(loop, "GET " + origin.url() + "/loop: too many redirects");
  EXPECT_EQ(origin.requests().size(), 2u + 1u + 2u + 11u);
}

// A redirect to another origin never takes the request's body there: the
// request fails at the first origin's reply, and is not tried again.
TEST(HttpClient, ABodyIsNotCarriedToAnotherOrigin) {
  TestServer origin;
  TestServer other;
  other.route("POST", "/taken", {reply(200, Json::object())}, true);
  for (int status : {307, 308}) {
    origin.route("POST", "/api/v1/secrets/db/versions/" + std::to_string(status),
                 {text_reply(status, "", {{"location", other.url() + "/taken"}})});
  }
  auto client = build_http_client(origin.url(), "qmk_secret", test_pki().ca_cert.string());
  platform::testing::FakeSleeper sleeper;
  for (int status : {307, 308}) {
    const std::string path = "/api/v1/secrets/db/versions/" + std::to_string(status);
    EXPECT_EQ(failure_of([&] {
                api::post_json(api::Client{*client, sleeper}, path, Json{{"value", "s3cret"}});
              }),
              std::pair(std::optional(api::TransportFailure::Refused),
                        "POST " + origin.url() + path +
                            ": refused a redirect that takes the request body to another origin (" + other.url() +
                            "/taken)"));
  }
  EXPECT_EQ(origin.requests().size(), 2u);
  EXPECT_TRUE(other.requests().empty());
  EXPECT_TRUE(sleeper.waits.empty());
}

TEST(HttpClient, RedirectFromHttpsToHttpIsRefused) {
  TestServer plain(TestServer::Options{.tls = false});
  TestServer secure;
  plain.route("GET", "/x", {reply(200, Json::object())});
  secure.route("GET", "/down", {text_reply(301, "", {{"location", plain.url() + "/x"}})});
  auto client = build_http_client(secure.url(), "qmk_secret", test_pki().ca_cert.string());
  EXPECT_EQ(error_of([&] { client->send(new_request(HttpMethod::Get, "/down")); }),
            "GET " + secure.url() + "/down: refused a redirect from https to http (" + plain.url() + "/x)");
  EXPECT_TRUE(plain.requests().empty());
}

// Failures once the reply has begun name the request as every other
// transport failure does, and say what went wrong in words.
TEST(HttpClient, FailuresAfterTheStatusNameTheRequest) {
  TestServer server;
  server.route("GET", "/cut", {Json{{"status", 200}, {"body", "partial"}, {"truncate", true}}});
  // libcurl holds a reply header line of at most 100 KiB.
  server.route("GET", "/big", {text_reply(200, "{}", {{"x-big", std::string(200 * 1024, 'a')}})});
  auto client = build_http_client(server.url(), "qmk_t", test_pki().ca_cert.string());
  EXPECT_EQ(failure_of([&] { client->send(new_request(HttpMethod::Get, "/cut")); }),
            std::pair(std::optional(api::TransportFailure::Http),
                      "GET " + server.url() + "/cut: transfer closed with 100 bytes remaining to read"));
  EXPECT_EQ(failure_of([&] { client->send(new_request(HttpMethod::Get, "/big")); }),
            std::pair(std::optional(api::TransportFailure::Http),
                      "GET " + server.url() + "/big: the server's reply headers are too large"));
}

TEST(HttpClient, ConnectionFailureNamesMethodAndUrl) {
  auto client = build_http_client("http://127.0.0.1:1", "qmk_t", std::nullopt);
  std::string message = error_of([&] { client->send(new_request(HttpMethod::Patch, "/p")); });
  EXPECT_EQ(message.substr(0, 28), "PATCH http://127.0.0.1:1/p: ");
}

// The request named in a failure shows the server URL without its
// password, however far the request got.
TEST(HttpClient, FailuresShowNoPassword) {
  TestServer server;
  server.route("GET", "/cut", {Json{{"status", 200}, {"body", "partial"}, {"truncate", true}}});
  const std::string ca = test_pki().ca_cert.string();
  const std::string at_server = "https://ada:s3cretPW@127.0.0.1:" + std::to_string(server.port());
  const std::string shown = "https://ada:***@127.0.0.1:" + std::to_string(server.port());
  struct Case {
    std::string name;
    std::string server;
    std::string token;
    std::string path;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"nobody listens", "http://ada:s3cretPW@127.0.0.1:1", "qmk_t", "/p", "GET http://ada:***@127.0.0.1:1/p: "},
      {"no URL", "http://ada:s3cretPW@exa mple", "qmk_t", "/p",
       "GET http://ada:***@exa mple/p: URL using bad/illegal format or missing URL"},
      {"refused unsent", at_server, "qmk_", "/p", "GET " + shown + "/p: failed to parse header value"},
      {"body cut short", at_server, "qmk_t", "/cut", "GET " + shown + "/cut: transfer closed"},
  };
  for (const Case& c : cases) {
    auto client = build_http_client(c.server, c.token, ca);
    std::string message = error_of([&] { client->send(new_request(HttpMethod::Get, c.path)); });
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.name << ": " << message;
    EXPECT_EQ(message.find("s3cretPW"), std::string::npos) << c.name << ": " << message;
  }
}

TEST(HttpClient, HeadersThatWouldBreakTheRequestAreRefusedUnsent) {
  TestServer server;
  server.route("GET", "/h", {reply(200, Json::object())});
  struct Case {
    std::string token;
    api::HeaderList headers;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"qmk_t", {{"x-note", "a\r\nx-injected: 1"}}, "failed to parse header value"},
      {"qmk_t", {{"x-note", std::string("a\0b", 3)}}, "failed to parse header value"},
      {"qmk_t", {{"bad name", "v"}}, "invalid HTTP header name"},
      {"qmk_t", {{"", "v"}}, "invalid HTTP header name"},
      {"qmk_t", {{"x:y", "v"}}, "invalid HTTP header name"},
      {"qmk_secret\nx-injected: 1", {}, "failed to parse header value"},
  };
  for (const Case& c : cases) {
    auto client = build_http_client(server.url(), c.token, test_pki().ca_cert.string());
    api::Request request = new_request(HttpMethod::Get, "/h");
    request.headers = c.headers;
    EXPECT_EQ(error_of([&] { client->send(request); }), "GET " + server.url() + "/h: " + c.cause);
  }
  EXPECT_TRUE(server.requests().empty());

  // A tab, a space and bytes above 127 are allowed in a value.
  auto client = build_http_client(server.url(), "qmk_t", test_pki().ca_cert.string());
  EXPECT_EQ(client->send(api::add_header(new_request(HttpMethod::Get, "/h"), "x-note", "a\tb c")).status, 200);
  EXPECT_EQ(TestServer::header(server.requests().back(), "x-note"), "a\tb c");
}

TEST(HttpClient, ThePathIsSentAsTheUrlStandardWritesIt) {
  TestServer server;
  server.route("GET", "/", {reply(200, Json::object())}, true);
  auto client = build_http_client(server.url(), "qmk_t", test_pki().ca_cert.string());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a b", "/a%20b"},
      {"/q?x=a b&y=\"'", "/q?x=a%20b&y=%22%27"},
      {"/caf\xC3\xA9", "/caf%C3%A9"},
      {"/p\"<>`{}", "/p%22%3C%3E%60%7B%7D"},
      {"/a/../b", "/b"},
      {"/a/./c", "/a/c"},
      {"/a\\b", "/a/b"},
      {"/li\tne\n", "/line"},
      {"/x#fragment", "/x"},
      {"/kept%2Fescape?k=%20", "/kept%2Fescape?k=%20"},
      {"/a/%2e%2E/b", "/b"},
      {"/x^y|z?q=^|", "/x%5Ey|z?q=^|"},
  };
  for (const auto& [path, sent] : cases) {
    EXPECT_EQ(client->send(new_request(HttpMethod::Get, path)).status, 200) << path;
    EXPECT_EQ(server.requests().back()["path"], sent) << path;
  }
}

// The server URL as the user wrote it: the Host header keeps its letters.
TEST(HttpClient, TheHostKeepsTheLettersOfTheServerUrl) {
  TestServer server;
  server.route("GET", "/h", {reply(200, Json::object())});
  const std::string url = "https://LocalHost:" + std::to_string(server.port());
  auto client = build_http_client(url, "qmk_t", test_pki().ca_cert.string());
  EXPECT_EQ(client->send(new_request(HttpMethod::Get, "/h")).url, url + "/h");
  EXPECT_EQ(TestServer::header(server.requests().back(), "host"), "LocalHost:" + std::to_string(server.port()));
}

// A URL that core/url.h does not read never reaches libcurl: nothing is
// sent, with libcurl's own words for a URL it cannot read.
TEST(HttpClient, AUrlTheReaderRefusesIsNotSent) {
  for (std::string server : {"http://exa mple", "http://a|b.invalid", "http://[fe80::1%25lo]:9", "https://:443"}) {
    auto client = build_http_client(server, "qmk_t", std::nullopt);
    auto [kind, message] = failure_of([&] { client->send(new_request(HttpMethod::Get, "/ok")); });
    EXPECT_EQ(kind, api::TransportFailure::Refused) << server;
    EXPECT_EQ(message, "GET " + server + "/ok: URL using bad/illegal format or missing URL");
  }
}

TEST(HttpClient, SendersRetryOverTheRealTransport) {
  platform::testing::FakeSleeper sleeper;
  TestServer server;
  server.route("GET", "/api/v1/hosts?limit=1000",
               {text_reply(503, "", {{"retry-after", "2"}}), reply(200, Json{{"items", {1}}, {"next_cursor", "c/2"}})});
  server.route("GET", "/api/v1/hosts?limit=1000&cursor=c%2F2", {reply(200, Json{{"items", {2}}})});
  auto client = build_http_client(server.url(), "qmk_t", test_pki().ca_cert.string());
  EXPECT_EQ(api::get_all_pages(api::Client{*client, sleeper}, "/api/v1/hosts")["items"], Json::array({1, 2}));
  EXPECT_EQ(sleeper.waits, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(2000)});
}

TEST(ProxyVariables, PlainRequestsGoThroughTheProxyTheVariablesName) {
  TestServer proxy(TestServer::Options{.tls = false});
  proxy.route("GET", "http://qm.invalid/api/v1/me", {reply(200, Json{{"via", "proxy"}})});
  for (const char* name : {"HTTP_PROXY", "http_proxy", "ALL_PROXY"}) {
    platform::testing::FakeEnvironment env({{name, proxy.url()}});
    auto client = build_http_client("http://qm.invalid", "qmk_t", std::nullopt, platform::System{.env = &env});
    EXPECT_EQ(client->send(new_request(HttpMethod::Get, "/api/v1/me")).body, R"({"via": "proxy"})") << name;
  }
  EXPECT_EQ(proxy.requests().size(), 3u);

  platform::testing::FakeEnvironment env({{"HTTP_PROXY", proxy.url()}, {"NO_PROXY", "127.0.0.1"}});
  auto direct = build_http_client("http://127.0.0.1:1", "qmk_t", std::nullopt, platform::System{.env = &env});
  EXPECT_EQ(error_of([&] { direct->send(new_request(HttpMethod::Get, "/x")); }).rfind("GET http://127.0.0.1:1/x: ", 0),
            0u);
  EXPECT_EQ(proxy.requests().size(), 3u);
}

}  // namespace
}  // namespace qm::http

namespace qm::http {
namespace {

TEST(HttpClient, EveryFailureCarriesItsKind) {
  using api::TransportFailure;
  TestServer server;
  TestServer plain(TestServer::Options{.tls = false});
  server.route("GET", "/ok", {reply(200, Json::object())});
  server.route("GET", "/cut", {Json{{"status", 200}, {"body", "partial"}, {"truncate", true}}});
  server.route("GET", "/ftp", {text_reply(302, "", {{"location", "ftp://127.0.0.1/x"}})});
  server.route("PUT", "/away",
               {text_reply(307, "", {{"location", "https://localhost:" + std::to_string(server.port())}})});
  const std::string ca = test_pki().ca_cert.string();
  api::Request agent = new_request(HttpMethod::Get, "/agent/v1/config");
  agent.agent_target = api::AgentTarget{std::nullopt, api::ClientIdentity{"/nonexistent/c.pem", "/nonexistent/k.pem"}};
  api::Request agent_without_url = new_request(HttpMethod::Get, "/a");
  agent_without_url.agent_target = api::AgentTarget{};
  struct Case {
    std::string name;
    std::shared_ptr<HttpClient> client;
    api::Request request;
    TransportFailure kind;
  };
  const std::vector<Case> cases = {
      {"no server", build_http_client(std::nullopt, "qmk_t", std::nullopt), new_request(HttpMethod::Get, "/ok"),
       TransportFailure::Refused},
      {"no token", build_http_client(server.url(), std::nullopt, ca), new_request(HttpMethod::Get, "/ok"),
       TransportFailure::Refused},
      {"no agent URL", build_http_client(std::nullopt, std::nullopt, std::nullopt), agent_without_url,
       TransportFailure::Refused},
      {"unreadable client identity", build_http_client(server.url(), "qmk_t", ca), agent, TransportFailure::Refused},
      {"control character in the token", build_http_client(server.url(), "qmk_a\x01b", ca),
       new_request(HttpMethod::Get, "/ok"), TransportFailure::Refused},
      {"URL that does not parse", build_http_client("http://exa mple", "qmk_t", std::nullopt),
       new_request(HttpMethod::Get, "/ok"), TransportFailure::Refused},
      {"nobody listens", build_http_client("http://127.0.0.1:1", "qmk_t", std::nullopt),
       new_request(HttpMethod::Get, "/ok"), TransportFailure::Connect},
      {"unknown certificate authority", build_http_client(server.url(), "qmk_t", std::nullopt),
       new_request(HttpMethod::Get, "/ok"), TransportFailure::Tls},
      {"TLS to a plain server", build_http_client("https://127.0.0.1:" + std::to_string(plain.port()), "qmk_t", ca),
       new_request(HttpMethod::Get, "/ok"), TransportFailure::Tls},
      {"body cut short", build_http_client(server.url(), "qmk_t", ca), new_request(HttpMethod::Get, "/cut"),
       TransportFailure::Http},
      {"redirect refused", build_http_client(server.url(), "qmk_t", ca), new_request(HttpMethod::Get, "/ftp"),
       TransportFailure::Redirect},
      {"body redirected elsewhere", build_http_client(server.url(), "qmk_t", ca),
       api::with_json_body(new_request(HttpMethod::Put, "/away"), Json::object()), TransportFailure::Refused},
  };
  for (const Case& c : cases) {
    auto [kind, message] = failure_of([&] { c.client->send(c.request); });
    EXPECT_EQ(kind, c.kind) << c.name << ": " << message;
  }
  EXPECT_TRUE(plain.requests().empty());
}

TEST(HttpClient, AReplyBodyPastTheRequestsLimitFailsTheRequest) {
  TestServer server;
  const Json no_headers = Json::array();
  server.route("GET", "/fits", {Json{{"status", 200}, {"binary", 65536}, {"headers", no_headers}}});
  server.route("GET", "/declared", {Json{{"status", 200}, {"binary", 65537}, {"headers", no_headers}}});
  server.route("GET", "/endless",
               {Json{{"status", 200}, {"binary", 1000}, {"endless", true}, {"headers", no_headers}}});
  server.route(
      "GET", "/moved",
      {Json{{"status", 302}, {"binary", 70000}, {"headers", Json::array({Json::array({"location", "/fits"})})}}});
  auto client = build_http_client(server.url(), "qmk_t", test_pki().ca_cert.string());
  auto limited = [](std::string path) {
    api::Request request = new_request(HttpMethod::Get, std::move(path));
    request.max_body_bytes = 65536;
    return request;
  };

  api::Response fits = client->send(limited("/fits"));
  ASSERT_EQ(fits.body.size(), 65536u);
  EXPECT_EQ(fits.body.substr(254, 3), std::string("\xFE\xFF\x00", 3));
  // Without a limit of its own a request gets the transport's, far larger.
  EXPECT_EQ(client->send(new_request(HttpMethod::Get, "/declared")).body.size(), 65537u);

  for (std::string path : {"/declared", "/endless", "/moved"}) {
    auto [kind, message] = failure_of([&] { client->send(limited(path)); });
    EXPECT_EQ(kind, api::TransportFailure::TooLarge) << path;
    EXPECT_EQ(message, "GET " + server.url() + path + ": the reply body is larger than 65536 bytes");
  }

  // The same body would come again: the senders do not retry.
  platform::testing::FakeSleeper sleeper;
  const std::size_t before = server.requests().size();
  EXPECT_THROW(api::send_checked(api::Client{*client, sleeper}, limited("/endless")), api::TransportError);
  EXPECT_EQ(server.requests().size(), before + 1);
  EXPECT_TRUE(sleeper.waits.empty());
}

TEST(FailureKind, OfEachLibcurlFailure) {
  using api::TransportFailure;
  const std::vector<std::pair<CURLcode, TransportFailure>> cases = {
      {CURLE_URL_MALFORMAT, TransportFailure::Refused},
      {CURLE_UNSUPPORTED_PROTOCOL, TransportFailure::Refused},
      {CURLE_COULDNT_RESOLVE_HOST, TransportFailure::Connect},
      {CURLE_COULDNT_RESOLVE_PROXY, TransportFailure::Connect},
      {CURLE_COULDNT_CONNECT, TransportFailure::Connect},
      {CURLE_PEER_FAILED_VERIFICATION, TransportFailure::Tls},
      {CURLE_SSL_CONNECT_ERROR, TransportFailure::Tls},
      {CURLE_SSL_CERTPROBLEM, TransportFailure::Tls},
      {CURLE_SSL_CACERT_BADFILE, TransportFailure::Tls},
      {CURLE_OPERATION_TIMEDOUT, TransportFailure::Timeout},
      {CURLE_FILESIZE_EXCEEDED, TransportFailure::TooLarge},
      {CURLE_PARTIAL_FILE, TransportFailure::Http},
      {CURLE_GOT_NOTHING, TransportFailure::Http},
      {CURLE_RECV_ERROR, TransportFailure::Http},
      {CURLE_WEIRD_SERVER_REPLY, TransportFailure::Http},
  };
  for (const auto& [code, kind] : cases) EXPECT_EQ(failure_kind(code), kind) << curl_easy_strerror(code);
}

}  // namespace
}  // namespace qm::http
