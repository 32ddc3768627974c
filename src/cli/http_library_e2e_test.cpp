// When the built program loads libcurl and OpenSSL, seen through the dynamic
// loader's own reports: not at its start (the executable needs neither), and
// only once a command makes a request or reads a certificate; then the one
// OpenSSL serves both libcurl and the program.
#include <gtest/gtest.h>

#include "api/testing/program_runs.h"
#include "platform/testing/fakes.h"

namespace qm::cli {
namespace {

namespace fs = std::filesystem;
using api::testing::ProgramHome;
using api::testing::ProgramRun;
using api::testing::reply;
using api::testing::run_quillctl;
using api::testing::RunOptions;
using api::testing::RunResult;
using api::testing::test_pki;
using api::testing::TestServer;

TEST(HttpLibraryProgram, TheProgramNeedsNeitherLibcurlNorOpenSslToStart) {
  // The loader lists every library the program needs, its own needs
  // included, and ends without running it.
  RunOptions options;
  options.env = {{"LD_TRACE_LOADED_OBJECTS", "1"}};
  RunResult trace = run_quillctl({"--version"}, options);
  EXPECT_EQ(trace.status, 0) << trace.err;
  EXPECT_NE(trace.out.find("libc.so.6"), std::string::npos) << trace.out;
  EXPECT_EQ(trace.out.find("quillctl 1."), std::string::npos) << trace.out;
  for (const char* library : {"libcurl", "libssl", "libcrypto"}) {
    EXPECT_EQ(trace.out.find(library), std::string::npos) << library << "\n" << trace.out;
  }
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(HttpLibraryProgram, OnlyARequestLoadsLibcurlAndOpenSsl) {
  ProgramHome home;
  TestServer server;
  server.route("GET", "/api/v1/me", {reply(200, core::Json{{"display_name", "Ada"}})});
  const std::string mib = (fs::path(QM_TESTDATA_DIR) / "mib" / "MINI-MIB").string();
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string stdin_text;
    int status;
    std::string error;  // a line of standard error, when the run fails
    bool loads;
  };
  const std::vector<Case> cases = {
      {"version", {"--version"}, "", 0, "", false},
      {"commands", {"commands"}, "", 0, "", false},
      {"mib", {"mib", mib}, "", 0, "", false},
      // Commands that call the server, ended before any request is made.
      {"status outside a working copy", {"status"}, "", 1, "error: not in a working copy", false},
      {"agents without a server", {"agents"}, "", 1, "error: no server", false},
      {"login",
       {"login", "--server", server.url(), "--ca-cert", test_pki().ca_cert.string()},
       "qmk_secret\n",
       0,
       "",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    // The loader reports every library it opens, and who asked, on
    // standard error. No server, token or CA comes from the environment.
    options.env = {{"HOME", home.path().string()}, {"LD_DEBUG", "files"}};
    options.stdin_text = c.stdin_text;
    options.working_dir = home.path();
    ProgramRun program = home.run(server, c.args, options);
    const RunResult& run = program.result;
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(program.requests.size(), c.loads ? 1u : 0u);
    if (!c.error.empty()) {
      EXPECT_NE(run.err.find("\n" + c.error), std::string::npos) << run.err;
    }
    if (c.loads) {
      EXPECT_NE(run.err.find("file=libcurl.so.4 [0];  dynamically loaded by"), std::string::npos) << run.err;
      // The CA certificate is read before the request: the program loads
      // OpenSSL first, and libcurl finds it loaded (each is mapped once).
      EXPECT_NE(run.err.find("file=libcrypto.so.3 [0];  dynamically loaded by"), std::string::npos) << run.err;
      EXPECT_EQ(count_of(run.err, "file=libcrypto.so.3 [0];  generating link map"), 1u) << run.err;
      EXPECT_EQ(count_of(run.err, "file=libssl.so.3 [0];  generating link map"), 1u) << run.err;
    } else {
      for (const char* library : {"libcurl", "libssl", "libcrypto"}) {
        EXPECT_EQ(run.err.find(library), std::string::npos) << library << "\n" << run.err;
      }
    }
  }
}

// A libcurl that cannot be loaded (here a file of its name that is no
// library, found first through LD_LIBRARY_PATH): a command that calls the
// server says so and sends nothing, and login does not blame the server for
// a token it never saw.
TEST(HttpLibraryProgram, WithoutTheLibraryTheFailureSaysSo) {
  ProgramHome home;
  TestServer server;
  platform::testing::TempDir libraries;
  libraries.write("libcurl.so.4", "not a library\n");
  const std::string failure =
      "error: cannot load the HTTP library libcurl.so.4: " + (libraries.path() / "libcurl.so.4").string() + ": ";
  struct Case {
    std::vector<std::string> args;
    std::string stdin_text;
  };
  const std::vector<Case> cases = {
      {{"login", "--server", server.url(), "--ca-cert", test_pki().ca_cert.string()}, "qmk_secret\n"},
      {{"hosts"}, ""},
  };
  for (const Case& c : cases) {
    RunOptions options = home.options(server);
    options.env["LD_LIBRARY_PATH"] = libraries.path().string();
    options.stdin_text = c.stdin_text;
    ProgramRun program = home.run(server, c.args, options);
    EXPECT_EQ(program.result.status, 1) << c.args[0];
    EXPECT_EQ(program.result.out, "") << c.args[0];
    EXPECT_TRUE(program.result.err.starts_with(failure)) << program.result.err;
    EXPECT_EQ(count_of(program.result.err, "\n"), 1u) << program.result.err;
    EXPECT_TRUE(program.requests.empty()) << c.args[0];
  }
}

}  // namespace
}  // namespace qm::cli
