/*
 * Runs `agent enroll` end to end against a fake transport and an in-memory file system rooted at
 * /work, checking the requests sent, what reaches standard output and what lands on disk. The
 * Enrollment fixture wires both into a test context and prefixes each argument list with "agent
 * enroll"; the transport is primed per method and path with reply_json or reply and keeps the
 * requests in order. The cases cover standard output and files, the three agents, where the
 * listener is, refusals that must precede any request, and --reuse with the token parsing behind
 * it.
 */
#include "commands/fleet/enroll_command.h"

#include "commands/fleet/agent_command.h"
#include "commands/fleet/enroll_files.h"
#include "commands/testing/command_runs.h"
#include "core/program.h"
#include "platform/machine.h"
#include "platform/testing/memory_file_system.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using platform::testing::MemoryFileSystem;
using testing::body_json;
using testing::FakeTransport;
using testing::json;
using testing::run_error;
using testing::run_words;
using testing::TestContext;

// A reply without an "env" field, so the Telegraf environment text is built from token and
// instance_id; pending_approval is the JSON true that adds "(pending approval)" to the summary.
const Json kTelegrafReply = json(R"({"instance_id":"in-7","token":"tok-1","pending_approval":true})");

struct Enrollment {
  explicit Enrollment(std::optional<std::string> server = "https://qm.example:8443/")
      : t(std::make_shared<FakeTransport>(std::move(server))) {
    files.add_directory("/work");
    t.ctx.working_dir = "/work";
    t.ctx.system.files = &files;
  }
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), {"agent", "enroll"});
    return run_words(kAgentCommand, args, t.ctx);
  }
  // Runs the same words as run but returns the text of the failure the run is expected to end
  // with.
  std::string error(std::vector<std::string> args) {
    args.insert(args.begin(), {"agent", "enroll"});
    return run_error(kAgentCommand, args, t.ctx);
  }
  // at() makes a test that expected more requests than were sent fail instead of reading past the
  // end.
  const api::Request& request(std::size_t i) const { return t.transport->requests().at(i); }
  MemoryFileSystem files;
  TestContext t;
};

TEST(AgentEnroll, TelegrafToStandardOutput) {
  // JSON mode changes nothing here: without --out the environment text itself is the output.
  for (bool json_mode : {false, true}) {
    Enrollment e;
    e.t.ctx.json = json_mode;
    e.t.transport->reply_json(HttpMethod::Post, "/agent/v1/telegraf/enroll", 201, kTelegrafReply);
    EXPECT_EQ(e.run({"telegraf", "--token", "qmn_abc", "--hostname", "web-01"}), 0);
    // The environment text, also in JSON mode.
    EXPECT_EQ(e.t.out->text, "TELEGRAF_CONTROLLER_TOKEN=tok-1\nQUILLMESH_INSTANCE_ID=in-7\n");
    ASSERT_EQ(e.t.transport->requests().size(), 1u);
    const api::Request& request = e.request(0);
    EXPECT_EQ(request.method, HttpMethod::Post);
    EXPECT_EQ(request.path, "/agent/v1/telegraf/enroll");
    // content-type comes first because the JSON body sets it before the two add_header calls; no
    // API token of the context appears.
    EXPECT_EQ(request.headers, (api::HeaderList{{"content-type", "application/json"},
                                                {"authorization", "Bearer qmn_abc"},
                                                {"accept", "application/json"}}));
    ASSERT_TRUE(request.agent_target);
    EXPECT_EQ(request.agent_target->agent_url, "https://qm.example:8444");
    EXPECT_EQ(request.agent_target->client_identity, std::nullopt);
    EXPECT_EQ(body_json(request), (Json{{"hostname", "web-01"},
                                        {"os", platform::build_os_name()},
                                        {"arch", platform::build_arch_name()},
                                        {"tls_cert", nullptr},
                                        {"tls_key", nullptr}}));
    // Only the working directory exists afterwards, so nothing was written.
    EXPECT_EQ(e.files.listing(), std::vector<std::string>{"d /work"});
  }
}

