#pragma once
// A sandboxed run: one module as a WASI preview-1 command that reads one
// request on standard input and writes one response on standard output.
//
// The run, in this order:
//   1. a request longer than max_request fails with InvalidRequest
//      "request larger than {max_request} bytes", before the module is
//      looked at;
//   2. the module is resolved (module_cache.h) with its errors;
//   3. a fresh store: our WASI (wasi.h) over the request, an output buffer
//      of max_output bytes and an error buffer of 64 KiB, the wall clock at
//      `wall_clock`; limits of max_memory bytes per memory and
//      max_table_elements elements per table, 1 instance, 4 tables,
//      1 memory (limits.h; a memory.grow or table.grow beyond them answers
//      -1 inside the module, it is no trap, while a module that declares
//      more fails to instantiate); a deadline of max(timeout in ms / 10, 1)
//      epoch ticks; the configured fuel;
//   4. instantiate, find "_start" (a function without parameters and
//      results) and call it.
// The outcome: success, or proc_exit(0): the output bytes. proc_exit with
// another code: Exit with the code and the error output. The deadline:
// Timeout with the configured timeout. Fuel exhausted: OutOfFuel. Anything
// else (a trap, an instantiation that fails, no "_start"): Trap with the
// runtime's text ("failed to find function export `_start`" for a missing
// one; for a table or memory declared over a limit, the limit after it in
// parentheses) and the error output. The error output is read as UTF-8
// with invalid sequences replaced.
#include <string>
#include <string_view>

#include "wasm/host.h"
#include "wasm/module_cache.h"
#include "wasm/rfc3339.h"
#include "wasm/telegraf_protocol.h"

namespace qm::wasm {

// The module's standard output, or a SandboxError.
std::string run_module(WasmHost& host, const ModuleRef& module, std::string_view request, const UnixTime& wall_clock);

// The run followed by the checks of a Telegraf parser module's response:
// a reader error gives Response with the reader's text, an `error` gives
// Rejected with it, an `abi` other than 1 gives Response "module answered
// with abi {}".
RawResponse run_telegraf_module(WasmHost& host, const ModuleRef& module, std::string_view request,
                                const UnixTime& wall_clock);

}  // namespace qm::wasm
