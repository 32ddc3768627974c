// Runs of the built program.
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "api/testing/program_runs.h"
#include "cli/config.h"
#include "platform/testing/fakes.h"

namespace qm::cli {
namespace {

using api::testing::ProgramHome;
using api::testing::ProgramRun;
using api::testing::reply;
using api::testing::run_quillctl;
using api::testing::RunOptions;
using api::testing::RunResult;
using api::testing::test_pki;
using api::testing::TestServer;
using api::testing::text_reply;
using core::Json;
using platform::testing::TempDir;

// Each test gets its own ProgramHome; its path serves as both HOME and the working directory, so
// configuration written by one test cannot be seen by another.
class EndToEnd : public ::testing::Test {
 protected:
  // A run in the home directory with HOME alone set (and `extra_env`):
  // login and context take server, CA and token from their arguments and
  // input, never from a QUILLCTL_ variable the test did not give.
  RunOptions options(std::string stdin_text = {}, std::map<std::string, std::string> extra_env = {}) const {
    RunOptions options;
    options.env = {{"HOME", home.path().string()}};
    // std::map::merge leaves a key already present in the destination in `extra_env`, so an extra
    // HOME never replaces the test's own.
    options.env.merge(extra_env);
    options.stdin_text = std::move(stdin_text);
    options.working_dir = home.path();
    return options;
  }
  // Starts the program and waits for it to finish; the result carries the exit status and the
  // stdout and stderr texts.
  RunResult run(const std::vector<std::string>& args, std::string stdin_text = {},
                std::map<std::string, std::string> extra_env = {}) const {
    return run_quillctl(args, options(std::move(stdin_text), std::move(extra_env)));
  }
  // The same run, with the requests that reached `server` while it lasted.
  ProgramRun run_against(const TestServer& server, const std::vector<std::string>& args, std::string stdin_text = {},
                         std::map<std::string, std::string> extra_env = {}) const {
    // The same options as `run`, but started through `home` so that the requests recorded by
    // `server` during this run come back with the result.
    return home.run(server, args, options(std::move(stdin_text), std::move(extra_env)));
  }
  // Where login writes contexts under this HOME; tests read it with load_config or check that it
  // was never created.
  std::filesystem::path config_path() const { return home.path() / ".config" / "quillctl" / "config.toml"; }
  ProgramHome home;
};

// The version flags exit 0, while usage errors exit 2, print nothing on stdout and write no
// configuration.
TEST_F(EndToEnd, VersionHelpAndParseErrors) {
  for (std::string flag : {"--version", "-V"}) {
    RunResult version = run({flag});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "quillctl 1.0.0-rc.4 (3be4a69d8abc)\n");
    EXPECT_EQ(version.err, "");
  }
  RunResult bare = run({});
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.out, "");
  // rfind(prefix, 0) can only match at position 0, so a result of 0 means the text starts with the
  // prefix.
  EXPECT_EQ(
      bare.err.rfind("Command-line client of the Quillmesh management API\n\nUsage: quillctl [OPTIONS] <COMMAND>\n", 0),
      0u);
  EXPECT_NE(bare.err.find("\n  login    "), std::string::npos) << bare.err;

  RunResult yaml = run({"-o", "yaml", "context", "list"});
  EXPECT_EQ(yaml.status, 2);
  EXPECT_EQ(yaml.out, "");
  EXPECT_EQ(yaml.err,
            "error: invalid value 'yaml' for '--output <OUTPUT>'\n  [possible values: table, json]\n\n"
            "For more information, try '--help'.\n");
  // A rejected argument stops the run before anything touches the configuration directory.
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".config"));
}

