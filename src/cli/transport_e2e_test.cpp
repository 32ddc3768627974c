// Runs of the built program over the real transport: what a redirect may
// take along, what a failure shows of the server URL, and a standard output
// whose reader has gone.
#include <gtest/gtest.h>

#include "api/testing/program_runs.h"
#include "cli/config.h"

namespace qm::cli {
namespace {

using api::testing::ProgramHome;
using api::testing::ProgramRun;
using api::testing::reply;
using api::testing::RunOptions;
using api::testing::test_pki;
using api::testing::TestServer;
using api::testing::text_reply;
using core::Json;

// Every command that sends a body (a secret's value, a connection's
// credentials, a sink's or a provider's settings) meets a 307 or 308 that
// names another server: it fails at the first reply, and the other server
// receives nothing, not even on a retry.
TEST(TransportProgram, ARedirectNeverTakesTheBodyToAnotherServer) {
  ProgramHome home;
  TestServer server;
  TestServer other;
  other.route("POST", "/", {reply(200, Json::object())}, true);
  other.route("PUT", "/", {reply(200, Json::object())}, true);
  other.route("PATCH", "/", {reply(200, Json::object())}, true);
  const std::string location = other.url() + "/collect?from=quillctl";
  server.route("POST", "/api/v1/secrets/", {text_reply(307, "", {{"location", location}})}, true);
  server.route("POST", "/api/v1/connections", {text_reply(308, "", {{"location", location}})});
  server.route("PATCH", "/api/v1/connections/", {text_reply(307, "", {{"location", location}})}, true);
  server.route("POST", "/api/v1/audit/sinks", {text_reply(308, "", {{"location", location}})});
  server.route("PATCH", "/api/v1/audit/sinks/", {text_reply(308, "", {{"location", location}})}, true);
  server.route("GET", "/api/v1/assistant/providers", {reply(200, Json{{"items", Json::array()}})});
  server.route("PUT", "/api/v1/assistant/providers", {text_reply(307, "", {{"location", location}})});
  home.write("connection.json", R"({"name":"ldap","kind":"ldap","credential":{"password":"bind-pw"}})");
  home.write("sink.json", R"({"kind":"webhook","config":{"url":"https://siem","token":"siem-token"}})");
  home.write("providers.json", R"({"items":[{"name":"main","api_key":"sk-live"}]})");

  struct Case {
    std::vector<std::string> args;
    std::string stdin_text;
    std::string request;  // the one request that carries the body
  };
  const std::vector<Case> cases = {
      {{"secret", "set", "db"}, "s3cret\n", "POST /api/v1/secrets/db/versions"},
      {{"connection", "create", "connection.json"}, "", "POST /api/v1/connections"},
      {{"connection", "update", "ldap", "connection.json"}, "", "PATCH /api/v1/connections/ldap"},
      {{"audit", "sink", "create", "sink.json"}, "", "POST /api/v1/audit/sinks"},
      {{"audit", "sink", "update", "s1", "sink.json"}, "", "PATCH /api/v1/audit/sinks/s1"},
      {{"assistant", "providers", "set", "providers.json"}, "", "PUT /api/v1/assistant/providers"},
  };
  for (const Case& c : cases) {
    RunOptions options = home.options(server);
    options.stdin_text = c.stdin_text;
    ProgramRun run = home.run(server, c.args, options);
    const std::size_t space = c.request.find(' ');
    const std::string method = c.request.substr(0, space);
    const std::string path = c.request.substr(space + 1);
    EXPECT_EQ(run.result.status, 1) << c.request;
    EXPECT_EQ(run.result.out, "") << c.request;
    EXPECT_EQ(run.result.err, "error: " + method + " " + server.url() + path +
                                  ": refused a redirect that takes the request body to another origin (" + location +
                                  ")\n");
    const std::vector<std::string> lines = run.request_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), c.request), 1) << c.request;
  }
  EXPECT_EQ(other.requests(), std::vector<Json>{});
}

