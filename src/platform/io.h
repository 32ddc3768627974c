#pragma once
// The process's streams as the commands see them, and the standard streams
// behind them.
#include <memory>
#include <string>
#include <string_view>

namespace qm::platform {

class Writer {
 public:
  virtual ~Writer() = default;
  // Writes every byte or throws core::Error with the system's message.
  virtual void write_all(std::string_view bytes) = 0;
  virtual void flush() = 0;
};

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads everything up to the end of input; throws core::Error on failure.
  virtual std::string read_all() = 0;
  // Reads one line without its line end; false at the end of input.
  virtual bool read_line(std::string& line) = 0;
};

// Writers and a reader over file descriptors (0, 1, 2).
std::unique_ptr<Writer> fd_writer(int fd);
std::unique_ptr<Reader> fd_reader(int fd);

}  // namespace qm::platform
