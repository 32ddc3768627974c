#pragma once
// What the POSIX files code shares: the failure of a system call, and the
// owner of a file descriptor.
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/error.h"
#include "platform/files.h"

namespace qm::platform {

// The system's text for the errno value: "Permission denied (os error 13)".
[[noreturn]] inline void throw_errno(int error_number) { throw OsError(error_number); }

// Closes the descriptor when it goes.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  // Hands the descriptor over: it is no longer closed here.
  int release() { return std::exchange(fd_, -1); }
  // Closes now; a failure of close is the write's failure.
  void close_checked() {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw_errno(errno);
  }

 private:
  int fd_;
};

}  // namespace qm::platform
