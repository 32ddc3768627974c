#pragma once
// SandboxError: the one error of the WebAssembly host, of module loading and
// of module runs. Each variant displays a fixed text:
//
//   Compile         "compiling the module: {message}"
//   NotLoaded       "module {64 hex digits} is not loaded"
//   Instantiate     "instantiating the module: {message}"
//   Timeout         "the module ran longer than {5s | 1.5s | 250ms | ...}"
//   OutOfFuel       "the module ran out of fuel"
//   Exit            "the module exited with code {code}: {stderr}"
//   Trap            "the module trapped: {message}; stderr: {stderr}"
//   InvalidRequest  "invalid request: {message}"
//   Rejected        "{message}"  (the module's own error text)
//   Response        "invalid module response: {message}"
//   Cache           "module cache {path}: {I/O error}"  (the I/O error is also the cause)
//
// Cache is never thrown: it is what the host's `cache_not_written` hears of
// a compiled-module file that could not be stored (module_cache.h).
//
// What a module wrote (its standard error in Exit and Trap, its error text in
// Rejected) is part of the text as it was written; the program's main shows
// every error with its control characters escaped.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.h"
#include "wasm/module_id.h"

namespace qm::wasm {

class SandboxError : public core::Error {
 public:
  enum class Kind : std::uint8_t {
    Compile,
    NotLoaded,
    Instantiate,
    Timeout,
    OutOfFuel,
    Exit,
    Trap,
    InvalidRequest,
    Rejected,
    Response,
    Cache,
  };

  static SandboxError compile(std::string message);
  static SandboxError not_loaded(const ModuleId& id);
  static SandboxError instantiate(std::string message);
  static SandboxError timeout(std::chrono::nanoseconds limit);
  static SandboxError out_of_fuel();
  static SandboxError exit(std::int32_t code, std::string stderr_text);
  static SandboxError trap(std::string message, std::string stderr_text);
  static SandboxError invalid_request(std::string message);
  static SandboxError rejected(std::string message);
  static SandboxError response(std::string message);
  static SandboxError cache(std::filesystem::path path, std::string io_error);

  Kind kind() const { return kind_; }
  // The variant's data: the message of Compile, Instantiate, Trap,
  // InvalidRequest, Rejected and Response; the I/O error of Cache; the
  // module id of NotLoaded.
  const std::string& detail() const { return detail_; }
  const std::string& stderr_text() const { return stderr_; }   // Exit, Trap
  std::int32_t exit_code() const { return code_; }             // Exit
  const std::filesystem::path& path() const { return path_; }  // Cache

  // "Exit { code: 3, stderr: \"boom\" }", "Cache { path: ..., source: ... }",
  // "Timeout(5s)", "OutOfFuel": the variant's name and its data.
  std::string debug_form() const;

 private:
  SandboxError(Kind kind, std::string display, std::vector<std::string> causes = {});
  Kind kind_;
  std::string detail_;
  std::string stderr_;
  std::int32_t code_ = 0;
  std::filesystem::path path_;
  std::chrono::nanoseconds limit_{0};
};

// A length of time in the compact unit form of the Timeout text: "5s",
// "1.5s", "250ms", "1.5ms", "20µs", "7ns", "0ns".
std::string compact_duration(std::chrono::nanoseconds duration);

}  // namespace qm::wasm
