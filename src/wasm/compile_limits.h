#pragma once
// What the sandbox refuses to compile: a module of more than
// max_module_bytes, or one with a function whose code takes more than
// max_function_bytes (limits.h says why). The check comes before the
// compiled-module files are looked at, so a module over a limit is neither
// compiled nor read from or written to the cache, whatever is there.
#include <cstdint>
#include <string_view>

#include "wasm/host.h"
#include "wasm/module_id.h"

namespace qm::wasm {

// The size of the largest function body in the module's code section, 0
// when there is none. Only the section headers and the bodies' sizes are
// read, as the validator reads them; the scan stops at the first one that
// is not well formed, where the compiler refuses the module anyway.
std::uint64_t largest_function_body(std::string_view module);

// Throws SandboxError Compile "module {id} is {n} bytes, more than the
// {limit} bytes the sandbox compiles" or "module {id} has a function of {n}
// bytes, more than the {limit} bytes the sandbox compiles in one function".
void check_compile_limits(const WasmHostConfig& config, const ModuleId& id, std::string_view module);

}  // namespace qm::wasm
