#pragma once
// The process's streams as the commands see them, and the standard streams
// behind them.
#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"

namespace qm::platform {

// A line longer than the reader's limit: "a line longer than {limit} bytes".
// Callers that name their own limit catch it and say so.
class LineTooLong : public core::Error {
 public:
  explicit LineTooLong(std::size_t limit)
      : core::Error("a line longer than " + std::to_string(limit) + " bytes"), limit_(limit) {}
  std::size_t limit() const { return limit_; }

 private:
  std::size_t limit_;
};

// A write to a stream whose reader has gone away (EPIPE: the other end of
// a pipe closed, as `quillctl … | head -1` closes it once it has its line):
// "Broken pipe (os error 32)". Nobody is left to read what follows, so the
// program's main ends such a run without a message.
class ReaderGone : public core::Error {
 public:
  ReaderGone() : core::Error(core::os_error_text(EPIPE)) {}
};

class Writer {
 public:
  virtual ~Writer() = default;
  // Writes every byte or throws core::Error with the system's message
  // (ReaderGone when the reader has gone away).
  virtual void write_all(std::string_view bytes) = 0;
  virtual void flush() = 0;
};

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads everything up to the end of input; throws core::Error on failure.
  virtual std::string read_all() = 0;
  // Reads one line without its line end; false at the end of input with
  // nothing read. It returns as soon as the line feed is in, without waiting
  // for the end of input, and throws LineTooLong once more than `limit`
  // bytes have come without one (so endless input never fills memory).
  virtual bool read_line(std::string& line, std::size_t limit) = 0;
};

// Writers and a reader over file descriptors (0, 1, 2).
std::unique_ptr<Writer> fd_writer(int fd);
std::unique_ptr<Reader> fd_reader(int fd);

}  // namespace qm::platform
