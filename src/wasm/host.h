#pragma once
// The WebAssembly sandbox host: one engine, one linker offering our WASI
// preview 1 (wasi.h) and nothing else, the caches of compiled modules
// (module_cache.h) and one thread, `qm-wasm-epoch`, that advances the
// engine's epoch every 10 ms so that a run can be stopped when its time is
// up (run.h).
//
// A host is short-lived: a tool run creates one with `create_wasm_host`,
// loads and runs one module in it, and destroys it, which stops and joins
// the epoch thread. Only the compiled-module files outlive it.
//
// Engine settings on top of the runtime's defaults: epoch interruption on;
// fuel metering on exactly when `fuel` is set.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <unordered_map>

#include <wasmtime.h>

#include "platform/files.h"
#include "platform/time.h"
#include "wasm/limits.h"
#include "wasm/module_id.h"
#include "wasm/sandbox_error.h"

namespace qm::wasm {

struct WasmHostConfig {
  // When set, every run starts with this much fuel; when not, fuel is not
  // metered at all.
  std::optional<std::uint64_t> fuel;
  // Folder of the compiled-module files, made when the first one is stored;
  // none: compiled in memory on every load, nothing written.
  std::optional<std::filesystem::path> module_cache_dir;
  // Told of a compiled-module file that could not be stored (a SandboxError
  // of kind Cache: the file's path and the reason), while the module loads
  // all the same (module_cache.h). Called on the loading thread with the
  // host's compile lock held; when empty, nobody hears of it.
  std::function<void(const SandboxError&)> cache_not_written;
  // Wall-clock budget of one run.
  std::chrono::nanoseconds timeout = std::chrono::seconds(5);
  std::uint64_t max_memory = 512ULL << 20;  // largest linear memory of a run
  std::uint64_t max_output = 32ULL << 20;   // capacity of a run's standard output
  std::uint64_t max_request = 32ULL << 20;  // largest request (standard input)
  std::uint64_t max_modules = 8;            // modules kept in memory; 0 counts as 1
  // Elements of one table of a run (the count of tables, memories and
  // instances is fixed: limits.h).
  std::uint64_t max_table_elements = kMaxTableElements;
  // What is compiled: the module's size and the code of one function.
  std::uint64_t max_module_bytes = kMaxModuleBytes;
  std::uint64_t max_function_bytes = kMaxFunctionBytes;
  // Where the compiled-module files are read and written.
  platform::FileSystem* files = &platform::real_file_system();
  // What the modules' monotonic and CPU-time clocks read.
  const platform::MonotonicClock* monotonic_clock = &platform::monotonic_clock();
};

// A compiled module linked against the host's WASI, ready to be instantiated
// into a fresh store for each run.
class PreparedModule {
 public:
  PreparedModule(wasmtime_module_t* module, wasmtime_instance_pre_t* pre) : module_(module), pre_(pre) {}
  ~PreparedModule();
  PreparedModule(const PreparedModule&) = delete;
  PreparedModule& operator=(const PreparedModule&) = delete;
  const wasmtime_instance_pre_t* instance_pre() const { return pre_; }

 private:
  wasmtime_module_t* module_;
  wasmtime_instance_pre_t* pre_;
};

// The loaded modules of a host, at most `capacity` of them, evicted in the
// order they were first inserted.
struct ModuleCache {
  std::unordered_map<ModuleId, std::shared_ptr<const PreparedModule>, ModuleIdHash> entries;
  std::deque<ModuleId> order;  // oldest first
};

class WasmHost {
 public:
  ~WasmHost();  // stops and joins the epoch thread, then releases the rest
  WasmHost(const WasmHost&) = delete;
  WasmHost& operator=(const WasmHost&) = delete;

  const WasmHostConfig& config() const { return config_; }
  wasm_engine_t* engine() const { return engine_; }
  const wasmtime_linker_t* linker() const { return linker_; }
  // The 64-bit hash of the engine's compiled-code compatibility (the
  // runtime's build and the engine settings), part of the names of
  // compiled-module files.
  std::uint64_t compatibility_hash() const { return compatibility_hash_; }
  // Whether the epoch thread is still running.
  bool epoch_thread_running() const { return !epoch_done_->load(); }

 private:
  friend std::unique_ptr<WasmHost> create_wasm_host(const WasmHostConfig& config);
  friend class ModuleLoader;
  WasmHost() = default;

  WasmHostConfig config_;
  wasm_engine_t* engine_ = nullptr;
  wasmtime_linker_t* linker_ = nullptr;
  std::uint64_t compatibility_hash_ = 0;
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> epoch_done_ = std::make_shared<std::atomic<bool>>(true);
  mutable std::shared_mutex cache_lock_;
  ModuleCache cache_;
  std::mutex compile_lock_;
  std::thread epoch_thread_;
};

// Builds a host; a failure releases what was built and throws SandboxError:
// Compile with the runtime's text when the engine or the linker cannot be
// made, Compile "starting the epoch thread: {reason}" when the thread cannot
// start. Nothing is written: the compiled-module folder is made when the
// first file is stored in it.
std::unique_ptr<WasmHost> create_wasm_host(const WasmHostConfig& config);

// The runtime's text of an error, as one line: its message, then each cause
// after ": " (the runtime's backtrace left out).
std::string runtime_error_text(std::string_view debug_text);
std::string take_error_text(wasmtime_error_t* error);  // and deletes the error
std::string take_trap_text(wasm_trap_t* trap);         // and deletes the trap

}  // namespace qm::wasm
