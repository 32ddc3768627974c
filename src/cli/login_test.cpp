/*
 * Unit tests of login.cpp's prompt_line, run_login and run_context_command. Each test builds a
 * LoginRun, which gives the code in-memory standard input and output, a temporary directory as its
 * working directory and configuration home, a fake sleeper, and a FakeTransport that run_login
 * receives in place of the HTTP client. A test scripts the fake's reply or failure for GET
 * /api/v1/me, runs the command, then checks the output, the error chain, the requests sent and
 * what the configuration file holds, or that it was never created. One test passes no factory, so
 * run_login builds the real transport.
 */
#include "cli/login.h"

#include <gtest/gtest.h>

#include "commands/testing/hostile_replies.h"
#include "commands/testing/test_context.h"
#include "core/error.h"

namespace qm::cli {
namespace {

using api::HttpMethod;
using api::testing::FakeTransport;
using core::Json;
using platform::testing::StringReader;
using platform::testing::StringWriter;
using platform::testing::TempDir;

// Every field lives as long as the run, so the raw out and err pointers stay valid while io owns
// their writers.
struct LoginRun {
  // With terminal set, prompt_line writes its prompt to err and a newline after the answer;
  // otherwise err stays empty.
  explicit LoginRun(std::string stdin_text, bool terminal = false) {
    io.working_dir = dir.path();
    io.in = std::make_unique<StringReader>(std::move(stdin_text));
    auto out_writer = std::make_unique<StringWriter>();
    auto err_writer = std::make_unique<StringWriter>();
    // The pointers are taken before ownership moves into io, so tests can still read what was
    // written afterwards.
    out = out_writer.get();
    err = err_writer.get();
    io.out = std::move(out_writer);
    io.err = std::move(err_writer);
    io.stdin_is_terminal = terminal;
    // Waits between retries go to this fake instead of the clock, and it records them; the
    // unsent-token test checks that no wait was recorded.
    io.system.sleeper = &sleeper;
    // The configuration file lives in the temporary directory, so tests can check whether login
    // created it or left it unchanged.
    env.config_path = dir.path() / "config.toml";
  }
  // Runs login with a fake transport in place of the HTTP client.
  void login(commands::LoginArgs args) {
    // The factory records its three arguments in built and hands the server to the fake. It
    // returns the one shared transport, so the replies a test scripted are the ones login gets.
    run_login(args, io, env, [this](auto server, auto token, auto ca) {
      built = {server, token, ca};
      transport->set_server(server);
      return transport;
    });
  }
  // Returns the error chain, prefixed "usage: " for a UsageError, so a usage failure can be told
  // from a failed check; "(no error)" makes a login that wrongly succeeded show up in the
  // comparison.
  std::string failure(commands::LoginArgs args) {
    try {
      login(std::move(args));
    } catch (const core::Error& error) {
      // dynamic_cast on a pointer gives null for any other Error, which leaves the prefix empty.
      return std::string(dynamic_cast<const core::UsageError*>(&error) ? "usage: " : "") + error.chain();
    }
    return "(no error)";
  }
  TempDir dir;
  platform::testing::FakeSleeper sleeper;
  ProcessIo io;
  StartupEnv env;
  StringWriter* out;
  StringWriter* err;
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  // Server, token and CA path in the order the factory received them: std::get<1> is the token,
  // std::get<2> the CA path.
  std::tuple<std::optional<std::string>, std::optional<std::string>, std::optional<std::string>> built;
};

TEST(PromptLine, PipedInputGivesItsFirstLineTrimmed) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  qmk_abc \r\nsecond\n", "qmk_abc"}, {"qmk_x", "qmk_x"}, {"", ""}, {"\n", ""}};
  for (const auto& [input, answer] : cases) {
    LoginRun run(input);
    EXPECT_EQ(prompt_line(run.io, "Q: "), answer);
    EXPECT_EQ(run.err->text, "");
  }
  LoginRun terminal(" qmk_t \n", true);
  EXPECT_EQ(prompt_line(terminal.io, "Q: "), "qmk_t");
  // The newline after the prompt is written by prompt_line itself, because with echo off the typed
  // Enter never reaches the screen.
  EXPECT_EQ(terminal.err->text, "Q: \n");
  // Only the first line is read and checked; it may be 64 KiB long.
  for (bool on_terminal : {false, true}) {
    // What follows the first line holds a 0xFF byte and 200000 more bytes; the call passes only
    // because none of it is read or checked.
    LoginRun rest_unread("qmk_first\n\xFF" + std::string(200000, 'x'), on_terminal);
    EXPECT_EQ(prompt_line(rest_unread.io, "Q: "), "qmk_first");
    // 65536 is kMaxAnswerBytes and is still accepted; 65537 bytes fail whether or not a newline
    // follows.
    LoginRun longest(std::string(65536, 'q') + "\n", on_terminal);
    EXPECT_EQ(prompt_line(longest.io, "Q: "), std::string(65536, 'q'));
    for (std::string input : {std::string(65537, 'q') + "\n", std::string(65537, 'q')}) {
      LoginRun too_long(input, on_terminal);
      try {
        prompt_line(too_long.io, "Q: ");
        ADD_FAILURE() << on_terminal;
      } catch (const core::Error& error) {
        EXPECT_EQ(error.chain(), "the first line of standard input is longer than 65536 bytes");
      }
    }
  }
  // Input that is not UTF-8 is a read failure, typed or piped.
  for (bool on_terminal : {false, true}) {
    LoginRun binary("qmk_\xFF\n", on_terminal);
    try {
      prompt_line(binary.io, "Q: ");
      ADD_FAILURE() << on_terminal;
    } catch (const core::Error& error) {
      EXPECT_EQ(error.chain(), "stream did not contain valid UTF-8");
    }
  }
}

TEST(Login, SavesTheContextAndReportsWho) {
  struct Case {
    Json me;
    std::string scope;
  };
  // Traced through login_scope: a tenant slug wins even when platform is true, platform alone
  // gives " on the platform", and a display_name that is not a string shows as "?".
  const std::vector<Case> cases = {
      {Json{{"display_name", "Ada"}, {"tenant", {{"slug", "acme"}}}, {"platform", true}}, "Ada in tenant acme"},
      {Json{{"display_name", "Root"}, {"platform", true}}, "Root on the platform"},
      {Json{{"display_name", 5}}, "?"},
  };
  for (const Case& c : cases) {
    LoginRun run("qmk_token\n");
    run.transport->reply_json(HttpMethod::Get, "/api/v1/me", 200, c.me);
    // The three trailing slashes are trimmed and the host keeps its capitals in the saved server.
    // The expected context name, "qm.example.com", comes from default_context_name and is
    // lowercase, without the port.
    run.login({"https://QM.Example.com:8443///", std::nullopt, std::nullopt});
    EXPECT_EQ(run.out->text, "logged in to https://QM.Example.com:8443 as " + c.scope + "; context qm.example.com\n");
    Config config = load_config(run.env.config_path);
    EXPECT_EQ(config.current, "qm.example.com");
    // ca_cert stays empty because neither the flag nor the environment gave one.
    EXPECT_EQ(config.contexts["qm.example.com"], (Ctx{"https://QM.Example.com:8443", "qmk_token", std::nullopt}));
    EXPECT_EQ(std::get<1>(run.built), "qmk_token");
    // One request only: a 200 reply is not retried.
    EXPECT_EQ(run.transport->request_lines(), std::vector<std::string>{"GET /api/v1/me"});
  }
}

// The server names the caller and the tenant: a hostile server's names show
// escaped, on the one line of the report.
TEST(Login, ReportsTheServersNamesEscaped) {
  const Json me = Json{{"display_name", "Ada"}, {"tenant", {{"slug", "acme"}}}};
  for (commands::testing::Place place : {commands::testing::Place::Before, commands::testing::Place::After}) {
    LoginRun run("qmk_token\n");
    const commands::testing::Corruption how{.text = std::string(commands::testing::kHostileText), .place = place};
    run.transport->reply_json(HttpMethod::Get, "/api/v1/me", 200, commands::testing::corrupted(me, how));
    run.login({"https://qm", std::nullopt, std::nullopt});
    EXPECT_EQ(commands::testing::raw_control_at(run.out->text), std::nullopt) << run.out->text;
    EXPECT_EQ(commands::testing::line_count(run.out->text), 1u) << run.out->text;
    // Both names are there, escaped.
    const std::string& out = run.out->text;
    // The second search starts past the first match, so it passes only if both the display name
    // and the tenant slug were escaped.
    const std::size_t first = out.find("\\x1b]0;owned\\x07");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find("\\x1b]0;owned\\x07", first + 1), std::string::npos) << out;
  }
}

