/*
 * Test doubles that stand in for the network, the standard streams and the file system.
 * FakeTransport records every request it is sent and answers from per-(method, path) queues filled
 * by reply, reply_json and fail. StringWriter and StringReader keep stream text in memory, and
 * TestContext wires one transport and these streams into a CommandContext. TempDir and read_file
 * give tests a real scratch directory.
 */
#include "commands/testing/fakes.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "core/error.h"

namespace qm::commands::testing {

Response FakeTransport::send(Request request) {
  // The request is recorded before the lookup, so unscripted requests and scripted failures still
  // show up in requests() and request_lines().
  requests_.push_back(request);
  auto it = script_.find({request.method, request.path});
  if (it == script_.end() || it->second.empty()) {
    Response missing;
    missing.status = 404;
    missing.body = R"({"code":"not_found","title":"Not Found"})";
    return missing;
  }
  std::deque<Outcome>& queue = it->second;
  Outcome outcome = queue.front();
  // The last outcome is never popped, so it repeats: replies of 200 then 500 give 200, 500, 500,
  // and so on.
  if (queue.size() > 1) queue.pop_front();
  // An outcome added by fail() has no response, so it surfaces here as a core::Error carrying the
  // message given to fail().
  if (!outcome.response) throw core::Error(outcome.failure);
  return *outcome.response;
}

FakeTransport& FakeTransport::reply(HttpMethod method, const std::string& path, std::uint16_t status,
                                    std::string body, HeaderList headers) {
  Response response;
  response.status = status;
  response.body = std::move(body);
  response.headers = std::move(headers);
  script_[{method, path}].push_back({std::move(response), {}});
  return *this;
}

FakeTransport& FakeTransport::reply_json(HttpMethod method, const std::string& path, std::uint16_t status,
                                         const core::Json& body, HeaderList headers) {
  // The content-type header goes after the caller's headers, and the body is sent in compact form.
  headers.emplace_back("content-type", "application/json");
  return reply(method, path, status, core::to_compact_json(body), std::move(headers));
}

FakeTransport& FakeTransport::fail(HttpMethod method, const std::string& path, std::string message) {
  script_[{method, path}].push_back({std::nullopt, std::move(message)});
  return *this;
}

std::vector<std::string> FakeTransport::request_lines() const {
  std::vector<std::string> lines;
  for (const Request& request : requests_) lines.push_back(std::string(method_name(request.method)) + " " + request.path);
  return lines;
}

void StringWriter::write_all(std::string_view bytes) {
  // This throws before appending, so text keeps only what was written before failing was set.
  if (failing) throw core::Error("Broken pipe (os error 32)");
  text += bytes;
}

namespace {

// It forwards to a writer it does not own, so the target must outlive it.
class BorrowedWriter : public Writer {
 public:
  explicit BorrowedWriter(Writer& target) : target_(target) {}
  void write_all(std::string_view bytes) override { target_.write_all(bytes); }
  void flush() override { target_.flush(); }

 private:
  Writer& target_;
};

}  // namespace

std::unique_ptr<Writer> borrow(Writer& target) { return std::make_unique<BorrowedWriter>(target); }

std::string StringReader::read_all() {
  std::string rest = text_.substr(pos_);
  pos_ = text_.size();
  return rest;
}

// Each line is returned without its line feed, and a final line without one is still returned;
// after the last line the next call returns false.
bool StringReader::read_line(std::string& line) {
  if (pos_ >= text_.size()) return false;
  std::size_t nl = text_.find('\n', pos_);
  if (nl == std::string::npos) nl = text_.size();
  line = text_.substr(pos_, nl - pos_);
  pos_ = nl + 1;
  return true;
}

TestContext::TestContext(std::shared_ptr<FakeTransport> fake, std::string stdin_text) : transport(std::move(fake)) {
  auto out_writer = std::make_unique<StringWriter>();
  auto err_writer = std::make_unique<StringWriter>();
  // The pointers are taken before ownership moves into ctx, and the writers live as long as ctx
  // does.
  out = out_writer.get();
  err = err_writer.get();
  ctx.working_dir = ".";
  ctx.cache_dir = ".cache/quillctl";
  ctx.transport = transport;
  ctx.out = std::move(out_writer);
  ctx.err = std::move(err_writer);
  ctx.in = std::make_unique<StringReader>(std::move(stdin_text));
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillctl-test-XXXXXX").string();
  // mkdtemp replaces the X's in the buffer itself, which is why path_ is taken from pattern
  // afterwards.
  if (!::mkdtemp(pattern.data())) throw core::Error("cannot create a temporary directory");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& relative, std::string_view contents) const {
  std::filesystem::path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream stream(file, std::ios::binary);
  stream << contents;
  return file;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return std::move(text).str();
}

}  // namespace qm::commands::testing
