#pragma once
// Our WASI preview 1: the 46 functions of "wasi_snapshot_preview1" defined
// on a wasmtime linker, over one WasiState per run.
//
// What a module sees:
//   - file descriptors 0, 1 and 2 only: standard input reads the request
//     bytes then end of file; standard output and standard error append to
//     in-memory buffers of fixed capacity (a write that does not fit writes
//     what fits, and once nothing fits fails with ENOSPC); no preopened
//     directory, so every path operation fails (EBADF on an unknown
//     descriptor, ENOTDIR on the standard streams) and libc's open() fails
//     with ENOTCAPABLE; sockets fail likewise;
//   - one argument, "module", and no environment variables;
//   - a wall clock fixed at the run's default time (1 ns resolution); the
//     monotonic clock (and the CPU-time clocks) read the host's steady clock
//     (WasmHostConfig::monotonic_clock);
//   - random_get gives the bytes 0, 1, ..., 31, 0, 1, ... in this order;
//   - poll_oneoff reports the standard streams ready at once and a clock
//     subscription as elapsed at once: a run never sleeps in the host, where
//     the run's deadline could not interrupt it;
//   - proc_exit ends the run with its code (the run reads `exit_code`).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <wasmtime.h>

#include "platform/time.h"

namespace qm::wasm {

inline constexpr std::size_t kStderrCapacity = 65536;

// What one run's WASI functions work on; the store's data.
struct WasiState {
  std::string stdin_bytes;
  std::size_t stdin_offset = 0;
  std::string stdout_bytes;
  std::size_t stdout_capacity = 0;
  std::string stderr_bytes;
  std::size_t stderr_capacity = kStderrCapacity;
  std::vector<std::string> args{"module"};
  std::uint64_t wall_clock_ns = 0;  // since 1970-01-01T00:00:00Z
  const platform::MonotonicClock* monotonic_clock = &platform::monotonic_clock();
  std::uint64_t random_position = 0;
  std::array<bool, 3> closed{};
  // Set by proc_exit, which then stops the module with a trap.
  std::optional<std::int32_t> exit_code;
};

// Defines the 46 functions on the linker. Returns the runtime's error, or
// nullptr when all were defined.
wasmtime_error_t* define_wasi_preview1(wasmtime_linker_t* linker);

}  // namespace qm::wasm
