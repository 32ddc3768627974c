/*
 * POSIX side of the platform layer. It looks up environment variables, tests whether descriptor 0
 * is a terminal, and reads or writes descriptors with retries on EINTR, turning any other failure
 * into a core::Error with os_error_text. EchoOff saves the terminal settings, clears echo and puts
 * the settings back when it is destroyed. The file helpers create owner-only directories and
 * files, read a file that may be absent, and rename one path over another.
 */
#include "cli/platform.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "core/error.h"

namespace qm::cli {

namespace fs = std::filesystem;

std::optional<std::string> process_env(std::string_view name) {
  // getenv needs a NUL-terminated name, so the view is copied first. A variable set to the empty
  // string gives "" rather than nullopt.
  if (const char* value = std::getenv(std::string(name).c_str())) return std::string(value);
  return std::nullopt;
}

bool stdin_is_terminal() { return ::isatty(0) == 1; }

fs::path current_dir_or_dot() {
  std::error_code ec;
  fs::path dir = fs::current_path(ec);
  // The error_code overload does not throw, so a failed lookup falls back to "." instead of ending
  // the run.
  return ec ? fs::path(".") : dir;
}

std::string os_error_text(int error_number) {
  // Gives "<system message> (os error N)", e.g. "No space left on device (os error 28)" in the
  // tests.
  return fmt::format("{} (os error {})", std::strerror(error_number), error_number);
}

namespace {

class FdWriter : public commands::Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  // write may take only part of the buffer. For 100 bytes of which write takes 60, the prefix is
  // dropped and the loop sends the other 40. An interrupted call is simply retried.
  void write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        throw core::Error(os_error_text(errno));
      }
      bytes.remove_prefix(std::size_t(n));
    }
  }
  // Nothing is buffered here, since each write_all goes straight to the descriptor.
  void flush() override {}

 private:
  int fd_;
};

class FdReader : public commands::Reader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  // Starts from pending_, the bytes read_line fetched past its last newline, so mixing the two
  // calls loses no input; then reads until end of file.
  std::string read_all() override {
    std::string text = std::move(pending_);
    // A moved-from string is in an unspecified state, so it is cleared before reuse.
    pending_.clear();
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n == 0) return text;
      if (n < 0) {
        if (errno == EINTR) continue;
        throw core::Error(os_error_text(errno));
      }
      text.append(buffer, std::size_t(n));
    }
  }
  // Returns a line without its '\n'. A last line with no newline is still returned at end of file,
  // and false comes only when nothing is left. For input "ab\ncd" the calls give "ab", then "cd",
  // then false.
  bool read_line(std::string& line) override {
    for (;;) {
      if (std::size_t nl = pending_.find('\n'); nl != std::string::npos) {
        line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return true;
      }
      char buffer[4096];
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw core::Error(os_error_text(errno));
      }
      if (n == 0) {
        line = std::move(pending_);
        pending_.clear();
        return !line.empty();
      }
      pending_.append(buffer, std::size_t(n));
    }
  }

 private:
  int fd_;
  // Bytes already read from the descriptor but not yet returned as a line.
  std::string pending_;
};

}  // namespace

std::unique_ptr<commands::Writer> fd_writer(int fd) { return std::make_unique<FdWriter>(fd); }
std::unique_ptr<commands::Reader> fd_reader(int fd) { return std::make_unique<FdReader>(fd); }

// Defined here so that platform.h does not need termios.h.
struct EchoOff::Saved {
  termios settings;
};

EchoOff::EchoOff() : saved_(std::make_unique<Saved>()) {
  // When standard input is not a terminal, or its settings cannot be read, nothing changes and
  // restore_ stays false.
  if (::isatty(0) != 1 || ::tcgetattr(0, &saved_->settings) != 0) return;
  termios quiet = saved_->settings;
  // Only the ECHO bit is cleared; canonical line input and the other local flags stay as they
  // were.
  quiet.c_lflag &= ~tcflag_t(ECHO);
  // restore_ is true only when the change took effect, so the destructor never writes settings it
  // did not replace.
  restore_ = ::tcsetattr(0, TCSANOW, &quiet) == 0;
}

EchoOff::~EchoOff() {
  if (restore_) ::tcsetattr(0, TCSANOW, &saved_->settings);
}

void create_private_dirs(const fs::path& dir) {
  // An empty path is a no-op rather than an error.
  if (dir.empty()) return;
  std::error_code ec;
  if (::mkdir(dir.c_str(), 0700) == 0) return;
  // errno is saved at once because the calls below may overwrite it.
  int error = errno;
  // ENOENT means an ancestor is missing. The parent_path() != dir test stops the recursion at a
  // root. For a/b/c with only a present, it makes a/b and then retries a/b/c.
  if (error == ENOENT && dir.has_parent_path() && dir.parent_path() != dir) {
    // Make the missing parents first, then try again.
    create_private_dirs(dir.parent_path());
    if (::mkdir(dir.c_str(), 0700) == 0) return;
    error = errno;
  }
  // An existing directory is fine; a file or anything else of that name is not.
  if (fs::is_directory(dir, ec)) return;
  // Reports the errno of the last mkdir, e.g. EEXIST when a regular file has that name.
  throw core::Error(os_error_text(error));
}

void write_private_file(const fs::path& path, std::string_view contents) {
  // The old file is removed so that the O_EXCL open below can succeed; ENOENT only means nothing
  // was there.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw core::Error(os_error_text(errno));
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw core::Error(os_error_text(errno));
  // FdWriter does not close its descriptor, so every path out of this function closes fd itself.
  FdWriter writer(fd);
  try {
    writer.write_all(contents);
  } catch (...) {
    ::close(fd);
    throw;
  }
  // A failing close is also thrown, so the caller does not treat the file as written.
  if (::close(fd) != 0) throw core::Error(os_error_text(errno));
}

std::optional<std::string> read_file_if_exists(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing file counts as absent; errors such as a denied permission are thrown.
    if (errno == ENOENT) return std::nullopt;
    throw core::Error(os_error_text(errno));
  }
  FdReader reader(fd);
  try {
    std::string text = reader.read_all();
    ::close(fd);
    return text;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

void rename_over(const fs::path& from, const fs::path& to) {
  // rename replaces an existing target in one step; across file systems it fails, e.g. with EXDEV.
  if (::rename(from.c_str(), to.c_str()) != 0) throw core::Error(os_error_text(errno));
}

}  // namespace qm::cli