TEST_F(EndToEnd, LoginsSideBySideAllLand) {
  // Every login reads, changes and writes the one configuration file; runs
  // side by side must not lose each other's contexts.
  TestServer server;
  server.route("GET", "/api/v1/me", {reply(200, Json{{"display_name", "Ada"}})});
  // Three threads each run six logins under distinct names such as "c2-5", so eighteen contexts
  // must end up in the file.
  constexpr int kProcesses = 3;
  constexpr int kLoginsEach = 6;
  std::atomic<int> logged_in{0};
  // One failure list per thread, so no two threads append to the same vector and no lock is
  // needed.
  std::vector<std::string> failures[kProcesses];
  std::vector<std::thread> runners;
  for (int p = 0; p < kProcesses; ++p) {
    // `p` is captured by value because the loop variable changes while the threads are still
    // running.
    runners.emplace_back([&, p] {
      for (int i = 0; i < kLoginsEach; ++i) {
        RunResult login = run({"login", "--server", server.url(), "--ca-cert", test_pki().ca_cert.string(), "--name",
                               "c" + std::to_string(p) + "-" + std::to_string(i)},
                              "qmk_t\n");
        if (login.status == 0) {
          ++logged_in;
        } else {
          failures[p].push_back(login.err);
        }
      }
    });
  }
  for (std::thread& runner : runners) runner.join();
  // Comparing against an empty vector makes a failure print the error texts that were collected.
  for (const auto& list : failures) EXPECT_EQ(list, std::vector<std::string>{});
  EXPECT_EQ(logged_in, kProcesses * kLoginsEach);
  EXPECT_EQ(load_config(config_path()).contexts.size(), std::size_t(kProcesses * kLoginsEach));
  // Each login asks the server exactly once, which gives eighteen requests in total.
  EXPECT_EQ(server.requests().size(), std::size_t(kProcesses * kLoginsEach));
}

TEST_F(EndToEnd, HelpNamesTheProgramQuillctlWhateverTheFileIsCalled) {
  std::filesystem::path renamed = home.path() / "qm-renamed";
  // The program is started through a symlink with a different name, so argv[0] no longer reads
  // quillctl.
  std::filesystem::create_symlink(api::testing::quillctl_path(), renamed);
  // run_process is used instead of run_quillctl so the symlink path can be launched directly.
  RunResult help = api::testing::run_process({renamed.string(), "context", "--help"}, options());
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out.rfind("List or switch contexts\n\nUsage: quillctl context [OPTIONS] <COMMAND>\n", 0), 0u)
      << help.out;
  RunResult failed = api::testing::run_process({renamed.string(), "context", "use"}, options());
  EXPECT_EQ(failed.status, 2);
  EXPECT_NE(failed.err.find("\nUsage: quillctl context use [OPTIONS] <NAME>\n"), std::string::npos) << failed.err;
  // The renamed path must not leak into the usage text.
  EXPECT_EQ(failed.err.find("qm-renamed"), std::string::npos) << failed.err;
}

