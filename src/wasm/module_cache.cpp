#include "wasm/module_cache.h"

#include <unistd.h>

#include <atomic>
#include <optional>

#include <fmt/format.h>

#include "wasm/compile_limits.h"
#include "wasm/compiled_file.h"
#include "wasm/sandbox_error.h"

namespace qm::wasm {

namespace fs = std::filesystem;

// The host's private members, for the loading steps below.
class ModuleLoader {
 public:
  static std::shared_mutex& cache_lock(const WasmHost& host) { return host.cache_lock_; }
  static ModuleCache& cache(WasmHost& host) { return host.cache_; }
  static const ModuleCache& cache(const WasmHost& host) { return host.cache_; }
  static std::mutex& compile_lock(WasmHost& host) { return host.compile_lock_; }
};

namespace {

std::atomic<std::uint64_t> temporary_counter{0};

// Whether a compiled-module file may be loaded: native code the runtime
// trusts, so only a regular file of the running user that nobody else can
// change.
bool is_trusted_file(platform::FileSystem& files, const fs::path& path) {
  try {
    const platform::FileInfo info = files.stat(path, false);
    return info.type == platform::FileType::Regular && info.owner == files.user_id() && (info.mode & 022) == 0;
  } catch (const core::Error&) {
    return false;
  }
}

// The compiled module of the file at `path`, or nullptr when there is none
// that can be used.
wasmtime_module_t* load_compiled_file(const WasmHost& host, const fs::path& path) {
  platform::FileSystem& files = *host.config().files;
  if (!is_trusted_file(files, path)) return nullptr;
  std::string bytes;
  try {
    bytes = files.read_file(path, kMaxCompiledModuleBytes);
  } catch (const core::Error&) {
    return nullptr;
  }
  // The runtime checks little of what it loads: a changed byte of the code
  // would run as it is.
  const std::optional<std::string_view> code = checked_code(bytes);
  if (!code) return nullptr;
  wasmtime_module_t* module = nullptr;
  wasmtime_error_t* error = wasmtime_module_deserialize(
      host.engine(), reinterpret_cast<const std::uint8_t*>(code->data()), code->size(), &module);
  if (error != nullptr) {
    wasmtime_error_delete(error);
    return nullptr;
  }
  return module;
}

wasmtime_module_t* compile(const WasmHost& host, std::string_view bytes) {
  wasmtime_module_t* module = nullptr;
  if (wasmtime_error_t* error = wasmtime_module_new(host.engine(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                    bytes.size(), &module)) {
    throw SandboxError::compile(take_error_text(error));
  }
  return module;
}

// Stores `file` under `path`, through a sibling temporary file renamed into
// place, making the folder (owner-only) first; gives the reason when it
// cannot. Nothing of the temporary file is left after a failure: write_file
// removes its own, and the one that could not be renamed is removed here.
std::optional<std::string> store_compiled_file(platform::FileSystem& files, const fs::path& path,
                                               std::string_view file) {
  const fs::path dir = path.parent_path();
  try {
    files.create_directories(dir, platform::Access::Private);
  } catch (const core::Error& error) {
    return fmt::format("creating {}: {}", dir.string(), error.what());
  }
  const fs::path temporary = dir / fmt::format("tmp{}-{}", ::getpid(), temporary_counter.fetch_add(1));
  try {
    files.write_file(temporary, file, platform::Access::Private);
  } catch (const core::Error& error) {
    return std::string(error.what());
  }
  try {
    files.rename_file(temporary, path);
  } catch (const core::Error& error) {
    try {
      files.remove_file(temporary);
    } catch (const core::Error&) {
      // Left where it is: the failed rename is what the caller hears of.
    }
    return std::string(error.what());
  }
  return std::nullopt;
}

// Compiles the bytes and stores the compiled code under `path`. The file
// only spares later runs the compiling: when it cannot be stored, the host's
// `cache_not_written` is told and the module is used all the same.
wasmtime_module_t* compile_to_file(const WasmHost& host, std::string_view bytes, const fs::path& path) {
  std::unique_ptr<wasmtime_module_t, void (*)(wasmtime_module_t*)> module(compile(host, bytes), wasmtime_module_delete);
  std::optional<std::string> failure;
  wasm_byte_vec_t serialised;
  if (wasmtime_error_t* error = wasmtime_module_serialize(module.get(), &serialised)) {
    failure = take_error_text(error);
  } else {
    const std::string file = compiled_file(std::string_view(serialised.data, serialised.size));
    wasm_byte_vec_delete(&serialised);
    failure = store_compiled_file(*host.config().files, path, file);
  }
  if (failure && host.config().cache_not_written) {
    host.config().cache_not_written(SandboxError::cache(path, std::move(*failure)));
  }
  return module.release();
}

}  // namespace

std::string compiled_module_file_name(const ModuleId& id, std::uint64_t compatibility_hash) {
  return fmt::format("{}-{:016x}.cwasm", id.hex(), compatibility_hash);
}

bool is_module_loaded(const WasmHost& host, const ModuleId& id) {
  std::shared_lock lock(ModuleLoader::cache_lock(host));
  return ModuleLoader::cache(host).entries.contains(id);
}

ModuleId load_module(WasmHost& host, std::string_view bytes) {
  const ModuleId id = module_id(bytes);
  if (is_module_loaded(host, id)) return id;
  check_compile_limits(host.config(), id, bytes);
  std::lock_guard compile_lock(ModuleLoader::compile_lock(host));
  if (is_module_loaded(host, id)) return id;

  wasmtime_module_t* module = nullptr;
  if (const std::optional<fs::path>& dir = host.config().module_cache_dir) {
    const fs::path path = *dir / compiled_module_file_name(id, host.compatibility_hash());
    module = load_compiled_file(host, path);
    if (module == nullptr) module = compile_to_file(host, bytes, path);
  } else {
    module = compile(host, bytes);
  }

  wasmtime_instance_pre_t* pre = nullptr;
  if (wasmtime_error_t* error = wasmtime_linker_instantiate_pre(host.linker(), module, &pre)) {
    wasmtime_module_delete(module);
    throw SandboxError::instantiate(take_error_text(error));
  }
  auto prepared = std::make_shared<const PreparedModule>(module, pre);

  std::unique_lock cache_lock(ModuleLoader::cache_lock(host));
  ModuleCache& cache = ModuleLoader::cache(host);
  const std::size_t capacity = host.config().max_modules == 0 ? 1 : host.config().max_modules;
  auto [it, inserted] = cache.entries.insert_or_assign(id, std::move(prepared));
  if (inserted) {
    cache.order.push_back(id);
    while (cache.order.size() > capacity) {
      cache.entries.erase(cache.order.front());
      cache.order.pop_front();
    }
  }
  return id;
}

std::shared_ptr<const PreparedModule> resolve_module(WasmHost& host, const ModuleRef& module) {
  const ModuleId id = std::holds_alternative<ModuleId>(module) ? std::get<ModuleId>(module)
                                                               : load_module(host, std::get<std::string_view>(module));
  std::shared_lock lock(ModuleLoader::cache_lock(host));
  const ModuleCache& cache = ModuleLoader::cache(host);
  auto it = cache.entries.find(id);
  if (it == cache.entries.end()) throw SandboxError::not_loaded(id);
  return it->second;
}

}  // namespace qm::wasm
