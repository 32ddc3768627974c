// Arbitrary bytes as a module through the sandbox's whole road, with small
// limits: the check of what it compiles, compilation, linking against our
// WASI, instantiation under the store's limits and a run under a deadline.
// Every outcome is the module's standard output, within its capacity, or a
// SandboxError.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "wasm/host.h"
#include "wasm/run.h"
#include "wasm/sandbox_error.h"

namespace {

constexpr std::uint64_t kOutput = 4096;

qm::wasm::WasmHost& host() {
  static const std::unique_ptr<qm::wasm::WasmHost> host = [] {
    qm::wasm::WasmHostConfig config;
    config.timeout = std::chrono::milliseconds(10);
    config.max_memory = 16ULL << 20;
    config.max_output = kOutput;
    config.max_request = 4096;
    config.max_modules = 1;
    config.max_table_elements = 10000;
    config.max_module_bytes = 1ULL << 20;
    config.max_function_bytes = 4096;
    return qm::wasm::create_wasm_host(config);
  }();
  return *host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const std::string output =
        qm::wasm::run_module(host(), qm::wasm::ModuleRef(bytes), R"({"abi":1})", qm::wasm::UnixTime{1714557600, 0});
    if (output.size() > kOutput) std::abort();
  } catch (const qm::wasm::SandboxError&) {
  }
  return 0;
}