// Without --hostname the body carries the machine's real name; os and arch are pinned only on
// Linux x86-64, and the os must not read "windows".
TEST(AgentEnroll, TheRealPlatformAndHostName) {
  Enrollment e;
  e.t.transport->reply_json(HttpMethod::Post, "/agent/v1/telegraf/enroll", 200, kTelegrafReply);
  EXPECT_EQ(e.run({"telegraf", "--token", "t"}), 0);
  Json body = body_json(e.request(0));
  EXPECT_EQ(body["hostname"], platform::machine_host_name());
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(body["os"], "linux");
  EXPECT_EQ(body["arch"], "x86_64");
#endif
  EXPECT_NE(body["os"], "windows");
}

TEST(AgentEnroll, TelegrafIntoAFile) {
  Enrollment e;
  e.t.transport->reply_json(HttpMethod::Post, "/agent/v1/telegraf/enroll", 200, kTelegrafReply);
  EXPECT_EQ(e.run({"telegraf", "--token", "t", "--hostname", "web-01", "--out", "etc/qm/telegraf.env"}), 0);
  EXPECT_EQ(e.files.contents("/work/etc/qm/telegraf.env"),
            "TELEGRAF_CONTROLLER_TOKEN=tok-1\nQUILLMESH_INSTANCE_ID=in-7\n");
  // The credential is the owner's alone; its directories keep the default mode.
  EXPECT_EQ(e.files.listing(),
            (std::vector<std::string>{"d /work", "d /work/etc", "d /work/etc/qm", "f /work/etc/qm/telegraf.env 0600"}));
  EXPECT_EQ(e.files.stat("/work/etc", false).mode, 0755u);
  // The text-mode summary names the instance and, as pending_approval is true, adds "(pending
  // approval)".
  EXPECT_EQ(e.t.out->text, "enrolled web-01 as in-7 (pending approval); wrote /work/etc/qm/telegraf.env\n");

  // JSON mode prints the reply without its credentials.
  Enrollment j;
  // In JSON mode the reply is printed with token and env replaced by <redacted> and other fields
  // kept, null included, while the file gets the server's env text verbatim.
  j.t.ctx.json = true;
  j.t.transport->reply_json(HttpMethod::Post, "/agent/v1/telegraf/enroll", 200,
                            json(R"({"instance_id":"in-7","token":"tok-1","env":"A=1\n","extra":null})"));
  EXPECT_EQ(j.run({"telegraf", "--token", "t", "--hostname", "web-01", "--out", "/etc/telegraf.env"}), 0);
  EXPECT_EQ(j.t.out->text, core::to_pretty_json(json(R"({"instance_id":"in-7","token":"<redacted>",
      "env":"<redacted>","extra":null})")) +
                               "\n");
  EXPECT_EQ(j.files.contents("/etc/telegraf.env"), "A=1\n");
}

TEST(AgentEnroll, EnvironmentTexts) {
  // A string env is the whole text; otherwise the lines are built from token and instance_id, with
  // an absent or non-string value leaving that value empty.
  EXPECT_EQ(telegraf_env_text(json(R"({"env":"X=1","token":"t"})")), "X=1");
  EXPECT_EQ(telegraf_env_text(json("{}")), "TELEGRAF_CONTROLLER_TOKEN=\nQUILLMESH_INSTANCE_ID=\n");
  EXPECT_EQ(telegraf_env_text(json(R"({"env":5,"token":"t","instance_id":9})")),
            "TELEGRAF_CONTROLLER_TOKEN=t\nQUILLMESH_INSTANCE_ID=\n");
  EXPECT_EQ(helper_env_text(json(R"({"token":"h","instance_id":"i"})"), "https://a:8444"),
            "QUILLMESH_SERVER_URL=https://a:8444\nQUILLMESH_HELPER_TOKEN=h\nQUILLMESH_INSTANCE_ID=i\n");
  // A null token stays null under redaction, and a reply that is not an object passes through
  // unchanged.
  EXPECT_EQ(redacted_enrollment_reply(json(R"({"bootstrap":"b","token":null,"id":1})")),
            json(R"({"bootstrap":"<redacted>","token":null,"id":1})"));
  EXPECT_EQ(redacted_enrollment_reply(json(R"("text")")), json(R"("text")"));

  Enrollment e;
  // pending_approval must be the JSON true: the string "true" adds no suffix, and a missing
  // instance_id leaves nothing after "as".
  e.t.transport->reply_json(HttpMethod::Post, "/agent/v1/telegraf/enroll", 200, json(R"({"pending_approval":"true"})"));
  EXPECT_EQ(e.run({"telegraf", "--token", "t", "--hostname", "h", "--out", "env"}), 0);
  EXPECT_EQ(e.t.out->text, "enrolled h as ; wrote /work/env\n");
}

