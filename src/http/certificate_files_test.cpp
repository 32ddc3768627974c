// The CA certificate file and the files of a client identity are the
// user's: read only when they are regular files, links followed.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/testing/test_server.h"
#include "api/transport_error.h"
#include "core/error.h"
#include "http/client.h"
#include "http/test_support.h"
#include "platform/testing/fakes.h"

namespace qm::http {
namespace {

using api::HttpMethod;
using api::testing::test_pki;
using testing::failure_of;

// A device that never ends would fill the memory, a FIFO without a writer
// would hold the run forever: each is refused before any read, as a
// directory is, naming the file.
TEST(CertificateFiles, OnlyRegularFilesAreRead) {
  platform::testing::TempDir dir;
  const std::string fifo = (dir.path() / "ca.pem").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"/dev/zero", "not a regular file"},
      {fifo, "not a regular file"},
      {dir.path().string(), "Is a directory (os error 21)"},
  };
  auto client = build_http_client("https://127.0.0.1:9", "qmk_t", std::nullopt);
  for (const Case& c : cases) {
    EXPECT_EQ(
        failure_of([&] { build_http_client("https://x", "t", c.path); }),
        std::pair(std::optional<api::TransportFailure>(), "reading the CA certificate " + c.path + ": " + c.reason));
    api::Request agent = api::new_request(HttpMethod::Get, "/agent/v1/config");
    agent.agent_target = api::AgentTarget{std::nullopt, api::ClientIdentity{c.path, test_pki().client_key.string()}};
    EXPECT_EQ(failure_of([&] { client->send(agent); }),
              std::pair(std::optional(api::TransportFailure::Refused), "reading " + c.path + ": " + c.reason));
  }
}

TEST(CertificateFiles, ALinkToACertificateIsFollowed) {
  platform::testing::TempDir dir;
  const std::filesystem::path link = dir.path() / "ca.pem";
  std::filesystem::create_symlink(test_pki().ca_cert, link);
  api::testing::TestServer server;
  server.route("GET", "/api/v1/me", {api::testing::reply(200, core::Json::object())});
  auto client = build_http_client(server.url(), "qmk_t", link.string());
  EXPECT_EQ(client->send(api::new_request(HttpMethod::Get, "/api/v1/me")).status, 200);
}

}  // namespace
}  // namespace qm::http