// A write that meets a 301 or 302 is sent again as it was, body and all, at
// the server it was made to; sent elsewhere it fails naming the request and
// the location, whatever the status, and prints nothing on standard output:
// another server's reply never passes for the write's result.
TEST(TransportProgram, AWriteIsAnsweredOnlyByTheServerItWasMadeTo) {
  ProgramHome home;
  TestServer server;
  TestServer other;
  for (const char* method : {"GET", "POST", "DELETE"}) {
    other.route(method, "/", {reply(200, Json{{"version", 3}, {"merged_revision", 12}})}, true);
  }
  const std::string away = other.url() + "/taken";
  server.route("POST", "/api/v1/secrets/db/versions", {text_reply(302, "", {{"location", away}})});
  server.route("POST", "/api/v1/secrets/moved/versions",
               {text_reply(301, "", {{"location", "/api/v1/secrets/moved/versions/here"}})});
  server.route("POST", "/api/v1/secrets/moved/versions/here", {reply(201, Json{{"version", 4}})});
  server.route("DELETE", "/api/v1/audit/sinks/s1", {text_reply(301, "", {{"location", away}})});
  server.route("POST", "/api/v1/tokens", {text_reply(303, "", {{"location", away}})});

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const std::string refused = ": refused a redirect";
  const std::vector<Case> cases = {
      {{"secret", "set", "db"},
       1,
       "",
       "error: POST " + server.url() + "/api/v1/secrets/db/versions" + refused +
           " that takes the request body to another origin (" + away + ")\n"},
      {{"audit", "sink", "delete", "s1"},
       1,
       "",
       "error: DELETE " + server.url() + "/api/v1/audit/sinks/s1" + refused +
           " of a DELETE request to another origin (" + away + ")\n"},
      {{"token", "create", "ci"},
       1,
       "",
       "error: POST " + server.url() + "/api/v1/tokens" + refused + " of a POST request to another origin (" + away +
           ")\n"},
      {{"secret", "set", "moved"}, 0, "moved: version 4 written\n", ""},
  };
  for (const Case& c : cases) {
    RunOptions options = home.options(server);
    options.stdin_text = "s3cret\n";
    ProgramRun run = home.run(server, c.args, options);
    EXPECT_EQ(run.result.status, c.status) << c.args[0];
    EXPECT_EQ(run.result.out, c.out) << c.args[0];
    EXPECT_EQ(run.result.err, c.err) << c.args[0];
  }
  EXPECT_EQ(other.requests(), std::vector<Json>{});
  // The write that stayed at its server arrived there again, as it was made.
  const Json resent = server.requests().back();
  EXPECT_EQ(resent["method"], "POST");
  EXPECT_EQ(resent["path"], "/api/v1/secrets/moved/versions/here");
  EXPECT_NE(resent["body"].get<std::string>().find("s3cret"), std::string::npos);
}

// A redirect that the transport does not follow (a location that does not
// parse, an eleventh redirect, https down to http) would come again: a read
// or a write fails at once, arriving once on each hop that was followed, and
// prints nothing on standard output. Login still says that the server did
// not accept the token, and asks once too.
TEST(TransportProgram, ARedirectThatIsNotFollowedIsNotTriedAgain) {
  ProgramHome home;
  TestServer server;
  TestServer plain(TestServer::Options{.tls = false});
  plain.route("GET", "/", {reply(200, Json{{"items", Json::array()}})}, true);
  plain.route("POST", "/", {reply(201, Json{{"version", 2}})}, true);
  struct Command {
    std::vector<std::string> args;
    std::string method;
    std::string path;
  };
  const std::vector<Command> commands = {
      {{"hosts"}, "GET", "/api/v1/hosts?limit=1000"},
      {{"secret", "set", "db"}, "POST", "/api/v1/secrets/db/versions"},
  };
  struct Redirect {
    std::string name;
    std::string location;  // empty: the request's own path
    std::string cause;
    std::size_t hops;
  };
  const std::vector<Redirect> redirects = {
      {"invalid location", "http://host:+5/x", "invalid redirect location http://host:+5/x", 1},
      {"too many redirects", "", "too many redirects", 11},
      {"https to http", plain.url() + "/x", "refused a redirect from https to http (" + plain.url() + "/x)", 1},
  };
  for (const Redirect& r : redirects) {
    for (const Command& c : commands) {
      server.clear_routes();
      server.route(c.method, c.path, {text_reply(307, "", {{"location", r.location.empty() ? c.path : r.location}})});
      RunOptions options = home.options(server);
      options.stdin_text = "s3cret\n";
      ProgramRun run = home.run(server, c.args, options);
      const std::string name = r.name + ": " + c.method;
      EXPECT_EQ(run.result.status, 1) << name;
      EXPECT_EQ(run.result.out, "") << name;
      EXPECT_EQ(run.result.err, "error: " + c.method + " " + server.url() + c.path + ": " + r.cause + "\n") << name;
      EXPECT_EQ(run.request_lines(), std::vector<std::string>(r.hops, c.method + " " + c.path)) << name;
    }
  }

  server.clear_routes();
  server.route("GET", "/api/v1/me", {text_reply(302, "", {{"location", plain.url() + "/x"}})});
  RunOptions login = home.options(server);
  login.stdin_text = "qmk_t\n";
  ProgramRun run = home.run(server, {"login", "--server", server.url()}, login);
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(run.result.out, "");
  EXPECT_EQ(run.result.err, "error: " + server.url() + " did not accept the token: GET " + server.url() +
                                "/api/v1/me: refused a redirect from https to http (" + plain.url() + "/x)\n");
  EXPECT_EQ(run.request_lines(), std::vector<std::string>{"GET /api/v1/me"});
  EXPECT_TRUE(plain.requests().empty());
}