TEST_F(EndToEnd, LoginWithAPipedTokenSavesThePrivateContext) {
  TestServer server;
  server.route("GET", "/api/v1/me", {reply(200, Json{{"display_name", "Ada"}, {"tenant", {{"slug", "acme"}}}})});
  ProgramRun login =
      run_against(server, {"login", "--server", server.url() + "/", "--ca-cert", test_pki().ca_cert.string()},
                  "  qmk_secret  \r\nignored\n");
  EXPECT_EQ(login.result.err, "");
  EXPECT_EQ(login.result.status, 0);
  EXPECT_EQ(login.result.out, "logged in to " + server.url() + " as Ada in tenant acme; context 127.0.0.1\n");
  ASSERT_EQ(login.request_lines(), std::vector<std::string>{"GET /api/v1/me"});
  EXPECT_EQ(TestServer::header(login.requests[0], "authorization"), "Bearer qmk_secret");
  EXPECT_EQ(TestServer::header(login.requests[0], "user-agent"), "quillctl/1.0.0-rc.4");

  Config config = load_config(config_path());
  EXPECT_EQ(config.current, "127.0.0.1");
  EXPECT_EQ(config.contexts["127.0.0.1"], (Ctx{server.url(), "qmk_secret", test_pki().ca_cert.string()}));
  struct stat st {};
  ASSERT_EQ(::stat(config_path().c_str(), &st), 0);
  // The file holds the token, so it may be readable by its owner alone, and its directory has mode
  // 0700.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(config_path().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(EndToEnd, LoginWithoutTheCaGivesTheHint) {
  TestServer server;
  server.route("GET", "/api/v1/me", {reply(200, Json::object())});
  // With no --ca-cert, the server's certificate fails verification, the run exits 1 and the server
  // records no request.
  ProgramRun without = run_against(server, {"login", "--server", server.url()}, "qmk_secret\n");
  const RunResult& login = without.result;
  EXPECT_EQ(login.status, 1);
  EXPECT_EQ(
      login.err.rfind("error: cannot reach " + server.url() + " over TLS: GET " + server.url() + "/api/v1/me: ", 0), 0u)
      << login.err;
  std::string hint = "\nIf the server uses a private CA, pass it with --ca-cert FILE (or QUILLCTL_CA_CERT).\n";
  // The hint about --ca-cert and QUILLCTL_CA_CERT always comes last in the error text.
  EXPECT_EQ(login.err.substr(login.err.size() - hint.size()), hint);
  EXPECT_TRUE(without.requests.empty());
  EXPECT_FALSE(std::filesystem::exists(config_path()));

  // QUILLCTL_CA_CERT has the same effect as the flag, and its path is the one that gets saved in
  // the context.
  ProgramRun with_env = run_against(server, {"login", "--server", server.url(), "--name", "lab"}, "qmk_secret\n",
                                    {{"QUILLCTL_CA_CERT", test_pki().ca_cert.string()}});
  EXPECT_EQ(with_env.result.status, 0) << with_env.result.err;
  EXPECT_EQ(with_env.request_lines(), std::vector<std::string>{"GET /api/v1/me"});
  EXPECT_EQ(load_config(config_path()).contexts["lab"].ca_cert, test_pki().ca_cert.string());
}

// Reads what the terminal shows until `wanted` appears or the program ends.
std::string read_terminal(int master, const std::string& wanted) {
  // An empty `wanted` never matches, so the loop runs until read returns 0 or an error, as happens
  // once the program has ended.
  std::string shown;
  while (wanted.empty() || shown.find(wanted) == std::string::npos) {
    pollfd fd{master, POLLIN, 0};
    // Waits at most 60000 ms for output before giving up.
    if (::poll(&fd, 1, 60000) <= 0) break;  // a guard against hanging, not a timing check
    char buffer[1024];
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, std::size_t(n));
  }
  return shown;
}