TEST(Login, CaCertificateFromTheFlagOrTheEnvironment) {
  LoginRun flag("qmk_t\n");
  flag.env.ca_cert = "/env/ca.pem";
  flag.transport->reply_json(HttpMethod::Get, "/api/v1/me", 200, Json::object());
  // The relative flag path is joined to io.working_dir (the temporary directory), and the flag
  // wins over env.ca_cert.
  flag.login({"http://qm", "prod", "certs/ca.pem"});
  std::string absolute = (flag.dir.path() / "certs/ca.pem").string();
  EXPECT_EQ(std::get<2>(flag.built), absolute);
  EXPECT_EQ(load_config(flag.env.config_path).contexts["prod"].ca_cert, absolute);

  LoginRun env("qmk_t\n");
  // A CA path from the environment is saved and passed as given, without being made absolute.
  env.env.ca_cert = "rel/ca.pem";
  env.transport->reply_json(HttpMethod::Get, "/api/v1/me", 200, Json::object());
  env.login({"http://qm", "prod", std::nullopt});
  EXPECT_EQ(load_config(env.env.config_path).contexts["prod"].ca_cert, "rel/ca.pem");

  LoginRun empty("qmk_t\n");
  // The empty flag path fails before any request is made.
  EXPECT_EQ(empty.failure({"http://qm", std::nullopt, ""}), "cannot make an empty path absolute");
}