// The environment text is the server's: on standard output in text mode its
// controls show escaped; JSON mode and a file get it as sent.
TEST(AgentEnroll, EnvironmentTextFromTheServerOnATerminal) {
  const std::string env = "A=1\x1b]0;x\x07\n";
  struct Case {
    bool json;
    std::vector<std::string> out;
    std::string shown;
  };
  // The third case writes the raw bytes to the file while the terminal sees only the summary line.
  const std::vector<Case> cases = {
      {false, {}, "A=1\\x1b]0;x\\x07\n"},
      {true, {}, env},
      {false, {"--out", "env"}, "enrolled h as in-7; wrote /work/env\n"},
  };
  for (const Case& c : cases) {
    Enrollment e;
    e.t.ctx.json = c.json;
    e.t.transport->reply_json(HttpMethod::Post, "/agent/v1/telegraf/enroll", 200,
                              Json{{"instance_id", "in-7"}, {"env", env}});
    std::vector<std::string> args = {"telegraf", "--token", "t", "--hostname", "h"};
    args.insert(args.end(), c.out.begin(), c.out.end());
    EXPECT_EQ(e.run(args), 0);
    EXPECT_EQ(e.t.out->text, c.shown) << c.json;
    if (!c.out.empty()) {
      EXPECT_EQ(e.files.contents("/work/env"), env);
    }
  }
}

// A helper's environment text begins with the derived listener URL, its body sends the program
// version instead of TLS paths, and its client identity paths are made absolute under /work.
TEST(AgentEnroll, HelperAndVector) {
  Enrollment helper;
  helper.t.transport->reply_json(HttpMethod::Post, "/agent/v1/helper/enroll", 200,
                                 json(R"({"token":"h","instance_id":"i"})"));
  EXPECT_EQ(helper.run({"helper", "--token", "t", "--hostname", "h", "--cert", "c.pem", "--key", "k.pem"}), 0);
  EXPECT_EQ(helper.t.out->text,
            "QUILLMESH_SERVER_URL=https://qm.example:8444\nQUILLMESH_HELPER_TOKEN=h\nQUILLMESH_INSTANCE_ID=i\n");
  EXPECT_EQ(body_json(helper.request(0)), (Json{{"hostname", "h"},
                                                {"os", platform::build_os_name()},
                                                {"arch", platform::build_arch_name()},
                                                {"version", core::kProgramVersion}}));
  EXPECT_EQ(helper.request(0).agent_target->client_identity, (api::ClientIdentity{"/work/c.pem", "/work/k.pem"}));

  // Vector's ca_file is sent relative, as typed, since it names a file on the enrolled host rather
  // than here.
  Enrollment vector;
  vector.t.transport->reply_json(HttpMethod::Post, "/agent/v1/vector/enroll", 200,
                                 json(R"({"bootstrap":"[sinks.qm]\nauth = 1\n","instance_id":"v-1"})"));
  EXPECT_EQ(vector.run({"vector", "--token", "t", "--hostname", "h", "--out", "vector/bootstrap.toml", "--ca-file",
                        "certs/ca.pem"}),
            0);
  EXPECT_EQ(body_json(vector.request(0)), (Json{{"hostname", "h"},
                                                {"os", platform::build_os_name()},
                                                {"arch", platform::build_arch_name()},
                                                {"ca_file", "certs/ca.pem"}}));
  EXPECT_EQ(vector.files.contents("/work/vector/bootstrap.toml"), "[sinks.qm]\nauth = 1\n");
  EXPECT_EQ(vector.t.out->text, "enrolled h as v-1; wrote /work/vector/bootstrap.toml\n");

  // A bootstrap that is not a string, or none at all, is an error raised before anything is
  // written.
  for (std::string reply : {R"({"bootstrap":5})", R"({"instance_id":"v"})"}) {
    Enrollment no_bootstrap;
    no_bootstrap.t.transport->reply_json(HttpMethod::Post, "/agent/v1/vector/enroll", 200, json(reply));
    EXPECT_EQ(no_bootstrap.error({"vector", "--token", "t", "--hostname", "h", "--out", "b.toml"}),
              "the enrollment response has no bootstrap");
    EXPECT_EQ(no_bootstrap.files.listing(), std::vector<std::string>{"d /work"});
  }
}

