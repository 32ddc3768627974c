/*
 * Reads the machine's host name through gethostname, and names the build's operating system and
 * processor from compiler macros fixed at compile time.
 */
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/error.h"
#include "platform/machine.h"

namespace qm::platform {

std::string machine_host_name() {
#ifdef HOST_NAME_MAX
  // One byte beyond HOST_NAME_MAX, all zeroed, so a name of the full length still has room for its
  // terminator.
  char buffer[HOST_NAME_MAX + 1] = {};
#else
  char buffer[256] = {};
#endif
  // Passing one byte less than the buffer keeps its last byte zero, so the string stays terminated
  // even if gethostname truncates without terminating it.
  if (::gethostname(buffer, sizeof buffer - 1) != 0) {
    throw core::Error("reading this machine's host name", {core::os_error_text(errno)});
  }
  return std::string(buffer);
}

// A platform none of these macros match yields "unknown" rather than failing the build.
std::string_view build_os_name() {
#if defined(__linux__)
  return "linux";
#elif defined(__APPLE__)
  return "macos";
#elif defined(_WIN32)
  return "windows";
#elif defined(__FreeBSD__)
  return "freebsd";
#else
  return "unknown";
#endif
}

std::string_view build_arch_name() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  return "x86";
#elif defined(__arm__)
  return "arm";
#else
  return "unknown";
#endif
}

}  // namespace qm::platform
