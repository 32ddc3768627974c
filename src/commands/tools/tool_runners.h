#pragma once
// The tool runners: one complete use of the sandbox per command run. Each
// builds a WasmHost with the fixed limits below, turns the command's inputs
// into the module's request, settles its default time, runs the catalog
// module, checks the response, and destroys the host (stopping its epoch
// thread) before it returns, on every path.
//
//   timeout 5 s, memory 512 MiB, output 32 MiB, request 32 MiB, 8 modules,
//   no fuel, compiled modules in the given folder.
//
// Every error is a wasm::SandboxError (exit status 1); a compiled module
// that cannot be stored is none: `cache_not_written` hears of it and the
// run goes on. The run happens on the calling thread; only the host's epoch
// thread runs beside it.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/tool_records.h"
#include "platform/files.h"
#include "platform/time.h"
#include "wasm/host.h"
#include "wasm/rfc3339.h"
#include "wasm/sandbox_error.h"
#include "wasm/telegraf_protocol.h"
#include "wasm/vrl_protocol.h"

namespace qm::commands {

// What both runners are given besides their request.
struct RunnerSetup {
  std::filesystem::path compiled_dir;  // <cache>/wasm/compiled, made by the host when it stores a file
  std::string module_bytes;
  platform::FileSystem* files = &platform::real_file_system();
  const platform::Clock* clock = &platform::system_clock();
  // The limits; tests shorten them.
  std::chrono::nanoseconds timeout = std::chrono::seconds(5);
  // Told of a compiled module that could not be stored (WasmHostConfig).
  std::function<void(const wasm::SandboxError&)> cache_not_written;
};

// The host configuration the runners use.
wasm::WasmHostConfig runner_host_config(const RunnerSetup& setup);

// `request.default_time` is the user's --time or nothing; the request sent
// carries that text unchanged (checked: InvalidRequest "default_time {}:
// {}") or the current UTC time. A response without results fails with
// Response "no results".
wasm::TelegrafParseResponse run_telegraf_parse_blocking(const RunnerSetup& setup, wasm::TelegrafParseRequest request);

// The response as read, whatever its abi; a module's `error` fails with
// Rejected.
core::VrlResponse run_vrl_blocking(const RunnerSetup& setup, wasm::VrlRequest request);

// The RFC 3339 time of --time, or InvalidRequest "default_time {text}:
// {parser message}".
wasm::DateTime parse_default_time(const std::string& text);

}  // namespace qm::commands
