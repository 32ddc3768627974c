#pragma once
// Stand-ins for the process in tests: string streams, a sleeper and clocks
// that only record or answer, an environment from a map, a terminal that
// only records, and a temporary directory on the real file system.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.h"
#include "platform/io.h"
#include "platform/terminal.h"
#include "platform/time.h"

namespace qm::platform::testing {

class StringWriter : public Writer {
 public:
  void write_all(std::string_view bytes) override;
  void flush() override { ++flushes; }
  std::string text;
  // Every write fails as one to a pipe whose reader has gone: ReaderGone,
  // "Broken pipe (os error 32)".
  bool failing = false;
  // When not empty, every write fails with this message instead (any other
  // failure, "No space left on device (os error 28)" say).
  std::string failure;
  int flushes = 0;
};

// A writer that passes everything on to one that the test keeps.
std::unique_ptr<Writer> borrow(Writer& target);

class StringReader : public Reader {
 public:
  explicit StringReader(std::string text) : text_(std::move(text)) {}
  std::string read_all() override;
  bool read_line(std::string& line, std::size_t limit) override;

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

// Records every wait instead of sleeping.
class FakeSleeper : public Sleeper {
 public:
  void sleep(std::chrono::milliseconds duration) override { waits.push_back(duration); }
  std::vector<std::chrono::milliseconds> waits;
};

// A clock that shows the time it is given.
class FakeClock : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return time; }
  std::chrono::system_clock::time_point time{};
};

// A steady clock that shows the time it is given.
class FakeMonotonicClock : public MonotonicClock {
 public:
  std::chrono::steady_clock::time_point now() const override { return time; }
  std::chrono::steady_clock::time_point time{};
};

// The variables of the map, and no others.
class FakeEnvironment : public Environment {
 public:
  FakeEnvironment() = default;
  explicit FakeEnvironment(std::map<std::string, std::string, std::less<>> values) : values(std::move(values)) {}
  std::optional<std::string> get(std::string_view name) const override;
  std::map<std::string, std::string, std::less<>> values;
};

// A terminal (or not) whose echo changes are recorded: "off", "on".
class FakeTerminal : public Terminal {
 public:
  bool stdin_is_terminal() const override { return is_terminal; }
  bool set_echo(bool on) override;
  bool is_terminal = false;
  std::vector<std::string> echo_changes;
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

// The whole file on the real file system (empty when it cannot be read).
std::string read_file(const std::filesystem::path& path);

}  // namespace qm::platform::testing
