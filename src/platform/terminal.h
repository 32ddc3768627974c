#pragma once
// The terminal behind standard input: whether there is one, and hiding what
// is typed while a secret (an API token, a secret value) is read.
#include <filesystem>

namespace qm::platform {

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Whether standard input is a terminal.
  virtual bool stdin_is_terminal() const = 0;
  // Turns the echo of typed input off or back on; false when nothing
  // changed (no terminal, or the echo was already so).
  virtual bool set_echo(bool on) = 0;
};

// The process's own terminal (file descriptor 0).
Terminal& process_terminal();

// While it lives, what is typed on the terminal is not shown.
class EchoOff {
 public:
  explicit EchoOff(Terminal& terminal) : terminal_(terminal), restore_(terminal.set_echo(false)) {}
  ~EchoOff() {
    if (restore_) terminal_.set_echo(true);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  Terminal& terminal_;
  bool restore_;
};

// The current directory, or "." when it cannot be determined.
std::filesystem::path current_dir_or_dot();

}  // namespace qm::platform