TEST(Login, ReplacesAContextOfTheSameName) {
  LoginRun run("qmk_new\n");
  Config before;
  upsert_context(before, "prod", Ctx{"https://old", "qmk_old", std::nullopt});
  upsert_context(before, "dev", Ctx{"https://dev", "qmk_dev", std::nullopt});
  save_config(before, run.env.config_path);
  run.transport->reply_json(HttpMethod::Get, "/api/v1/me", 200, Json::object());
  // upsert_context replaces "prod" and leaves "dev" untouched, and login makes "prod" current.
  run.login({"https://new", "prod", std::nullopt});
  Config after = load_config(run.env.config_path);
  EXPECT_EQ(after.current, "prod");
  EXPECT_EQ(after.contexts["prod"].server, "https://new");
  EXPECT_EQ(after.contexts["dev"].token, "qmk_dev");
}

TEST(Login, Failures) {
  struct Case {
    std::string server;
    std::string input;
    std::function<void(FakeTransport&)> script;
    std::string message;
    bool prompted;
  };
  const auto none = [](FakeTransport&) {};
  const std::vector<Case> cases = {
      {"///", "qmk_t", none, "usage: --server must be an http(s) URL", false},
      {"HTTPS://qm", "qmk_t", none, "usage: --server must be an http(s) URL", false},
      {"ftp://qm", "qmk_t", none, "usage: --server must be an http(s) URL", false},
      {"https://qm", "", none, "usage: an API token starts with qmk_", true},
      {"https://qm", "QMK_t", none, "usage: an API token starts with qmk_", true},
      {"https://qm", "qmk_t",
       [](FakeTransport& t) {
         // Error bodies are turned into text by format_api_error: here "401 Unauthorized
         // (unauthenticated)", and "422 Bad" when there is no code.
         t.reply(HttpMethod::Get, "/api/v1/me", 401, R"({"title":"Unauthorized","code":"unauthenticated"})");
       },
       "https://qm did not accept the token: 401 Unauthorized (unauthenticated)", true},
      {"https://qm", "qmk_t",
       [](FakeTransport& t) { t.reply(HttpMethod::Get, "/api/v1/me", 422, R"({"title":"Bad"})"); },
       "https://qm did not accept the token: 422 Bad", true},
      {"https://qm", "qmk_t",
       [](FakeTransport& t) {
         t.fail(HttpMethod::Get, "/api/v1/me",
                "GET https://qm/api/v1/me: SSL certificate problem: unable to get local issuer certificate",
                api::TransportFailure::Tls);
       },
       "cannot reach https://qm over TLS: GET https://qm/api/v1/me: SSL certificate problem: unable to get local "
       "issuer certificate\nIf the server uses a private CA, pass it with --ca-cert FILE (or QUILLCTL_CA_CERT).",
       true},
  };
  for (const Case& c : cases) {
    LoginRun run(c.input);
    c.script(*run.transport);
    EXPECT_EQ(run.failure({c.server, std::nullopt, std::nullopt}), c.message);
    EXPECT_EQ(run.out->text, "");
    // update_config runs only after the check succeeds, so a failure never creates the file.
    EXPECT_FALSE(std::filesystem::exists(run.env.config_path)) << c.message;
    if (!c.prompted) {
      EXPECT_TRUE(run.transport->requests().empty());
    }
  }
}

