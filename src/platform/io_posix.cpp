/*
 * Implements the Writer and Reader interfaces over raw descriptors with POSIX write and read,
 * retrying calls a signal interrupted. FdReader keeps bytes read past a line feed in pending_,
 * which read_line serves first and read_all drains before reading on to the end of input. Neither
 * class closes its descriptor.
 */
#include "platform/io.h"

#include <unistd.h>

#include <cerrno>

#include "core/error.h"

namespace qm::platform {

namespace {

class FdWriter : public Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  void write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      // write may take fewer bytes than asked; remove_prefix then drops what went, and the loop
      // sends the rest.
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EPIPE) throw ReaderGone();
        throw core::Error(core::os_error_text(errno));
      }
      bytes.remove_prefix(std::size_t(n));
    }
  }
  // Nothing is buffered here, so there is nothing to flush.
  void flush() override {}

 private:
  int fd_;
};

class FdReader : public Reader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  std::string read_all() override {
    // Bytes an earlier read_line pulled in past its line feed come first, so mixing the two calls
    // loses nothing.
    std::string text = std::move(pending_);
    pending_.clear();
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n == 0) return text;
      if (n < 0) {
        if (errno == EINTR) continue;
        throw core::Error(core::os_error_text(errno));
      }
      text.append(buffer, std::size_t(n));
    }
  }
  bool read_line(std::string& line, std::size_t limit) override {
    for (;;) {
      std::size_t nl = pending_.find('\n');
      // Checked before each read: with limit 100, a 100-byte line with its line feed passes (nl is
      // 100), while 101 bytes without one throw.
      if ((nl == std::string::npos ? pending_.size() : nl) > limit) throw LineTooLong(limit);
      if (nl != std::string::npos) {
        line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return true;
      }
      char buffer[4096];
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw core::Error(core::os_error_text(errno));
      }
      // At the end of input an unterminated last line is returned; false only when nothing was
      // left.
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
  std::string pending_;
};

}  // namespace

std::unique_ptr<Writer> fd_writer(int fd) { return std::make_unique<FdWriter>(fd); }
std::unique_ptr<Reader> fd_reader(int fd) { return std::make_unique<FdReader>(fd); }

}  // namespace qm::platform