TEST_F(EndToEnd, TheTokenTypedOnATerminalIsNotShown) {
  TestServer server;
  server.route("GET", "/api/v1/me", {reply(200, Json{{"display_name", "Ada"}})});
  std::vector<std::string> args = {api::testing::quillctl_path(), "login", "--server", server.url(), "--ca-cert",
                                   test_pki().ca_cert.string()};
  // Only HOME and PATH are passed, so no QUILLCTL_ variable reaches the child.
  std::vector<std::string> env = {"HOME=" + home.path().string(), "PATH=/usr/bin:/bin"};
  std::vector<char*> argv, envp;
  // argv and envp point into the strings held by `args` and `env`, which must stay alive until
  // execve.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (std::string& var : env) envp.push_back(var.data());
  envp.push_back(nullptr);
  int master = -1;
  // forkpty gives the child a new terminal as its standard input, output and error, so login sees
  // a terminal rather than a pipe.
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  // In the child, _exit(127) ends it if execve fails, without running the exit handlers it
  // inherited from the test process.
  if (pid == 0) {
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  std::string prompt = read_terminal(master, ": ");
  // The prompt shows only the token's prefix followed by an ellipsis.
  EXPECT_EQ(prompt, "API token (qmk_\u2026): ");
  std::string line = "qmk_secret\n";
  // The token is written to the master side, as if typed at the keyboard.
  ASSERT_EQ(::write(master, line.data(), line.size()), ssize_t(line.size()));
  std::string rest = read_terminal(master, "");
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << rest;
  // With echo on, the typed token would appear in what the terminal shows; it must not.
  EXPECT_EQ(rest.find("qmk_secret"), std::string::npos) << rest;
  EXPECT_NE(rest.find("logged in to " + server.url() + " as Ada; context 127.0.0.1"), std::string::npos) << rest;
  // The token typed at the terminal is the one that gets saved.
  EXPECT_EQ(load_config(config_path()).contexts["127.0.0.1"].token, "qmk_secret");
}

TEST_F(EndToEnd, LoginUsageFailures) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string err;
  };
  // Every case is a usage error with exit status 2: a missing --server, a scheme given in
  // capitals, empty input, and a token without the qmk_ prefix.
  const std::vector<Case> cases = {
      {{"login"},
       "qmk_x\n",
       "error: the following required arguments were not provided:\n  --server <SERVER>\n\n"
       "Usage: quillctl login [OPTIONS] --server <SERVER>\n\nFor more information, try '--help'.\n"},
      {{"login", "--server", "HTTPS://qm.example"}, "qmk_x\n", "error: --server must be an http(s) URL\n"},
      {{"login", "--server", "https://qm.example"}, "", "error: an API token starts with qmk_\n"},
      {{"login", "--server", "https://qm.example"}, "token\n", "error: an API token starts with qmk_\n"},
  };
  for (const Case& c : cases) {
    RunResult result = run(c.args, c.input);
    EXPECT_EQ(result.status, 2) << c.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
  // None of these runs may create the configuration file.
  EXPECT_FALSE(std::filesystem::exists(config_path()));
}

// A login succeeds only on a JSON object from the server's own origin:
// a captive portal, bytes, a redirect elsewhere (where the token is not
// sent) or an endless body leave the saved contexts as they were.
TEST_F(EndToEnd, LoginFailsUnlessTheServerProvesTheToken) {
  TestServer server;
  TestServer elsewhere;
  elsewhere.route("GET", "/api/v1/me", {reply(200, Json{{"display_name", "Mallory"}})});
  // Reply specifications are Json objects handed to TestServer; these two carry no extra headers.
  const Json no_headers = Json::array();
  server.route(
      "GET", "/portal/api/v1/me",
      {text_reply(200, "<html><body>Sign in to the guest network</body></html>", {{"content-type", "text/html"}})});
  server.route("GET", "/bytes/api/v1/me", {Json{{"status", 200}, {"binary", 1000000}, {"headers", no_headers}}});
  // The /away route redirects to the other server's path, which is a different origin.
  server.route("GET", "/away/api/v1/me", {text_reply(302, "", {{"location", elsewhere.url() + "/api/v1/me"}})});
  server.route("GET", "/endless/api/v1/me",
               {Json{{"status", 200}, {"binary", 4096}, {"endless", true}, {"headers", no_headers}}});

  // A saved "prod" context, together with the file's exact bytes, is the baseline that each failed
  // login must leave untouched.
  Config before;
  upsert_context(before, "prod", Ctx{"https://prod.example", "qmk_prod", std::nullopt});
  save_config(before, config_path());
  const std::string saved = platform::testing::read_file(config_path());
  struct Case {
    std::string prefix;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"/portal", "the reply is not a JSON object"},
      {"/bytes", "the reply is not a JSON object"},
      {"/away", "the reply came from another origin (" + elsewhere.url() + ")"},
      {"/endless", "GET " + server.url() + "/endless/api/v1/me: the reply body is larger than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    ProgramRun login =
        run_against(server, {"login", "--server", server.url() + c.prefix, "--ca-cert", test_pki().ca_cert.string()},
                    "qmk_secret\n");
    EXPECT_EQ(login.result.status, 1) << c.prefix;
    EXPECT_EQ(login.result.out, "") << c.prefix;
    EXPECT_EQ(login.result.err, "error: " + server.url() + c.prefix + " did not accept the token: " + c.why + "\n");
    // The check is asked once: none of these is worth a second try.
    EXPECT_EQ(login.request_lines(), std::vector<std::string>{"GET " + c.prefix + "/api/v1/me"});
    // A byte-for-byte comparison, so even rewriting the same contents would count as a failure.
    EXPECT_EQ(platform::testing::read_file(config_path()), saved) << c.prefix;
  }
  // Only the /away case reaches the other server, and it arrives there without an authorization
  // header.
  ASSERT_EQ(elsewhere.requests().size(), 1u);
  EXPECT_EQ(TestServer::header(elsewhere.requests()[0], "authorization"), "");
}

