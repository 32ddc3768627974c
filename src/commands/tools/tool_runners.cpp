/*
 * Runs one sandboxed module call per command. Each runner builds a fresh host from
 * runner_host_config, checks the request's abi, fixes the module's clock, serializes the request,
 * runs the module and turns its output into a typed response. settle_default_time returns the
 * clock and, when no --time was given, writes the current time back into the request, so the
 * request and the clock come from the same DateTime. Parser failures raised as core::Error are
 * rethrown as SandboxError, so callers here catch one error type.
 */
#include "commands/tools/tool_runners.h"

#include <fmt/format.h>

#include "core/error.h"
#include "wasm/run.h"
#include "wasm/sandbox_error.h"

namespace qm::commands {

namespace {

// The only request abi this host accepts; check_abi compares each request against it before the
// module runs.
constexpr std::uint32_t kAbi = 1;

void check_abi(std::uint32_t abi) {
  if (abi != kAbi) {
    throw wasm::SandboxError::invalid_request(fmt::format("abi {} is not supported, this host speaks {}", abi, kAbi));
  }
}

// The module's clock: the given --time, or now (written into the request).
wasm::UnixTime settle_default_time(const RunnerSetup& setup, std::optional<std::string>& default_time) {
  if (default_time) return wasm::time_to_unix(parse_default_time(*default_time));
  // The clock's reading is split into whole seconds and a remainder. floor rounds toward negative
  // infinity, so at -1.5 s since the epoch seconds is -2 and nanos is 500000000, which keeps nanos
  // non-negative for the uint32 cast.
  const auto since_epoch = setup.clock->now().time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
  const wasm::DateTime now = wasm::date_time_from_unix(seconds.count(), static_cast<std::uint32_t>(nanos.count()));
  // default_time is taken by non-const reference so that this text travels in the serialized
  // request; the returned UnixTime is built from the same DateTime.
  default_time = wasm::format_rfc3339(now);
  return wasm::time_to_unix(now);
}

}  // namespace

wasm::WasmHostConfig runner_host_config(const RunnerSetup& setup) {
  wasm::WasmHostConfig config;
  config.module_cache_dir = setup.compiled_dir;
  config.timeout = setup.timeout;
  // 512ULL << 20 is 512 MiB; the 64-bit shift keeps each limit in bytes without overflow.
  config.max_memory = 512ULL << 20;
  config.max_output = 32ULL << 20;
  config.max_request = 32ULL << 20;
  config.max_modules = 8;
  config.files = setup.files;
  config.cache_not_written = setup.cache_not_written;
  return config;
}

wasm::DateTime parse_default_time(const std::string& text) {
  try {
    return wasm::parse_rfc3339(text);
  } catch (const core::Error& error) {
    throw wasm::SandboxError::invalid_request(fmt::format("default_time {}: {}", text, error.message()));
  }
}

wasm::TelegrafParseResponse run_telegraf_parse_blocking(const RunnerSetup& setup, wasm::TelegrafParseRequest request) {
  std::unique_ptr<wasm::WasmHost> host = wasm::create_wasm_host(runner_host_config(setup));
  // The host is created before the abi check, so an unsupported abi still builds a host; the
  // unique_ptr destroys it on this throw and on every later one.
  check_abi(request.abi);
  const wasm::UnixTime clock = settle_default_time(setup, request.default_time);
  const std::string bytes = wasm::write_sample_request(request);
  wasm::RawResponse response = wasm::run_telegraf_module(*host, std::string_view(setup.module_bytes), bytes, clock);
  // A response that parses but has no results member is reported as a response error, not as an
  // empty list.
  if (!response.results) throw wasm::SandboxError::response("no results");
  return wasm::TelegrafParseResponse{response.abi, std::move(response.telegraf_version), std::move(*response.results)};
}

core::VrlResponse run_vrl_blocking(const RunnerSetup& setup, wasm::VrlRequest request) {
  std::unique_ptr<wasm::WasmHost> host = wasm::create_wasm_host(runner_host_config(setup));
  check_abi(request.abi);
  const wasm::UnixTime clock = settle_default_time(setup, request.default_time);
  const std::string bytes = wasm::write_vrl_request(request);
  const std::string output = wasm::run_module(*host, std::string_view(setup.module_bytes), bytes, clock);
  // The output is read twice: first as a bare envelope to find an error reported by the module,
  // then as the full VRL response. An error reply therefore need not match the response schema.
  core::Raw envelope;
  try {
    envelope = core::read_raw(output);
  } catch (const core::Error& error) {
    throw wasm::SandboxError::response(error.message());
  }
  // An error reported by the module becomes Rejected before the full response is read.
  if (envelope.error) throw wasm::SandboxError::rejected(*envelope.error);
  try {
    return core::read_vrl_response(output);
  } catch (const core::Error& error) {
    throw wasm::SandboxError::response(error.message());
  }
}

}  // namespace qm::commands