// The body's paths are normalized (pki/../pki/c.pem becomes /work/pki/c.pem), while the identity
// the transport presents keeps the joined path as given.
TEST(AgentEnroll, TelegrafSendsItsIdentityFilesAsAbsolutePaths) {
  Enrollment e;
  e.t.transport->reply_json(HttpMethod::Post, "/agent/v1/telegraf/enroll", 200, kTelegrafReply);
  EXPECT_EQ(e.run({"telegraf", "--token", "t", "--hostname", "h", "--cert", "pki/../pki/c.pem", "--key", "/etc/k.pem"}),
            0);
  Json body = body_json(e.request(0));
  EXPECT_EQ(body["tls_cert"], "/work/pki/c.pem");
  EXPECT_EQ(body["tls_key"], "/etc/k.pem");
  EXPECT_EQ(e.request(0).agent_target->client_identity, (api::ClientIdentity{"/work/pki/../pki/c.pem", "/etc/k.pem"}));
}

TEST(AgentEnroll, WhereTheAgentListenerIs) {
  struct Case {
    std::optional<std::string> server;
    std::vector<std::string> extra;
    std::string agent_url;
  };
  // 8443 maps to 8444, no port or another port is kept with its trailing slash dropped, and
  // --agent-url is taken verbatim, trailing slash included, even with no server at all.
  const std::vector<Case> cases = {
      {"https://qm.example:8443", {}, "https://qm.example:8444"},
      {"https://qm.example", {}, "https://qm.example"},
      {"https://qm.example:9443/", {}, "https://qm.example:9443"},
      {"https://qm.example:8443", {"--agent-url", "https://agents.example:1/"}, "https://agents.example:1/"},
      {std::nullopt, {"--agent-url", "http://127.0.0.1:9"}, "http://127.0.0.1:9"},
  };
  for (const Case& c : cases) {
    Enrollment e(c.server);
    e.t.transport->reply_json(HttpMethod::Post, "/agent/v1/telegraf/enroll", 200, kTelegrafReply);
    std::vector<std::string> args = {"telegraf", "--token", "t", "--hostname", "h"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(e.run(args), 0);
    EXPECT_EQ(e.request(0).agent_target->agent_url, c.agent_url);
  }
  // With neither a server URL nor --agent-url the run fails before anything is sent.
  Enrollment nowhere(std::nullopt);
  EXPECT_EQ(nowhere.error({"telegraf", "--token", "t", "--hostname", "h"}), "no agent URL: give --agent-url or log in");
  EXPECT_TRUE(nowhere.t.transport->requests().empty());
}

TEST(AgentEnroll, RefusalsBeforeAnyRequest) {
  // Vector without --out is refused before any request, whatever --root says.
  Enrollment vector;
  EXPECT_EQ(vector.error({"vector", "--token", "t", "--root", "/srv"}),
            "Vector on Windows: pass --out FILE for its bootstrap, or use the Windows installer");
  EXPECT_TRUE(vector.t.transport->requests().empty());

  // A 422 surfaces as core::ApiError and no file is created.
  Enrollment failed;
  failed.t.transport->reply_json(HttpMethod::Post, "/agent/v1/telegraf/enroll", 422,
                                 json(R"({"title":"Token used up"})"));
  EXPECT_THROW(failed.run({"telegraf", "--token", "t", "--hostname", "h", "--out", "env"}), core::ApiError);
  EXPECT_EQ(failed.files.listing(), std::vector<std::string>{"d /work"});

  // A reply without the credentials' JSON, empty or a page answered in the
  // server's place, names the request.
  for (const auto& [body, why] :
       {std::pair<std::string, std::string>{"", "EOF while parsing a value at line 1 column 0"},
        {"<html>", "expected value at line 1 column 1"}}) {
    Enrollment not_json;
    not_json.t.transport->reply(HttpMethod::Post, "/agent/v1/telegraf/enroll", 200, body);
    EXPECT_EQ(not_json.error({"telegraf", "--token", "t", "--hostname", "h", "--out", "env"}),
              "POST /agent/v1/telegraf/enroll: the server's reply is not JSON: " + why);
    EXPECT_EQ(not_json.t.out->text, "");
    EXPECT_EQ(not_json.files.listing(), std::vector<std::string>{"d /work"});
  }
}

// An --out that names a directory, itself or through a link, could never
// take the file: the run stops before the enrollment, naming the path, so
// the host is not enrolled with its credential lost.
TEST(AgentEnroll, ADirectoryAtOutStopsTheRunBeforeAnyRequest) {
  struct Case {
    std::string agent;
    std::string out;
    bool reuse;
    std::string error;
  };
  // Covers a relative and an absolute directory, a link to one, all three agents and --reuse on
  // and off; each case must stop with the same error text.
  const std::vector<Case> cases = {
      {"telegraf", "etc", false, "/work/etc: Is a directory (os error 21)"},
      {"telegraf", "etc", true, "/work/etc: Is a directory (os error 21)"},
      {"telegraf", "/srv/agent", false, "/srv/agent: Is a directory (os error 21)"},
      {"telegraf", "to-etc", false, "/work/to-etc: Is a directory (os error 21)"},
      {"vector", "etc", false, "/work/etc: Is a directory (os error 21)"},
      {"vector", "etc", true, "/work/etc: Is a directory (os error 21)"},
      {"vector", "to-etc", false, "/work/to-etc: Is a directory (os error 21)"},
      {"helper", "etc", false, "/work/etc: Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    const std::string name = c.agent + " --out " + c.out + (c.reuse ? " --reuse" : "");
    Enrollment e;
    e.files.add_directory("/work/etc");
    e.files.add_directory("/srv/agent");
    e.files.add_symlink("/work/to-etc", "etc");
    e.t.transport->reply_json(HttpMethod::Post, "/agent/v1/" + c.agent + "/enroll", 200,
                              json(R"({"instance_id":"in-7","token":"tok-1","bootstrap":"[sinks.qm]\n"})"));
    const std::vector<std::string> before = e.files.listing();
    std::vector<std::string> args = {"agent", "enroll", c.agent, "--token", "t", "--hostname", "h", "--out", c.out};
    if (c.reuse) args.emplace_back("--reuse");
    // run_outcome collects the error, the usage flag, the requests and the output, so each case
    // can check that nothing at all happened.
    const testing::Outcome outcome = testing::run_outcome(kAgentCommand, args, e.t);
    EXPECT_EQ(outcome.error, c.error) << name;
    EXPECT_FALSE(outcome.usage) << name;
    EXPECT_EQ(outcome.requests, std::vector<std::string>()) << name;
    EXPECT_EQ(outcome.out, "") << name;
    EXPECT_EQ(e.files.listing(), before) << name;
  }
}

// A write that fails after a successful enrollment surfaces the operating system's text, prints
// nothing and leaves the earlier file as it was.
TEST(AgentEnroll, TheEarlierCredentialSurvivesAFailedWrite) {
  Enrollment e;
  e.files.add_file("/work/telegraf.env", "TELEGRAF_CONTROLLER_TOKEN=old\n", 0600);
  e.files.fail_writes = "No space left on device (os error 28)";
  e.t.transport->reply_json(HttpMethod::Post, "/agent/v1/telegraf/enroll", 200, kTelegrafReply);
  EXPECT_EQ(e.error({"telegraf", "--token", "t", "--hostname", "h", "--out", "telegraf.env"}),
            "No space left on device (os error 28)");
  EXPECT_EQ(e.files.contents("/work/telegraf.env"), "TELEGRAF_CONTROLLER_TOKEN=old\n");
  EXPECT_EQ(e.t.out->text, "");
}

TEST(AgentEnroll, ReuseKeepsAFileWhoseTokenIsStillAccepted) {
  const std::string kept = "h is still enrolled; kept /work/telegraf.env\n";
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::optional<int> check_status;  // the answer to the check, when one is sent
    bool enrolls;
  };
  // After a check only 401 enrolls again, while 403 and 500 keep the file. Without a usable token
  // (no token line, an indented one, bytes that are not UTF-8) no check is sent; the first
  // accepted case also shows the token trimmed of its spaces.
  const std::vector<Case> cases = {
      {"no file yet", std::nullopt, std::nullopt, true},
      {"accepted", "TELEGRAF_CONTROLLER_TOKEN= tok-old \n", 200, false},
      {"forbidden still counts as enrolled", "TELEGRAF_CONTROLLER_TOKEN=tok-old\n", 403, false},
      {"server trouble keeps the file", "TELEGRAF_CONTROLLER_TOKEN=tok-old\n", 500, false},
      {"refused", "TELEGRAF_CONTROLLER_TOKEN=tok-old\n", 401, true},
      {"no token line", "OTHER=1\n", std::nullopt, true},
      {"an indented token line", "  TELEGRAF_CONTROLLER_TOKEN=tok-old\n", std::nullopt, true},
      {"not UTF-8", "TELEGRAF_CONTROLLER_TOKEN=\xFF\n", std::nullopt, true},
  };
  for (const Case& c : cases) {
    Enrollment e;
    if (c.file) e.files.add_file("/work/telegraf.env", *c.file, 0600);
    if (c.check_status) {
      e.t.transport->reply_json(HttpMethod::Get, "/agent/v1/telegraf/config",
                                static_cast<std::uint16_t>(*c.check_status), json("{}"));
    }
    e.t.transport->reply_json(HttpMethod::Post, "/agent/v1/telegraf/enroll", 200, kTelegrafReply);
    EXPECT_EQ(e.run({"telegraf", "--token", "t", "--hostname", "h", "--out", "telegraf.env", "--reuse"}), 0) << c.name;
    std::vector<std::string> expected;
    if (c.check_status) expected.push_back("GET /agent/v1/telegraf/config");
    if (c.enrolls) expected.push_back("POST /agent/v1/telegraf/enroll");
    EXPECT_EQ(e.t.transport->request_lines(), expected) << c.name;
    if (c.check_status) {
      const api::Request& check = e.request(0);
      // The check carries only the file's trimmed token, with no accept or content-type header.
      EXPECT_EQ(check.headers, (api::HeaderList{{"authorization", "Bearer tok-old"}})) << c.name;
      ASSERT_TRUE(check.agent_target);
      EXPECT_EQ(check.agent_target->agent_url, "https://qm.example:8444");
    }
    if (c.enrolls) {
      EXPECT_EQ(e.files.contents("/work/telegraf.env"),
                "TELEGRAF_CONTROLLER_TOKEN=tok-1\nQUILLMESH_INSTANCE_ID=in-7\n");
    } else {
      EXPECT_EQ(e.t.out->text, kept) << c.name;
      EXPECT_EQ(e.files.contents("/work/telegraf.env"), c.file) << c.name;
    }
  }
}

// The bootstrap's token line is indented and ends in two quotes, and both are tolerated; even in
// JSON mode the kept message is the plain line.
TEST(AgentEnroll, ReuseOfAVectorBootstrapAndOfAHelper) {
  Enrollment vector;
  vector.files.add_file("/work/b.toml", "[sinks.qm.auth]\n  Authorization = \"Bearer tok-v\"\"\n");
  vector.t.transport->reply_json(HttpMethod::Get, "/agent/v1/vector/config", 200, json("{}"));
  vector.t.ctx.json = true;
  EXPECT_EQ(vector.run({"vector", "--token", "t", "--hostname", "h", "--out", "b.toml", "--reuse"}), 0);
  EXPECT_EQ(vector.request(0).headers, (api::HeaderList{{"authorization", "Bearer tok-v"}}));
  EXPECT_EQ(vector.t.out->text, "h is still enrolled; kept /work/b.toml\n");

  // The first run of a helper with --reuse enrolls; the next is refused.
  Enrollment helper;
  helper.t.transport->reply_json(HttpMethod::Post, "/agent/v1/helper/enroll", 200, json(R"({"token":"h"})"));
  EXPECT_EQ(helper.run({"helper", "--token", "t", "--hostname", "h", "--out", "helper.env", "--reuse"}), 0);
  EXPECT_EQ(helper.t.transport->requests().size(), 1u);
  // The second run finds helper.env from the first and is refused as a usage error before any
  // request.
  EXPECT_EQ(run_error<core::UsageError>(
                kAgentCommand,
                {"agent", "enroll", "helper", "--token", "t", "--hostname", "h", "--out", "helper.env", "--reuse"},
                helper.t.ctx),
            "--reuse supports telegraf and vector");
  EXPECT_EQ(helper.t.transport->requests().size(), 1u);
}

TEST(AgentEnroll, TokensOfEarlierFiles) {
  struct Case {
    EnrollAgent agent;
    std::string text;
    std::optional<std::string> token;
  };
  // The cases pin the rules: the first matching line wins, \r\n endings are handled, an empty
  // first token hides later ones, Telegraf needs its prefix at the start of the line, inner spaces
  // survive trimming, each agent ignores the other's format, and Vector needs the spaces around
  // the equals sign.
  const std::vector<Case> cases = {
      {EnrollAgent::Telegraf, "TELEGRAF_CONTROLLER_TOKEN=abc\n", "abc"},
      {EnrollAgent::Telegraf, "A=1\r\nTELEGRAF_CONTROLLER_TOKEN=abc\r\nTELEGRAF_CONTROLLER_TOKEN=def\n", "abc"},
      {EnrollAgent::Telegraf, "TELEGRAF_CONTROLLER_TOKEN=\nTELEGRAF_CONTROLLER_TOKEN=later\n", std::nullopt},
      {EnrollAgent::Telegraf, " TELEGRAF_CONTROLLER_TOKEN=abc", std::nullopt},
      {EnrollAgent::Telegraf, "TELEGRAF_CONTROLLER_TOKEN=\t a b \t", "a b"},
      {EnrollAgent::Telegraf, "Authorization = \"Bearer abc\"", std::nullopt},
      {EnrollAgent::Vector, "  Authorization = \"Bearer abc\"\n", "abc"},
      {EnrollAgent::Vector, "Authorization = \"Bearer abc\"\"\"  ", "abc"},
      {EnrollAgent::Vector, "Authorization = \"Bearer \"", std::nullopt},
      {EnrollAgent::Vector, "Authorization=\"Bearer abc\"", std::nullopt},
      {EnrollAgent::Vector, "TELEGRAF_CONTROLLER_TOKEN=abc", std::nullopt},
      {EnrollAgent::Vector, "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(enrolled_token(c.agent, c.text), c.token) << c.text;
}

}  // namespace
}  // namespace qm::commands