// Login reads standard input up to the first line feed: a pipe left open
// after the token does not hold it, endless input does not fill memory.
TEST_F(EndToEnd, LoginReadsOnlyTheFirstLineOfItsInput) {
  TestServer server;
  server.route("GET", "/api/v1/me", {reply(200, Json{{"display_name", "Ada"}})});
  // The pipe stays open after the token's line, so reading up to end of input would block.
  RunOptions open_pipe = options("qmk_secret\n");
  open_pipe.keep_stdin_open = true;
  ProgramRun login =
      home.run(server, {"login", "--server", server.url(), "--ca-cert", test_pki().ca_cert.string()}, open_pipe);
  EXPECT_EQ(login.result.status, 0) << login.result.err;
  // The run ended without the guard having to close its input.
  EXPECT_FALSE(login.result.stdin_closed_by_guard);
  EXPECT_EQ(login.result.out, "logged in to " + server.url() + " as Ada; context 127.0.0.1\n");
  EXPECT_EQ(login.requests.size(), 1u);

  RunOptions zeros = options();
  // /dev/zero never supplies a line feed.
  zeros.stdin_file = "/dev/zero";
  ProgramRun endless = home.run(server, {"login", "--server", server.url(), "--name", "zeros"}, zeros);
  EXPECT_EQ(endless.result.status, 1);
  EXPECT_EQ(endless.result.out, "");
  // Input is read up to 65536 bytes looking for the first line feed, then the run stops.
  EXPECT_EQ(endless.result.err, "error: the first line of standard input is longer than 65536 bytes\n");
  // Login gives up before contacting the server and saves no context.
  EXPECT_TRUE(endless.requests.empty());
  EXPECT_EQ(load_config(config_path()).contexts.count("zeros"), 0u);
}

// The configuration and certificate files are read only when they are
// regular files: a device that never ends, or a FIFO that no one writes,
// stops the run at once with a clear error.
TEST_F(EndToEnd, ConfigurationAndCertificateFilesThatAreNoFilesAreRefused) {
  TempDir dir;
  // A FIFO with no writer would block a plain open for reading.
  const std::filesystem::path fifo = dir.path() / "config.toml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Each of the two paths is tried with two commands, four runs in all, with the configuration
  // path taken from QUILLCTL_CONFIG.
  for (const std::string& config : {std::string("/dev/zero"), fifo.string()}) {
    for (std::vector<std::string> args : {std::vector<std::string>{"context", "list"}, {"commands"}}) {
      RunOptions guarded = options("", {{"QUILLCTL_CONFIG", config}});
      // deadline_seconds bounds the run in case reading the file blocks.
      guarded.deadline_seconds = 20;
      RunResult result = run_quillctl(args, std::move(guarded));
      EXPECT_EQ(result.status, 1) << args[0];
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "error: reading " + config + ": not a regular file\n");
    }
  }
  // The CA file is refused before any connection is made, whether its path comes from the
  // environment or from the flag.
  const std::string ca_error = "error: reading the CA certificate /dev/zero: not a regular file\n";
  RunResult from_env =
      run({"login", "--server", "https://127.0.0.1:9"}, "qmk_t\n", {{"QUILLCTL_CA_CERT", "/dev/zero"}});
  EXPECT_EQ(from_env.status, 1);
  EXPECT_EQ(from_env.err, ca_error);
  RunResult from_flag = run({"login", "--server", "https://127.0.0.1:9", "--ca-cert", "/dev/zero"}, "qmk_t\n");
  EXPECT_EQ(from_flag.status, 1);
  EXPECT_EQ(from_flag.err, ca_error);
  EXPECT_FALSE(std::filesystem::exists(config_path()));
}

