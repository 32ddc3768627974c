/*
 * Gives the process one terminal object over descriptor 0, which reports whether standard input is
 * a terminal and switches the echo of typed input, and finds the current directory with "." as its
 * fallback.
 */
#include "platform/terminal.h"

#include <termios.h>
#include <unistd.h>

namespace qm::platform {

namespace {

class PosixTerminal : public Terminal {
 public:
  bool stdin_is_terminal() const override { return ::isatty(0) == 1; }

  bool set_echo(bool on) override {
    termios settings;
    if (::isatty(0) != 1 || ::tcgetattr(0, &settings) != 0) return false;
    const bool echoing = (settings.c_lflag & tcflag_t(ECHO)) != 0;
    if (echoing == on) return false;  // already so: nothing to change or restore
    if (on) {
      settings.c_lflag |= tcflag_t(ECHO);
    } else {
      settings.c_lflag &= ~tcflag_t(ECHO);
    }
    // True only when the change took effect, so EchoOff turns the echo back on only after it
    // really turned it off.
    return ::tcsetattr(0, TCSANOW, &settings) == 0;
  }
};

}  // namespace

Terminal& process_terminal() {
  static PosixTerminal terminal;
  return terminal;
}

std::filesystem::path current_dir_or_dot() {
  std::error_code ec;
  // The error-code overload reports a failing lookup instead of throwing.
  std::filesystem::path dir = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path(".") : dir;
}

}  // namespace qm::platform