// Only a JSON object from the server's own origin proves that the server
// took the token; anything else fails and leaves the file as it was.
TEST(Login, TheReplyMustProveTheToken) {
  struct Case {
    std::string name;
    api::Response reply;
    std::string message;
  };
  auto reply = [](std::uint16_t status, std::string body, std::string url = "") {
    api::Response response;
    response.status = status;
    response.body = std::move(body);
    response.url = std::move(url);
    return response;
  };
  // proven_identity throws core::Error, which login_failure reports as a token that was not
  // accepted, as the Http kind is.
  const std::string refused = "https://qm did not accept the token: ";
  const std::vector<Case> cases = {
      {"a captive portal's page", reply(200, "<html><body>Sign in to the guest network</body></html>"),
       refused + "the reply is not a JSON object"},
      {"binary bytes", reply(200, std::string("\x00\x01\xFE\xFF", 4)), refused + "the reply is not a JSON object"},
      {"a JSON array", reply(200, "[{}]"), refused + "the reply is not a JSON object"},
      {"a JSON string", reply(200, R"("welcome")"), refused + "the reply is not a JSON object"},
      {"no body", reply(204, ""), refused + "the reply is not a JSON object"},
      {"another host", reply(200, "{}", "https://portal.example/api/v1/me"),
       refused + "the reply came from another origin (https://portal.example:443)"},
      {"another port", reply(200, "{}", "https://qm:8443/api/v1/me"),
       refused + "the reply came from another origin (https://qm:8443)"},
      {"another scheme", reply(200, "{}", "http://qm/api/v1/me"),
       refused + "the reply came from another origin (http://qm:80)"},
      {"a host behind user information", reply(200, "{}", "https://qm@portal.example/api/v1/me"),
       refused + "the reply came from another origin (https://portal.example:443)"},
      {"a host after a backslash", reply(200, "{}", "https://portal.example\\@qm/api/v1/me"),
       refused + "the reply came from another origin (https://portal.example:443)"},
      {"an address in another form", reply(200, "{}", "https://0x7f.1/api/v1/me"),
       refused + "the reply came from another origin (https://127.0.0.1:443)"},
      {"no URL that parses", reply(200, "{}", "::"), refused + "the reply came from an unknown origin"},
  };
  for (const Case& c : cases) {
    LoginRun run("qmk_t\n");
    // A file is saved first, so the test can prove that the failure leaves it unchanged byte for
    // byte, not just absent.
    Config before;
    upsert_context(before, "prod", Ctx{"https://prod", "qmk_prod", std::nullopt});
    save_config(before, run.env.config_path);
    const std::string saved = platform::testing::read_file(run.env.config_path);
    run.transport->reply(HttpMethod::Get, "/api/v1/me", c.reply);
    EXPECT_EQ(run.failure({"https://qm", std::nullopt, std::nullopt}), c.message) << c.name;
    EXPECT_EQ(run.out->text, "") << c.name;
    EXPECT_EQ(platform::testing::read_file(run.env.config_path), saved) << c.name;
  }

  // Another path at the same origin (the same host and port in other
  // letters) is still the server.
  LoginRun moved("qmk_t\n");
  // Capital letters, the explicit default port and another path still give the same origin. The
  // report shows the server as typed.
  moved.transport->reply(HttpMethod::Get, "/api/v1/me",
                         reply(200, R"({"display_name":"Ada"})", "HTTPS://QM:443/v2/me"));
  moved.login({"https://qm", std::nullopt, std::nullopt});
  EXPECT_EQ(moved.out->text, "logged in to https://qm as Ada; context qm\n");

  // The same origin written otherwise, as the URL standard reads it.
  const std::vector<std::pair<std::string, std::string>> same_origin = {
      {"https://qm", "https://ops:pw@qm/api/v1/me"},
      {"https://qm", "https://%71m:0443/api/v1/me"},
      {"https://qm", "https:qm/api/v1/me"},
      {"https://[::1]:8443", "https://[0:0:0:0:0:0:0:1]:8443/api/v1/me"},
      {"https://127.0.0.1", "https://2130706433/api/v1/me"},
  };
  for (const auto& [server, url] : same_origin) {
    LoginRun same("qmk_t\n");
    same.transport->reply(HttpMethod::Get, "/api/v1/me", reply(200, R"({"display_name":"Ada"})", url));
    same.login({server, std::nullopt, std::nullopt});
    // rfind with position 0 works as a starts-with check.
    EXPECT_EQ(same.out->text.rfind("logged in to " + server + " as Ada; ", 0), 0u) << url;
  }
}

