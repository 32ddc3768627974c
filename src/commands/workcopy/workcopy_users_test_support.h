#pragma once
// The working-copy family's runs of the program by a normal user, for whom
// file modes count (root passes every mode check, and the tests run as
// root in CI), against a server of revisions: the copy in `work`, the
// program's home in `home_dir`.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/testing/program_runs.h"
#include "api/testing/test_server.h"
#include "commands/workcopy/workcopy_test_support.h"
#include "core/json.h"
#include "platform/testing/fakes.h"
#include "platform/testing/users.h"

namespace qm::commands::workcopy_testing {

// The mode bits of a file.
inline std::uint32_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? std::uint32_t(info.st_mode & 07777) : 0;
}

// The server's side of cs-1 once a create has named it: a draft of the
// change to a.toml from `base_revision`, which takes its files and starts
// its validation.
inline void serve_draft_change_set(api::testing::TestServer& server, std::int64_t base_revision) {
  using api::testing::reply;
  using core::Json;
  server.route("GET", "/api/v1/change-sets/cs-1",
               {reply(200, Json{{"id", "cs-1"},
                                {"number", 1},
                                {"state", "draft"},
                                {"base_revision", base_revision},
                                {"title", "Change a"},
                                {"files_changed", 1}})});
  server.route("GET", "/api/v1/change-sets/cs-1/files?include_content=false",
               {reply(200, Json{{"items", Json::array({Json{{"path", "a.toml"}}})}})});
  server.route("PATCH", "/api/v1/change-sets/cs-1/files", {reply(200, Json::object())});
  server.route("POST", "/api/v1/change-sets/cs-1/validate", {reply(202, Json{{"id", "op-1"}})});
}

class UserPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user reaches the home, the copy, the server's bodies and the CA.
    for (const platform::testing::TempDir* dir : {&home_dir, &work, &bodies})
      ASSERT_EQ(::chmod(dir->path().c_str(), 0755), 0);
    ca = home_dir.write("ca.pem", platform::testing::read_file(api::testing::test_pki().ca_cert));
    platform::testing::give_to(home_dir.path(), user);
    platform::testing::give_to(work.path(), user);
  }
  api::testing::RunOptions options(const std::filesystem::path& dir) {
    api::testing::RunOptions options;
    options.env = {{"HOME", home_dir.path().string()},
                   {"QUILLCTL_SERVER", server.url()},
                   {"QUILLCTL_TOKEN", "qmk_test"},
                   {"QUILLCTL_CA_CERT", ca.string()}};
    options.working_dir = dir;
    options.user = user;
    options.deadline_seconds = 60;
    return options;
  }
  api::testing::RunResult run(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    return api::testing::run_quillctl(args, options(dir));
  }
  // The same run as the test process itself: root where the tests run as
  // root, as `sudo quillctl …` in the user's copy would.
  api::testing::RunResult run_as_root(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    api::testing::RunOptions as_root = options(dir);
    as_root.user.reset();
    return api::testing::run_quillctl(args, as_root);
  }
  void serve(std::int64_t revision, const SpecTree& tree) {
    const std::filesystem::path body = bodies.write("r" + std::to_string(revision), archive_of(tree));
    server.route("GET", "/api/v1/spec/revisions/" + std::to_string(revision) + "/archive",
                 {api::testing::file_reply(200, body)});
  }
  // The latest revision the server names from now on.
  void latest(std::int64_t revision) {
    const std::filesystem::path body =
        bodies.write("latest", core::to_compact_json(core::Json{{"revision", revision}}));
    if (!latest_routed) {
      server.route("GET", "/api/v1/spec/revisions/latest",
                   {api::testing::file_reply(200, body, {{"content-type", "application/json"}})});
      latest_routed = true;
    }
  }

  const std::uint32_t user = platform::testing::normal_user();
  platform::testing::TempDir home_dir;
  platform::testing::TempDir work;
  platform::testing::TempDir bodies;
  std::filesystem::path ca;
  bool latest_routed = false;
  api::testing::TestServer server;
};

}  // namespace qm::commands::workcopy_testing