// Standard output piped into a reader that has already gone, as
// `quillctl status | head -1` leaves it: the run ends with the status of a
// failed write and says nothing. Any other failed write is still reported.
TEST_F(EndToEnd, AReaderOfStandardOutputThatHasGoneEndsTheRunQuietly) {
  TestServer server;
  server.route("GET", "/api/v1/hosts?limit=1000", {reply(200, Json{{"items", Json::array({Json{{"name", "h1"}}})}})});
  // Server, token and CA come from the environment, so no login is needed first.
  const std::map<std::string, std::string> env = {{"QUILLCTL_SERVER", server.url()},
                                                  {"QUILLCTL_TOKEN", "qmk_t"},
                                                  {"QUILLCTL_CA_CERT", test_pki().ca_cert.string()}};
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const std::vector<Case> cases = {
      {{"hosts"}, 1},     {{"commands"}, 1}, {{"context", "list"}, 1}, {{"--output", "json", "context", "list"}, 1},
      {{"--version"}, 0},  // help and version output never fail a run
  };
  for (const Case& c : cases) {
    RunOptions gone = options("", env);
    // The reader is gone: the run's status is as expected and nothing appears on stderr.
    gone.stdout_reader_gone = true;
    RunResult result = run_quillctl(c.args, gone);
    EXPECT_EQ(result.status, c.status) << c.args[0];
    EXPECT_EQ(result.err, "") << c.args[0];

    RunOptions full = options("", env);
    // Every write to /dev/full fails with ENOSPC, which is reported, unlike the closed pipe above.
    full.stdout_file = "/dev/full";
    result = run_quillctl(c.args, full);
    EXPECT_EQ(result.status, c.status) << c.args[0];
    EXPECT_EQ(result.err, c.status ? "error: No space left on device (os error 28)\n" : "") << c.args[0];
  }
}

TEST_F(EndToEnd, ContextListAndUse) {
  // With no configuration, JSON output is an empty array and the table shows only its header.
  RunResult empty = run({"context", "list", "-o", "json"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "[]\n");
  EXPECT_EQ(run({"context", "list"}).out, "CURRENT  NAME  SERVER\n");

  Config config;
  // Upserting dev last makes it the current context, and the table lists rows sorted by name.
  upsert_context(config, "prod", Ctx{"https://prod.example", "qmk_p", std::nullopt});
  upsert_context(config, "dev", Ctx{"https://dev.example", "qmk_d", std::nullopt});
  save_config(config, config_path());

  RunResult table = run({"context", "list"});
  EXPECT_EQ(table.out,
            "CURRENT  NAME  SERVER\n"
            "*        dev   https://dev.example\n"
            "         prod  https://prod.example\n");
  RunResult use = run({"context", "use", "prod"});
  EXPECT_EQ(use.status, 0);
  EXPECT_EQ(use.out, "using context prod\n");
  RunResult json = run({"--output", "json", "context", "list"});
  // JSON output is pretty-printed with two-space indents, with the keys in the order current,
  // name, server.
  EXPECT_EQ(json.out,
            "[\n  {\n    \"current\": false,\n    \"name\": \"dev\",\n    \"server\": \"https://dev.example\"\n  },\n"
            "  {\n    \"current\": true,\n    \"name\": \"prod\",\n    \"server\": \"https://prod.example\"\n  }\n]\n");
  RunResult unknown = run({"context", "use", "staging"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "error: no context staging\n");
  RunResult missing = run({"context", "use"});
  EXPECT_EQ(missing.status, 2);
  // The two failed `use` runs left the current context as it was.
  EXPECT_EQ(load_config(config_path()).current, "prod");
}

}  // namespace
}  // namespace qm::cli
