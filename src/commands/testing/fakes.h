#pragma once
// In-process stand-ins for the tests of every command family: a scripted
// ApiTransport that records each request, a sleeper that only records, string
// streams, a command context built from them, and a temporary directory.
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/api.h"
#include "commands/context.h"
#include "commands/sleeper.h"
#include "core/json.h"

namespace qm::commands::testing {

// Replies scripted by method and path (query included). Each (method, path)
// has a queue of outcomes, used in order; the last one repeats. A request
// without a script gets a 404 with a JSON error body.
class FakeTransport : public ApiTransport {
 public:
  explicit FakeTransport(std::optional<std::string> server = "https://qm.test") : server_(std::move(server)) {}

  std::optional<std::string> server_url() const override { return server_; }
  Response send(Request request) override;

  // Adds one reply to the queue of (method, path).
  FakeTransport& reply(HttpMethod method, const std::string& path, std::uint16_t status, std::string body = {},
                       HeaderList headers = {});
  FakeTransport& reply_json(HttpMethod method, const std::string& path, std::uint16_t status,
                            const core::Json& body, HeaderList headers = {});
  // Adds a transport failure (core::Error with this message) to the queue.
  FakeTransport& fail(HttpMethod method, const std::string& path, std::string message);

  // Every request sent, in order.
  const std::vector<Request>& requests() const { return requests_; }
  // The paths of the requests sent, "GET /api/v1/me" style.
  std::vector<std::string> request_lines() const;

 private:
  struct Outcome {
    std::optional<Response> response;
    std::string failure;
  };
  std::optional<std::string> server_;
  std::map<std::pair<HttpMethod, std::string>, std::deque<Outcome>> script_;
  std::vector<Request> requests_;
};

// Records every wait instead of sleeping; installed for its lifetime.
class FakeSleeper : public Sleeper {
 public:
  FakeSleeper() : scope_(*this) {}
  void sleep(std::chrono::milliseconds duration) override { waits.push_back(duration); }
  std::vector<std::chrono::milliseconds> waits;

 private:
  ScopedSleeper scope_;
};

class StringWriter : public Writer {
 public:
  void write_all(std::string_view bytes) override;
  void flush() override { ++flushes; }
  std::string text;
  bool failing = false;  // every write fails with "Broken pipe"
  int flushes = 0;
};

// A writer that passes everything on to one that the test keeps.
std::unique_ptr<Writer> borrow(Writer& target);

class StringReader : public Reader {
 public:
  explicit StringReader(std::string text) : text_(std::move(text)) {}
  std::string read_all() override;
  bool read_line(std::string& line) override;

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

// A context over a FakeTransport and string streams; the writers stay
// reachable through `out` and `err`.
struct TestContext {
  explicit TestContext(std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>(),
                       std::string stdin_text = {});
  std::shared_ptr<FakeTransport> transport;
  StringWriter* out;
  StringWriter* err;
  CommandContext ctx;
};

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes a file below the directory (parents created); returns its path.
  std::filesystem::path write(const std::string& relative, std::string_view contents) const;

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);

}  // namespace qm::commands::testing