TEST(Login, TheMessageFollowsTheKindOfTheFailure) {
  struct Case {
    std::string name;
    api::TransportFailure kind;
    std::string cause;
    std::string message;
    std::size_t attempts;
  };
  const std::string hint = "\nIf the server uses a private CA, pass it with --ca-cert FILE (or QUILLCTL_CA_CERT).";
  // The message follows the kind, not words in the cause: "certificate" under Connect gets no
  // hint, and "UnknownIssuer" under Http is a refusal. The attempt counts show that Tls, Connect,
  // Timeout and Http are tried 3 times, and Unavailable, Refused, TooLarge and Redirect once.
  const std::vector<Case> cases = {
      {"TLS without the word", api::TransportFailure::Tls, "GET https://qm/api/v1/me: handshake failure",
       "cannot reach https://qm over TLS: GET https://qm/api/v1/me: handshake failure" + hint, 3},
      {"the word without TLS", api::TransportFailure::Connect, "GET https://qm/api/v1/me: certificate server down",
       "GET https://qm/api/v1/me: certificate server down", 3},
      {"connection refused", api::TransportFailure::Connect, "GET https://qm/api/v1/me: Couldn't connect to server",
       "GET https://qm/api/v1/me: Couldn't connect to server", 3},
      {"no answer in time", api::TransportFailure::Timeout, "GET https://qm/api/v1/me: Timeout was reached",
       "GET https://qm/api/v1/me: Timeout was reached", 3},
      {"no HTTP library", api::TransportFailure::Unavailable,
       "cannot load the HTTP library libcurl.so.4: libcurl.so.4: cannot open shared object file",
       "cannot load the HTTP library libcurl.so.4: libcurl.so.4: cannot open shared object file", 1},
      {"UnknownIssuer in a cut body", api::TransportFailure::Http, "UnknownIssuer",
       "https://qm did not accept the token: UnknownIssuer", 3},
      {"refused unsent", api::TransportFailure::Refused, "GET https://qm/api/v1/me: failed to parse header value",
       "GET https://qm/api/v1/me: failed to parse header value", 1},
      {"a reply too large", api::TransportFailure::TooLarge, "GET https://qm/api/v1/me: the reply body is larger",
       "https://qm did not accept the token: GET https://qm/api/v1/me: the reply body is larger", 1},
      {"a redirect not followed", api::TransportFailure::Redirect, "GET https://qm/api/v1/me: too many redirects",
       "https://qm did not accept the token: GET https://qm/api/v1/me: too many redirects", 1},
  };
  for (const Case& c : cases) {
    LoginRun run("qmk_t\n");
    run.transport->fail(HttpMethod::Get, "/api/v1/me", c.cause, c.kind);
    EXPECT_EQ(run.failure({"https://qm", std::nullopt, std::nullopt}), c.message) << c.name;
    // requests() counts every attempt, retries included.
    EXPECT_EQ(run.transport->requests().size(), c.attempts) << c.name;
    EXPECT_FALSE(std::filesystem::exists(run.env.config_path)) << c.name;
  }
}

