/*
 * Runs one module in a fresh store and turns the way its call ended into the module's output or a
 * SandboxError. run_module checks the request size, resolves the prepared module, fills a
 * WasiState with the request, the output capacity and both clocks, then builds a Store over that
 * state with resource limits, an epoch deadline and optional fuel. instantiate_and_start reports
 * the outcome as a Failure holding the runtime's error or trap or a message of its own, and
 * run_module sorts it in a fixed order: success or exit 0, another exit code, interrupt, out of
 * fuel, then everything else as a trap. Every path calls release, so the error and trap objects a
 * Failure holds are deleted before returning or throwing.
 */
#include "wasm/run.h"

#include <limits>
#include <utility>

#include <fmt/format.h>

#include "core/unicode.h"
#include "wasm/sandbox_error.h"
#include "wasm/wasi.h"

namespace qm::wasm {

namespace {

constexpr char kStart[] = "_start";

// Owns a store with its WASI state.
class Store {
 public:
  // The store is created with the address of `state`, so that WasiState must outlive this object;
  // run_module declares it before the Store, so it is destroyed after it.
  Store(wasm_engine_t* engine, WasiState& state) : store_(wasmtime_store_new(engine, &state, nullptr)) {}
  ~Store() { wasmtime_store_delete(store_); }
  // Copying is deleted so the owned store is deleted exactly once, by the destructor.
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  wasmtime_store_t* get() const { return store_; }
  wasmtime_context_t* context() const { return wasmtime_store_context(store_); }