// A server URL with a password: the configuration keeps it as typed and
// the requests use it, but no line the program prints shows it, in any of
// the ways a run that names the server can end.
TEST(TransportProgram, NoOutputShowsThePasswordOfTheServerUrl) {
  const std::string password = "s3cretPW";
  ProgramHome home;
  TestServer server;
  TestServer plain(TestServer::Options{.tls = false});
  server.route("GET", "/api/v1/me", {reply(200, Json{{"display_name", "Ada"}})});
  server.route("GET", "/api/v1/hosts?limit=1000", {Json{{"status", 200}, {"body", "{\"it"}, {"truncate", true}}});
  server.route("GET", "/api/v1/agents?limit=1000", {text_reply(302, "", {{"location", plain.url() + "/x"}})});
  server.route("POST", "/api/v1/secrets/db/versions",
               {text_reply(307, "", {{"location", "https://bob:" + password + "@localhost:1/x"}})});
  server.route("POST", "/api/v1/enrollment-tokens", {reply(201, Json{{"token", "qme_1"}, {"id", "et1"}})});
  const std::string port = std::to_string(server.port());
  const std::string with_password = "https://ada:" + password + "@127.0.0.1:" + port;
  const std::string shown = "https://ada:***@127.0.0.1:" + port;

  auto options = [&](std::string server_url) {
    RunOptions options = home.options(server);
    options.env["QUILLCTL_SERVER"] = std::move(server_url);
    return options;
  };
  RunOptions no_ca = options(with_password);
  no_ca.env.erase("QUILLCTL_CA_CERT");
  RunOptions bad_token = options(with_password);
  bad_token.env["QUILLCTL_TOKEN"] = "qmk_\x01";
  RunOptions login = home.options(server);
  login.stdin_text = "qmk_t\n";
  RunOptions login_no_ca = login;
  login_no_ca.env.erase("QUILLCTL_CA_CERT");
  RunOptions secret = options(with_password);
  secret.stdin_text = "value\n";

  struct Case {
    std::string name;
    std::vector<std::string> args;
    RunOptions options;
    std::string line;  // a line of the output, password hidden
  };
  const std::vector<Case> cases = {
      {"login",
       {"login", "--server", with_password + "/", "--name", "ada"},
       login,
       "logged in to " + shown + " as Ada; context ada\n"},
      {"context list", {"context", "list"}, login, "*        ada   " + shown + "\n"},
      {"context list as JSON", {"--output", "json", "context", "list"}, login, "\"server\": \"" + shown + "\""},
      {"login without the CA",
       {"login", "--server", with_password},
       login_no_ca,
       "error: cannot reach " + shown + " over TLS: GET " + shown + "/api/v1/me: "},
      {"nobody listens",
       {"hosts"},
       options("http://ada:" + password + "@127.0.0.1:1"),
       "error: GET http://ada:***@127.0.0.1:1/api/v1/hosts?limit=1000: "},
      {"no URL",
       {"hosts"},
       options("http://ada:" + password + "@exa mple"),
       "error: GET http://ada:***@exa mple/api/v1/hosts?limit=1000: URL using bad/illegal format or missing URL\n"},
      {"TLS", {"hosts"}, no_ca, "error: GET " + shown + "/api/v1/hosts?limit=1000: "},
      {"refused unsent",
       {"hosts"},
       bad_token,
       "error: GET " + shown + "/api/v1/hosts?limit=1000: failed to parse header value\n"},
      {"body cut short",
       {"hosts"},
       options(with_password),
       "error: GET " + shown + "/api/v1/hosts?limit=1000: transfer closed with 100 bytes remaining to read\n"},
      {"https to http",
       {"agents"},
       options(with_password),
       "error: GET " + shown + "/api/v1/agents?limit=1000: refused a redirect from https to http (" + plain.url() +
           "/x)\n"},
      {"body to another origin",
       {"secret", "set", "db"},
       secret,
       "error: POST " + shown +
           "/api/v1/secrets/db/versions: refused a redirect that takes the request body to another origin "
           "(https://bob:***@localhost:1/x)\n"},
      {"enrollment snippet",
       {"enrollment-token", "create", "edge", "--kind", "telegraf"},
       options(with_password),
       "--agent-url '" + shown + "' "},
      {"enrollment snippet as JSON",
       {"-o", "json", "enrollment-token", "create", "edge", "--kind", "telegraf"},
       options(with_password),
       "--agent-url '" + shown + "' "},
  };
  for (const Case& c : cases) {
    ProgramRun run = home.run(server, c.args, c.options);
    const std::string output = run.result.out + run.result.err;
    EXPECT_EQ(output.find(password), std::string::npos) << c.name << ":\n" << output;
    EXPECT_NE(output.find(c.line), std::string::npos) << c.name << ":\n" << output;
  }
  // The file keeps the URL as it was typed.
  EXPECT_EQ(load_config(home.path() / ".config" / "quillctl" / "config.toml").contexts["ada"].server, with_password);
  EXPECT_TRUE(plain.requests().empty());
}

}  // namespace
}  // namespace qm::cli