// A token with a control character cannot go into a header: the real
// transport refuses the request unsent, and it is not tried again.
TEST(Login, ATokenThatCannotBeSentIsNotRetried) {
  // The token starts with qmk_, so it passes the prefix check and fails only when the request is
  // made.
  LoginRun run("qmk_a\001b\n");
  std::string message;
  try {
    // Without a factory, run_login uses build_http_transport. The expected message has no "did not
    // accept" prefix, so the failure is of a kind login_failure passes through unchanged.
    run_login({"http://127.0.0.1:9", std::nullopt, std::nullopt}, run.io, run.env);
  } catch (const core::Error& error) {
    message = error.chain();
  }
  EXPECT_EQ(message, "GET http://127.0.0.1:9/api/v1/me: failed to parse header value");
  EXPECT_TRUE(run.sleeper.waits.empty());
  EXPECT_FALSE(std::filesystem::exists(run.env.config_path));
}

TEST(ContextCommand, ListAndUse) {
  LoginRun run("");
  run_context_command(commands::ContextList{}, run.io, run.env, true);
  // With no configuration file, the list is empty: "[]" in JSON, only the header as a table.
  EXPECT_EQ(run.out->text, "[]\n");
  run.out->text.clear();
  run_context_command(commands::ContextList{}, run.io, run.env, false);
  EXPECT_EQ(run.out->text, "CURRENT  NAME  SERVER\n");

  Config config;
  upsert_context(config, "prod", Ctx{"https://prod.example", "qmk_p", "/ca.pem"});
  upsert_context(config, "dev", Ctx{"https://dev", "qmk_d", std::nullopt});
  save_config(config, run.env.config_path);
  run.out->text.clear();
  // The star on "dev" shows that the last upsert left "dev" current. Rows come out dev before
  // prod, although prod was added first.
  run_context_command(commands::ContextList{}, run.io, run.env, false);
  EXPECT_EQ(run.out->text,
            "CURRENT  NAME  SERVER\n"
            "*        dev   https://dev\n"
            "         prod  https://prod.example\n");

  run.out->text.clear();
  run_context_command(commands::ContextUse{"prod"}, run.io, run.env, false);
  EXPECT_EQ(run.out->text, "using context prod\n");
  EXPECT_EQ(load_config(run.env.config_path).current, "prod");

  run.out->text.clear();
  run_context_command(commands::ContextList{}, run.io, run.env, true);
  EXPECT_EQ(run.out->text,
            "[\n  {\n    \"current\": false,\n    \"name\": \"dev\",\n    \"server\": \"https://dev\"\n  },\n"
            "  {\n    \"current\": true,\n    \"name\": \"prod\",\n    \"server\": \"https://prod.example\"\n  }\n]\n");
  // Neither output form ever shows a token.
  EXPECT_EQ(run.out->text.find("qmk_"), std::string::npos);

  try {
    // Context names are matched case-sensitively, so "Prod" is not "prod".
    run_context_command(commands::ContextUse{"Prod"}, run.io, run.env, false);
    FAIL();
  } catch (const core::Error& error) {
    EXPECT_EQ(error.chain(), "no context Prod");
  }
}

TEST(ContextCommand, NoRowIsMarkedForAMissingCurrent) {
  Config config;
  config.current = "gone";
  config.contexts["a"] = Ctx{"https://a", "qmk_a", std::nullopt};
  // A current name that no context has marks no row, in either the table or the JSON form.
  EXPECT_EQ(context_list_table_rows(config), (std::vector<commands::TableRow>{{"", "a", "https://a"}}));
  EXPECT_EQ(context_list_json_rows(config)[0]["current"], false);
}

}  // namespace
}  // namespace qm::cli