 private:
  wasmtime_store_t* store_;
};

// How the call ended: nothing (success), or the runtime's error or trap.
struct Failure {
  // error and trap belong to this Failure until release deletes them or failure_text takes them.
  wasmtime_error_t* error = nullptr;
  wasm_trap_t* trap = nullptr;
  std::string message;         // our own, when neither is set
  bool instantiating = false;  // the module was refused before it ran
  // Any one of the three marks a failure; no error, no trap and an empty message means the call
  // succeeded.
  bool failed() const { return error != nullptr || trap != nullptr || !message.empty(); }
};

Failure instantiate_and_start(const PreparedModule& module, wasmtime_context_t* context) {
  Failure failure;
  wasmtime_instance_t instance;
  // The runtime can report a refusal through the returned error or through the trap out-parameter;
  // either one sets `instantiating`, which later lets with_limit append a limit to the text.
  failure.error = wasmtime_instance_pre_instantiate(module.instance_pre(), context, &instance, &failure.trap);
  if (failure.failed()) {
    failure.instantiating = true;
    return failure;
  }

  wasmtime_extern_t start;
  // `sizeof kStart - 1` leaves out the terminating NUL, giving the six-character name. An export
  // named `_start` that is not a function gets the same not-found message.
  if (!wasmtime_instance_export_get(context, &instance, kStart, sizeof kStart - 1, &start) ||
      start.kind != WASMTIME_EXTERN_FUNC) {
    failure.message = fmt::format("failed to find function export `{}`", kStart);
    return failure;
  }
  wasm_functype_t* type = wasmtime_func_type(context, &start.of.func);
  // Only a signature with no parameters and no results is accepted; the type object is deleted as
  // soon as both counts are read.
  const bool no_signature = wasm_functype_params(type)->size == 0 && wasm_functype_results(type)->size == 0;
  wasm_functype_delete(type);
  if (!no_signature) {
    failure.message = fmt::format("the function export `{}` takes parameters or returns results", kStart);
    return failure;
  }
  // Errors and traps raised while `_start` runs leave `instantiating` false, so with_limit is
  // never applied to them.
  failure.error = wasmtime_func_call(context, &start.of.func, nullptr, 0, nullptr, 0, &failure.trap);
  return failure;
}

// The trap's code, when the runtime gave one.
std::optional<wasmtime_trap_code_t> trap_code(const Failure& failure) {
  wasmtime_trap_code_t code;
  // Only a trap can carry a code; a failure with only an error or a message gives nullopt.
  if (failure.trap != nullptr && wasmtime_trap_code(failure.trap, &code)) return code;
  return std::nullopt;
}

// Prefers the trap's text, then the error's, then the message. Each pointer is cleared once its
// text is taken, so release skips it afterwards.
std::string failure_text(Failure& failure) {
  if (failure.trap != nullptr) {
    std::string text = take_trap_text(failure.trap);
    failure.trap = nullptr;
    return text;
  }
  if (failure.error != nullptr) {
    std::string text = take_error_text(failure.error);
    failure.error = nullptr;
    return text;
  }
  return failure.message;
}

// The runtime's text of a module refused for declaring more than the store
// allows, followed by the sandbox's limit, which that text does not name.
std::string with_limit(std::string text, const WasmHostConfig& config) {
  // The first runtime phrase found anywhere in the text decides which limit is appended. For
  // example, "... exceeds memory limits" becomes "... exceeds memory limits (at most 536870912
  // bytes per memory)" with the tests' default max_memory.
  const std::pair<std::string_view, std::string> limits[] = {
      {"exceeds table limits", fmt::format("at most {} elements per table", config.max_table_elements)},
      {"exceeds memory limits", fmt::format("at most {} bytes per memory", config.max_memory)},
      {"table count too high", fmt::format("at most {} tables", kMaxTables)},
      {"memory count too high", fmt::format("at most {} memory", kMaxMemories)},
  };
  for (const auto& [runtime_text, limit] : limits) {
    if (text.find(runtime_text) != std::string::npos) return fmt::format("{} ({})", text, limit);
  }
  return text;
}

// A limit as the store takes it, where a negative number means none.
std::int64_t store_limit(std::uint64_t limit) {
  // Values above the largest int64 are clamped to it instead of being cast to a negative number,
  // which the store would read as no limit; UINT64_MAX becomes 9223372036854775807.
  return static_cast<std::int64_t>(std::min<std::uint64_t>(limit, std::numeric_limits<std::int64_t>::max()));
}

void release(Failure& failure) {
  if (failure.trap != nullptr) wasm_trap_delete(failure.trap);
  if (failure.error != nullptr) wasmtime_error_delete(failure.error);
  // Resetting to an empty Failure leaves nothing to delete, so a second release is harmless.
  failure = Failure{};
}

}  // namespace

std::string run_module(WasmHost& host, const ModuleRef& module, std::string_view request, const UnixTime& wall_clock) {
  const WasmHostConfig& config = host.config();
  // This check comes before resolve_module, so an oversized request fails even for bytes that are
  // not a module. A request of exactly max_request bytes passes.
  if (request.size() > config.max_request) {
    throw SandboxError::invalid_request(fmt::format("request larger than {} bytes", config.max_request));
  }
  const std::shared_ptr<const PreparedModule> prepared = resolve_module(host, module);

  WasiState state;
  state.stdin_bytes.assign(request);
  state.stdout_capacity = config.max_output;
  // unix_nanos saturates, so a far-future wall clock gives the largest 64-bit value instead of
  // overflowing.
  state.wall_clock_ns = unix_nanos(wall_clock);
  state.monotonic_clock = config.monotonic_clock;

  Store store(host.engine(), state);
  // The arguments are, in order: bytes per memory, elements per table, instances, tables,
  // memories.
  wasmtime_store_limiter(store.get(), store_limit(config.max_memory), store_limit(config.max_table_elements),
                         kMaxInstances, kMaxTables, kMaxMemories);
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(config.timeout).count();
  // The timeout in milliseconds divided by 10 with integer division, and at least 1: 50 ms gives 5
  // ticks, and 5 ms gives 0, which is raised to 1.
  wasmtime_context_set_epoch_deadline(store.context(), std::max<std::uint64_t>(milliseconds / 10, 1));
  if (config.fuel) {
    // A failure to set fuel is reported as an instantiation error, before the module is
    // instantiated.
    if (wasmtime_error_t* error = wasmtime_context_set_fuel(store.context(), *config.fuel)) {
      throw SandboxError::instantiate(take_error_text(error));
    }
  }

  Failure failure = instantiate_and_start(*prepared, store.context());
  // A proc_exit(0) still ends the call with a failure, but it counts as success. An exit_code with
  // no value never equals 0, so a run without proc_exit goes on to the checks below.
  if (!failure.failed() || state.exit_code == 0) {
    release(failure);
    return std::move(state.stdout_bytes);
  }
  // The error output is decoded once here because both the Exit and the Trap errors carry it.
  std::string error_output = core::utf8_lossy(state.stderr_bytes);
  if (state.exit_code) {
    release(failure);
    throw SandboxError::exit(*state.exit_code, std::move(error_output));
  }
  const std::optional<wasmtime_trap_code_t> code = trap_code(failure);
  // A nullopt code equals neither trap code, so failures without a code fall through to the
  // general trap.
  if (code == WASMTIME_TRAP_CODE_INTERRUPT) {
    release(failure);
    throw SandboxError::timeout(config.timeout);
  }
  if (code == WASMTIME_TRAP_CODE_OUT_OF_FUEL) {
    release(failure);
    throw SandboxError::out_of_fuel();
  }
  std::string message = failure_text(failure);
  // Only instantiation refusals get a limit appended; a trap while `_start` runs keeps the
  // runtime's text as it is.
  if (failure.instantiating) message = with_limit(std::move(message), config);
  release(failure);
  throw SandboxError::trap(std::move(message), std::move(error_output));
}

// Parse errors become Response errors. The `error` field is checked before `abi`, so a module that
// answers with abi 2 and an error is Rejected rather than flagged for its abi.
RawResponse run_telegraf_module(WasmHost& host, const ModuleRef& module, std::string_view request,
                                const UnixTime& wall_clock) {
  const std::string output = run_module(host, module, request, wall_clock);
  RawResponse response;
  try {
    response = parse_raw_response(output);
  } catch (const core::Error& error) {
    throw SandboxError::response(error.message());
  }
  if (response.error) throw SandboxError::rejected(*response.error);
  if (response.abi != 1) throw SandboxError::response(fmt::format("module answered with abi {}", response.abi));
  return response;
}

}  // namespace qm::wasm
