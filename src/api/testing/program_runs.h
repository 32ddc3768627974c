#pragma once
// Runs of the built program against a TestServer, as the end-to-end tests
// of every command family make them: a home directory of their own, the
// server's URL, an API token and the test CA in the environment, and the
// requests that reached the server while the run lasted.
//
//   ProgramHome home;
//   TestServer server;
//   server.route("GET", "/api/v1/hosts?limit=1000", {reply(200, hosts)});
//   ProgramRun hosts = home.run(server, {"hosts"});
//   EXPECT_EQ(hosts.result.status, 0);
//   EXPECT_EQ(hosts.request_lines(), (std::vector<std::string>{"GET /api/v1/hosts?limit=1000"}));
//
// Two runs at once, the first held in the middle by a reply that waits for
// a file (held() of test_server.h):
//
//   server.route("GET", "/api/v1/hosts?limit=1000", {held(reply(200, hosts), release), reply(200, hosts)});
//   BackgroundRun first = home.start(server, {"hosts"});
//   ASSERT_TRUE(server.wait_for_request("GET", "/api/v1/hosts?limit=1000"));
//   ProgramRun second = home.run(server, {"hosts"});   // served meanwhile
//   home.write("release", "");                         // the held reply goes
//   RunResult result = first.wait();
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "api/testing/subprocess.h"
#include "api/testing/test_server.h"
#include "core/json.h"
#include "platform/testing/fakes.h"

namespace qm::api::testing {

// What one run did: its status and streams, and the requests (as
// TestServer::requests gives them) that arrived while it ran.
struct ProgramRun {
  RunResult result;
  std::vector<core::Json> requests;

  // "METHOD path" of each request, path with its query.
  std::vector<std::string> request_lines() const;
  // The body of one request.
  std::string body(std::size_t index) const;
};

// A throw-away home directory to run the program in.
class ProgramHome {
 public:
  explicit ProgramHome(std::string token = "qmk_test") : token_(std::move(token)) {}

  const std::filesystem::path& path() const { return home_.path(); }
  // Writes a file below the home directory, making its directories.
  std::filesystem::path write(const std::string& relative, const std::string& contents) const {
    return home_.write(relative, contents);
  }

  // The options of a run against `server` in the home directory: HOME,
  // QUILLCTL_SERVER, QUILLCTL_TOKEN and QUILLCTL_CA_CERT, nothing else.
  RunOptions options(const TestServer& server) const;

  // Runs the program with `options` (those of `options(server)` when left
  // out) and collects the requests that arrived meanwhile.
  ProgramRun run(const TestServer& server, const std::vector<std::string>& args) const;
  ProgramRun run(const TestServer& server, const std::vector<std::string>& args, RunOptions options) const;

  // Starts the program in the background with `options` (those of
  // `options(server)` when left out), with a deadline guard of a minute
  // unless they set one. The requests of runs that overlap are not told
  // apart: read server.requests().
  BackgroundRun start(const TestServer& server, const std::vector<std::string>& args) const;
  BackgroundRun start(const TestServer& server, const std::vector<std::string>& args, RunOptions options) const;

 private:
  std::string token_;
  platform::testing::TempDir home_;
};

}  // namespace qm::api::testing
