#pragma once
// A real HTTP(S) server on 127.0.0.1 for tests, with a throw-away PKI.
//
//   TestServer server;                          // HTTPS, certificate of the test CA
//   server.route("GET", "/api/v1/me", {reply(200, Json{{"display_name", "Ada"}})});
//   ... run quillctl with QUILLCTL_SERVER=server.url(),
//       QUILLCTL_CA_CERT=test_pki().ca_cert ...
//   server.requests()                           // what arrived, in order
//
// A reply made with held(reply, file) waits until the test writes `file`;
// server.wait_for_request("GET", path) tells that its request has arrived.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/testing/subprocess.h"
#include "core/json.h"
#include "platform/testing/fakes.h"

namespace qm::api::testing {

// Certificates made once per test process with the openssl tool: a CA, a
// server certificate for 127.0.0.1 and localhost signed by it, a client
// certificate signed by it, and a second CA that signed nothing.
struct TestPki {
  std::filesystem::path ca_cert;
  std::filesystem::path server_cert;
  std::filesystem::path server_key;
  std::filesystem::path client_cert;
  std::filesystem::path client_key;
  std::filesystem::path other_ca_cert;
};
const TestPki& test_pki();

// One scripted reply: status, headers and a body (text or JSON).
core::Json reply(int status, const core::Json& json_body,
                 const std::vector<std::pair<std::string, std::string>>& headers = {});
core::Json text_reply(int status, const std::string& body,
                      const std::vector<std::pair<std::string, std::string>>& headers = {});
// A reply whose body is the bytes of a file (binary bodies).
core::Json file_reply(int status, const std::filesystem::path& file,
                      const std::vector<std::pair<std::string, std::string>>& headers = {});
// Any of the replies above, held by the server until `release_file` exists:
// the request is logged at once, the reply waits (other requests are served
// meanwhile), and a file_reply's body is read once the file is there. Holds
// a run in the middle of its requests while the test does something else.
core::Json held(core::Json reply, const std::filesystem::path& release_file);
// A JSON reply given as a server that makes one change set per idempotency
// key gives it: "id" "cs-{n}" and "number" n added to its body, n counting
// the keys its route has seen (1 for the first). A request sent again with
// its key answers the change set that key made.
core::Json one_per_key(core::Json reply);

class TestServer {
 public:
  struct Options {
    bool tls = true;
    bool ask_client_cert = false;  // ask for a certificate of the test CA
  };
  TestServer() : TestServer(Options{}) {}
  explicit TestServer(Options options);

  // "https://127.0.0.1:PORT" (or http://).
  const std::string& url() const { return url_; }
  int port() const { return port_; }

  // Adds a route: method, whole path with query (or a prefix), its replies
  // in order (the last repeats). Takes effect for the next request.
  void route(const std::string& method, const std::string& path, std::vector<core::Json> replies, bool prefix = false);
  void clear_routes();

  // Every request received: objects with "method", "path", "headers" (list
  // of [name, value], names in lower case), "body" and "client_cn".
  // A request still being logged is not in the list yet.
  std::vector<core::Json> requests() const;
  // Waits until a request "METHOD path" (path with its query) has arrived,
  // any time since the server started; false when none has after `seconds`
  // (a guard against hanging, not a timing check).
  bool wait_for_request(const std::string& method, const std::string& path, unsigned seconds = 60) const;
  // The first value of a header of one received request, or "".
  static std::string header(const core::Json& request, const std::string& name);

 private:
  void write_routes() const;
  platform::testing::TempDir dir_;
  core::Json routes_ = core::Json::array();
  std::unique_ptr<ChildProcess> process_;
  std::string url_;
  int port_ = 0;
};

}  // namespace qm::api::testing
