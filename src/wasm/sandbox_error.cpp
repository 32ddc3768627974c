/*
 * Builds SandboxError values through one factory per kind. Each factory passes a display text to
 * core::Error and stores the fields its kind keeps: detail, exit code, error output, time limit or
 * path. debug_form reads those fields back by kind, so a factory and its case in debug_form must
 * use the same fields. compact_duration formats the timeout for both the display text and the
 * debug form.
 */
#include "wasm/sandbox_error.h"

#include <fmt/format.h>

#include "core/unicode.h"

namespace qm::wasm {

namespace {

// "1.5" from 1 and 500 of 1000: the fraction without trailing zeros.
std::string with_fraction(std::uint64_t whole, std::uint64_t part, int digits) {
  std::string text = std::to_string(whole);
  if (part == 0) return text;
  // Zero-pads `part` to `digits` width before trailing zeros are removed: 500 of width 3 becomes
  // "5", and 5 of width 9 stays "000000005".
  std::string fraction = fmt::format("{:0{}}", part, digits);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return text + "." + fraction;
}

}  // namespace

std::string compact_duration(std::chrono::nanoseconds duration) {
  // A negative duration is clamped to 0 and prints "0ns". The largest unit with a whole count of
  // at least 1 is chosen: 50,000,000 ns gives "50ms", 1,500,000,000 ns gives "1.5s", and 1,500 ns
  // gives "1.5µs".
  const auto ns = static_cast<std::uint64_t>(duration.count() < 0 ? 0 : duration.count());
  if (ns >= 1'000'000'000) return with_fraction(ns / 1'000'000'000, ns % 1'000'000'000, 9) + "s";
  if (ns >= 1'000'000) return with_fraction(ns / 1'000'000, ns % 1'000'000, 6) + "ms";
  if (ns >= 1'000) return with_fraction(ns / 1'000, ns % 1'000, 3) + "µs";
  return std::to_string(ns) + "ns";
}

SandboxError::SandboxError(Kind kind, std::string display, std::vector<std::string> causes)
    : core::Error(std::move(display), std::move(causes)), kind_(kind) {}

SandboxError SandboxError::compile(std::string message) {
  // detail_ keeps the runtime's text without the "compiling the module: " prefix, for debug_form.
  SandboxError error(Kind::Compile, "compiling the module: " + message);
  error.detail_ = std::move(message);
  return error;
}

SandboxError SandboxError::not_loaded(const ModuleId& id) {
  SandboxError error(Kind::NotLoaded, fmt::format("module {} is not loaded", id.hex()));
  // The hex id is kept as detail_ so that debug_form can print it without quotes.
  error.detail_ = id.hex();
  return error;
}

SandboxError SandboxError::instantiate(std::string message) {
  SandboxError error(Kind::Instantiate, "instantiating the module: " + message);
  error.detail_ = std::move(message);
  return error;
}

SandboxError SandboxError::timeout(std::chrono::nanoseconds limit) {
  SandboxError error(Kind::Timeout, "the module ran longer than " + compact_duration(limit));
  // The limit is kept as a duration, and debug_form formats it again with compact_duration.
  error.limit_ = limit;
  return error;
}

SandboxError SandboxError::out_of_fuel() { return SandboxError(Kind::OutOfFuel, "the module ran out of fuel"); }

SandboxError SandboxError::exit(std::int32_t code, std::string stderr_text) {
  // The error output is appended to the display as it is, with its trailing newline.
  SandboxError error(Kind::Exit, fmt::format("the module exited with code {}: {}", code, stderr_text));
  error.code_ = code;
  error.stderr_ = std::move(stderr_text);
  return error;
}

SandboxError SandboxError::trap(std::string message, std::string stderr_text) {
  SandboxError error(Kind::Trap, fmt::format("the module trapped: {}; stderr: {}", message, stderr_text));
  error.detail_ = std::move(message);
  error.stderr_ = std::move(stderr_text);
  return error;
}

SandboxError SandboxError::invalid_request(std::string message) {
  SandboxError error(Kind::InvalidRequest, "invalid request: " + message);
  error.detail_ = std::move(message);
  return error;
}

SandboxError SandboxError::rejected(std::string message) {
  // A Rejected display is the module's own text with no prefix, unlike Response.
  SandboxError error(Kind::Rejected, message);
  error.detail_ = std::move(message);
  return error;
}

SandboxError SandboxError::response(std::string message) {
  SandboxError error(Kind::Response, "invalid module response: " + message);
  error.detail_ = std::move(message);
  return error;
}

SandboxError SandboxError::cache(std::filesystem::path path, std::string io_error) {
  // The display is "module cache {path}: {I/O error}": the I/O error is the
  // cause, which the chain joins after the message.
  SandboxError error(Kind::Cache, "module cache " + path.string(), {io_error});
  error.detail_ = std::move(io_error);
  error.path_ = std::move(path);
  return error;
}

std::string SandboxError::debug_form() const {
  switch (kind_) {
    // Text fields go through core::quoted_form; only the module id and the durations are printed
    // without it.
    case Kind::Compile: return fmt::format("Compile({})", core::quoted_form(detail_));
    case Kind::NotLoaded: return fmt::format("NotLoaded(ModuleId({}))", detail_);
    case Kind::Instantiate: return fmt::format("Instantiate({})", core::quoted_form(detail_));
    case Kind::Timeout: return fmt::format("Timeout({})", compact_duration(limit_));
    case Kind::OutOfFuel: return "OutOfFuel";
    case Kind::Exit: return fmt::format("Exit {{ code: {}, stderr: {} }}", code_, core::quoted_form(stderr_));
    case Kind::Trap:
      return fmt::format("Trap {{ message: {}, stderr: {} }}", core::quoted_form(detail_), core::quoted_form(stderr_));
    case Kind::InvalidRequest: return fmt::format("InvalidRequest({})", core::quoted_form(detail_));
    case Kind::Rejected: return fmt::format("Rejected({})", core::quoted_form(detail_));
    case Kind::Response: return fmt::format("Response({})", core::quoted_form(detail_));
    case Kind::Cache:
      return fmt::format("Cache {{ path: {}, source: {} }}", core::quoted_form(path_.string()),
                         core::quoted_form(detail_));
  }
  // Every Kind has a case above, so this is reached only if kind_ holds a value no case names.
  return {};
}

}  // namespace qm::wasm
