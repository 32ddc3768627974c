/*
 * Test doubles for the platform interfaces. They cover an in-memory writer that can be told to
 * fail, a forwarding writer over one the test keeps, a string reader that hands out lines, a
 * map-backed environment, a terminal that records echo changes, and a real temporary directory.
 */
#include "platform/testing/fakes.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "core/error.h"

namespace qm::platform::testing {

// A set failure message wins over failing, so a test can choose which of the two errors the code
// under test sees. Once either is set, nothing is appended.
void StringWriter::write_all(std::string_view bytes) {
  if (!failure.empty()) throw core::Error(failure);
  if (failing) throw ReaderGone();
  text += bytes;
}

namespace {

// Forwards every call to a writer it does not own, so borrow can hand out a unique_ptr while the
// test keeps and inspects the target. The target must outlive it.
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

// Returns the text up to the next newline, without the newline, and a last line with no newline
// comes back whole. Example: "ab\nc" gives "ab", then "c", then false. A line longer than limit
// throws LineTooLong and leaves pos_ where it was.
bool StringReader::read_line(std::string& line, std::size_t limit) {
  if (pos_ >= text_.size()) return false;
  std::size_t nl = text_.find('\n', pos_);
  if (nl == std::string::npos) nl = text_.size();
  if (nl - pos_ > limit) throw LineTooLong(limit);
  line = text_.substr(pos_, nl - pos_);
  pos_ = nl + 1;
  return true;
}

std::optional<std::string> FakeEnvironment::get(std::string_view name) const {
  auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

bool FakeTerminal::set_echo(bool on) {
  if (!is_terminal) return false;
  echo_changes.push_back(on ? "on" : "off");
  return true;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillctl-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the name of the directory it
  // created.
  if (!::mkdtemp(pattern.data())) throw core::Error("cannot create a temporary directory");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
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

}  // namespace qm::platform::testing
