#include "wasm/host.h"

#include <pthread.h>

#include <fmt/format.h>

#include "platform/time.h"
#include "wasm/sandbox_error.h"
#include "wasm/wasi.h"

#ifndef QM_WASMTIME_BUILD
#define QM_WASMTIME_BUILD "unknown"
#endif

namespace qm::wasm {

namespace {

constexpr std::chrono::milliseconds kEpochPeriod{10};

#if defined(__x86_64__)
constexpr std::string_view kArchitecture = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view kArchitecture = "aarch64";
#else
constexpr std::string_view kArchitecture = "other";
#endif

// The body of `qm-wasm-epoch`: until the stop flag is set, sleep one period
// and advance the epoch. The flag is read before every sleep, so the thread
// ends within one period after it is set. The thread owns a reference to
// the engine, released when it ends.
void tick_epoch(const std::shared_ptr<std::atomic<bool>>& stop, const std::shared_ptr<std::atomic<bool>>& done,
                wasm_engine_t* engine) {
  pthread_setname_np(pthread_self(), "qm-wasm-epoch");
  while (!stop->load(std::memory_order_relaxed)) {
    platform::real_sleeper().sleep(kEpochPeriod);
    wasmtime_engine_increment_epoch(engine);
  }
  wasm_engine_delete(engine);
  done->store(true);
}

// What compiled code depends on: the runtime's build (its version and the
// lock file of the crates it was built from), the target, the compiler with
// its default settings, and the engine settings of this host. A change of
// any of them gives other file names, so old files are never read again.
std::string compatibility_description(const WasmHostConfig& config) {
  return fmt::format("wasmtime {} ({}); target {}-linux; compiler cranelift, defaults; epoch interruption on; fuel {}",
                     WASMTIME_VERSION, QM_WASMTIME_BUILD, kArchitecture, config.fuel ? "on" : "off");
}

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

// "    3: text" gives "text"; anything else nothing.
std::optional<std::string_view> numbered_cause(std::string_view line) {
  line = trim_spaces(line);
  std::size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  if (digits == 0 || line.substr(digits, 2) != ": ") return std::nullopt;
  return line.substr(digits + 2);
}

}  // namespace

std::string runtime_error_text(std::string_view text) {
  if (std::size_t at = text.find("\n\nStack backtrace:"); at != std::string_view::npos) text = text.substr(0, at);
  static constexpr std::string_view kCausedBy = "\n\nCaused by:\n";
  const std::size_t caused = text.find(kCausedBy);
  std::vector<std::string> parts;
  std::string_view head = trim_spaces(text.substr(0, caused));
  if (!head.starts_with("error while executing at wasm backtrace")) {
    std::string line(head);
    for (char& c : line) {
      if (c == '\n') c = ' ';
    }
    parts.push_back(std::move(line));
  }
  if (caused != std::string_view::npos) {
    std::string_view rest = text.substr(caused + kCausedBy.size());
    bool first = true;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (std::optional<std::string_view> cause = numbered_cause(line)) {
        parts.emplace_back(*cause);
      } else if (first || parts.empty()) {
        parts.emplace_back(trim_spaces(line));
      } else if (!trim_spaces(line).empty()) {
        parts.back() += " ";
        parts.back() += trim_spaces(line);
      }
      first = false;
    }
  }
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += ": ";
    joined += part;
  }
  return joined;
}

std::string take_error_text(wasmtime_error_t* error) {
  wasm_name_t message;
  wasmtime_error_message(error, &message);
  std::string text(message.data, message.size);
  wasm_byte_vec_delete(&message);
  wasmtime_error_delete(error);
  return runtime_error_text(text);
}

std::string take_trap_text(wasm_trap_t* trap) {
  wasm_message_t message;
  wasm_trap_message(trap, &message);
  std::string text(message.data, message.size);
  wasm_byte_vec_delete(&message);
  wasm_trap_delete(trap);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return runtime_error_text(text);
}

PreparedModule::~PreparedModule() {
  wasmtime_instance_pre_delete(pre_);
  wasmtime_module_delete(module_);
}

std::unique_ptr<WasmHost> create_wasm_host(const WasmHostConfig& config) {
  std::unique_ptr<WasmHost> host(new WasmHost());
  host->config_ = config;

  wasm_config_t* engine_config = wasm_config_new();
  wasmtime_config_consume_fuel_set(engine_config, config.fuel.has_value());
  wasmtime_config_epoch_interruption_set(engine_config, true);
  // Takes the configuration over, whatever the outcome.
  host->engine_ = wasm_engine_new_with_config(engine_config);
  if (host->engine_ == nullptr) throw SandboxError::compile("the engine could not be created");

  host->linker_ = wasmtime_linker_new(host->engine_);
  if (wasmtime_error_t* error = define_wasi_preview1(host->linker_)) {
    throw SandboxError::compile(take_error_text(error));
  }
  host->compatibility_hash_ = siphash13_zero_key(compatibility_description(config));

  host->epoch_done_->store(false);
  wasm_engine_t* thread_engine = wasmtime_engine_clone(host->engine_);
  try {
    host->epoch_thread_ = std::thread(tick_epoch, host->stop_, host->epoch_done_, thread_engine);
  } catch (const std::system_error& error) {
    host->epoch_done_->store(true);
    wasm_engine_delete(thread_engine);
    throw SandboxError::compile(fmt::format("starting the epoch thread: {}", error.code().message()));
  }
  return host;
}

WasmHost::~WasmHost() {
  stop_->store(true);
  if (epoch_thread_.joinable()) epoch_thread_.join();
  cache_.entries.clear();
  cache_.order.clear();
  if (linker_ != nullptr) wasmtime_linker_delete(linker_);
  if (engine_ != nullptr) wasm_engine_delete(engine_);
}

}  // namespace qm::wasm
