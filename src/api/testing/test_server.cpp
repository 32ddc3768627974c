/*
 * Runs a Python HTTP(S) server script as a child process and steers it through files in a
 * temporary directory. Routes are written as JSON for the script to read, and the script appends
 * each request it receives to a JSON-lines log that requests() reads back. The reply helpers build
 * the JSON objects that go into a route's reply list; held and one_per_key each add one key to
 * such an object. With TLS, the certificates come from test_pki, which runs the openssl tool once
 * per process. The constructor waits for the script's "PORT n" line before the server can be used.
 */
#include "api/testing/test_server.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qm::api::testing {

using core::Json;
namespace fs = std::filesystem;

namespace {

// Runs openssl in `dir`, so the relative file names in its arguments land there. Its environment
// holds only PATH. A nonzero status throws with openssl's standard error, which stops the test at
// the step that failed.
void openssl(const std::vector<std::string>& args, const fs::path& dir) {
  std::vector<std::string> argv{"/usr/bin/openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions options;
  options.env["PATH"] = "/usr/bin:/bin";
  options.working_dir = dir;
  RunResult result = run_process(argv, options);
  if (result.status != 0) throw std::runtime_error("openssl failed: " + result.err);
}

// A key pair and a certificate signed by the CA of `dir`.
void signed_cert(const fs::path& dir, const std::string& name, const std::string& subject,
                 const std::string& extensions) {
  // The x509 step below reads this file through -extfile, so the extensions must be written before
  // it runs.
  std::ofstream(dir / (name + ".ext")) << extensions;
  openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
           name + ".key", "-out", name + ".csr", "-subj", subject},
          dir);
  openssl({"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
           name + ".pem", "-days", "2", "-extfile", name + ".ext"},
          dir);
}

void self_signed_ca(const fs::path& dir, const std::string& name, const std::string& subject) {
  openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
           name + ".key", "-out", name + ".pem", "-days", "2", "-subj", subject, "-addext",
           "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
          dir);
}

}  // namespace

// The function-local statics and call_once make the files on the first call only and keep them for
// the whole process, so every server and test shares one CA. The CAs must be made before
// signed_cert, which signs with ca.pem and ca.key.
const TestPki& test_pki() {
  static platform::testing::TempDir dir;
  static TestPki pki;
  static std::once_flag once;
  std::call_once(once, [] {
    const fs::path& d = dir.path();
    self_signed_ca(d, "ca", "/CN=quillctl test CA");
    self_signed_ca(d, "other-ca", "/CN=quillctl unrelated CA");
    signed_cert(d, "server", "/CN=localhost",
                "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    signed_cert(d, "client", "/CN=test-agent", "basicConstraints=CA:FALSE\nextendedKeyUsage=clientAuth\n");
    // The order follows TestPki's fields: CA, server certificate and key, client certificate and
    // key, then the unrelated CA.
    pki = {d / "ca.pem", d / "server.pem", d / "server.key", d / "client.pem", d / "client.key", d / "other-ca.pem"};
  });
  return pki;
}

Json reply(int status, const Json& json_body, const std::vector<std::pair<std::string, std::string>>& headers) {
  Json headers_json = Json::array();
  for (const auto& [name, value] : headers) headers_json.push_back(Json::array({name, value}));
  return Json{{"status", status}, {"json", json_body}, {"headers", headers_json}};
}

Json text_reply(int status, const std::string& body, const std::vector<std::pair<std::string, std::string>>& headers) {
  Json headers_json = Json::array();
  for (const auto& [name, value] : headers) headers_json.push_back(Json::array({name, value}));
  return Json{{"status", status}, {"body", body}, {"headers", headers_json}};
}

Json file_reply(int status, const std::filesystem::path& file,
                const std::vector<std::pair<std::string, std::string>>& headers) {
  Json headers_json = Json::array();
  for (const auto& [name, value] : headers) headers_json.push_back(Json::array({name, value}));
  return Json{{"status", status}, {"body_file", file.string()}, {"headers", headers_json}};
}

Json held(Json reply, const std::filesystem::path& release_file) {
  reply["hold"] = release_file.string();
  return reply;
}

Json one_per_key(Json reply) {
  reply["one_per_key"] = true;
  return reply;
}

TestServer::TestServer(Options options) {
  write_routes();
  std::vector<std::string> argv{"python3",  std::string(QM_TESTDATA_DIR) + "/cli/https_server.py",
                                "--routes", (dir_.path() / "routes.json").string(),
                                "--log",    (dir_.path() / "log.jsonl").string()};
  if (options.tls) {
    const TestPki& pki = test_pki();
    argv.insert(argv.end(), {"--cert", pki.server_cert.string(), "--key", pki.server_key.string()});
    if (options.ask_client_cert) argv.insert(argv.end(), {"--client-ca", pki.ca_cert.string()});
  }
  process_ = std::make_unique<ChildProcess>(argv);
  // The script's first line must begin with "PORT ", or the constructor throws; a script that ends
  // at once gives no line. "PORT 43127" gives port 43127 through substr(5).
  std::optional<std::string> line = process_->read_line();
  if (!line || line->rfind("PORT ", 0) != 0) throw std::runtime_error("the test server did not start");
  port_ = std::stoi(line->substr(5));
  url_ = std::string(options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// The routes are written to a .tmp file and then renamed, so the server never reads a half-written
// routes file.
void TestServer::write_routes() const {
  std::ofstream file(dir_.path() / "routes.json.tmp");
  file << Json{{"routes", routes_}}.dump();
  file.close();
  fs::rename(dir_.path() / "routes.json.tmp", dir_.path() / "routes.json");
}

// Appends to the route list; earlier routes stay and are written out again with it.
void TestServer::route(const std::string& method, const std::string& path, std::vector<Json> replies, bool prefix) {
  routes_.push_back(Json{{"method", method}, {"path", path}, {"replies", replies}, {"prefix", prefix}});
  write_routes();
}

void TestServer::clear_routes() {
  routes_ = Json::array();
  write_routes();
}

std::vector<Json> TestServer::requests() const {
  std::vector<Json> list;
  std::ifstream file(dir_.path() / "log.jsonl");
  std::string line;
  while (std::getline(file, line)) {
    // A last line with no newline sets eof, so it is left out until the server has finished
    // writing it.
    if (file.eof()) break;  // no newline yet: the server is still writing it
    if (!line.empty()) list.push_back(Json::parse(line));
  }
  return list;
}

// Rereads the whole log every 10 ms. The log is checked before the deadline, so even with
// `seconds` of 0 it is read once.
bool TestServer::wait_for_request(const std::string& method, const std::string& path, unsigned seconds) const {
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    for (const Json& request : requests()) {
      if (request["method"] == method && request["path"] == path) return true;
    }
    if (std::chrono::steady_clock::now() >= guard) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Names are compared exactly, so a lower-case name matches what requests() logs; with no such
// header, the result is "".
std::string TestServer::header(const Json& request, const std::string& name) {
  for (const Json& pair : request["headers"]) {
    if (pair[0] == name) return pair[1].get<std::string>();
  }
  return "";
}

}  // namespace qm::api::testing
