// Our WASI functions as a module calls them, with fuzzed arguments and
// memory. A fixed driver module reads the input (its request) into its
// memory from byte 16 and treats it as a list of calls of 73 bytes each:
// one byte choosing the function, then nine 8-byte argument slots (an i32
// argument is the low half of its slot). The calls work on that same
// memory, so their pointers, lengths and buffers are the input's. A run
// ends with the module's output, within its capacity, or a SandboxError.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <wasmtime.h>

#include "wasm/host.h"
#include "wasm/module_cache.h"
#include "wasm/run.h"
#include "wasm/sandbox_error.h"

namespace {

constexpr std::uint64_t kOutput = 256;

// The functions of "wasi_snapshot_preview1" as a module declares them: 'i'
// an i32 parameter, 'I' an i64; every one but proc_exit returns an errno.
struct Import {
  std::string_view name;
  std::string_view params;
};

constexpr Import kImports[] = {
    {"args_get", "ii"},
    {"args_sizes_get", "ii"},
    {"environ_get", "ii"},
    {"environ_sizes_get", "ii"},
    {"clock_res_get", "ii"},
    {"clock_time_get", "iIi"},
    {"fd_advise", "iIIi"},
    {"fd_allocate", "iII"},
    {"fd_close", "i"},
    {"fd_datasync", "i"},
    {"fd_fdstat_get", "ii"},
    {"fd_fdstat_set_flags", "ii"},
    {"fd_fdstat_set_rights", "iII"},
    {"fd_filestat_get", "ii"},
    {"fd_filestat_set_size", "iI"},
    {"fd_filestat_set_times", "iIIi"},
    {"fd_pread", "iiiIi"},
    {"fd_prestat_get", "ii"},
    {"fd_prestat_dir_name", "iii"},
    {"fd_pwrite", "iiiIi"},
    {"fd_read", "iiii"},
    {"fd_readdir", "iiiIi"},
    {"fd_renumber", "ii"},
    {"fd_seek", "iIii"},
    {"fd_sync", "i"},
    {"fd_tell", "ii"},
    {"fd_write", "iiii"},
    {"path_create_directory", "iii"},
    {"path_filestat_get", "iiiii"},
    {"path_filestat_set_times", "iiiiIIi"},
    {"path_link", "iiiiiii"},
    {"path_open", "iiiiiIIii"},
    {"path_readlink", "iiiiii"},
    {"path_remove_directory", "iii"},
    {"path_rename", "iiiiii"},
    {"path_symlink", "iiiii"},
    {"path_unlink_file", "iii"},
    {"poll_oneoff", "iiii"},
    {"proc_exit", "i"},
    {"proc_raise", "i"},
    {"sched_yield", ""},
    {"random_get", "ii"},
    {"sock_accept", "iii"},
    {"sock_recv", "iiiiii"},
    {"sock_send", "iiiii"},
    {"sock_shutdown", "ii"},
};
constexpr std::size_t kCount = std::size(kImports);
constexpr std::string_view kExit = "proc_exit";

std::string driver_text() {
  std::string text = "(module\n";
  for (std::size_t i = 0; i < kCount; ++i) {
    const Import& f = kImports[i];
    text += fmt::format("(import \"wasi_snapshot_preview1\" \"{}\" (func $w{} (param", f.name, i);
    for (char p : f.params) text += p == 'I' ? " i64" : " i32";
    text += f.name == kExit ? ")))\n" : ") (result i32)))\n";
  }
  text += R"((memory (export "memory") 1)
(func (export "_start")
  (local $at i32) (local $end i32)
  (local $a0 i64) (local $a1 i64) (local $a2 i64) (local $a3 i64) (local $a4 i64)
  (local $a5 i64) (local $a6 i64) (local $a7 i64) (local $a8 i64)
  (i32.store (i32.const 0) (i32.const 16))
  (i32.store (i32.const 4) (i32.const 65520))
  (drop (call $w20 (i32.const 0) (i32.const 0) (i32.const 1) (i32.const 8)))
  (local.set $at (i32.const 16))
  (local.set $end (i32.add (i32.const 16) (i32.load (i32.const 8))))
  (block $done
    (loop $next
      (br_if $done (i32.gt_u (i32.add (local.get $at) (i32.const 73)) (local.get $end)))
)";
  for (int a = 0; a < 9; ++a) {
    text += fmt::format("(local.set $a{} (i64.load offset={} (local.get $at)))\n", a, 1 + 8 * a);
  }
  text += "(block $called\n";
  for (std::size_t i = kCount; i-- > 0;) text += fmt::format("(block $c{}\n", i);
  text += "(br_table";
  for (std::size_t i = 0; i < kCount; ++i) text += fmt::format(" $c{}", i);
  text += fmt::format(" $c0 (i32.rem_u (i32.load8_u (local.get $at)) (i32.const {})))\n", kCount);
  for (std::size_t i = 0; i < kCount; ++i) {
    const Import& f = kImports[i];
    text += fmt::format(")\n{}(call $w{}", f.name == kExit ? "" : "(drop ", i);
    for (std::size_t a = 0; a < f.params.size(); ++a) {
      text +=
          f.params[a] == 'I' ? fmt::format(" (local.get $a{})", a) : fmt::format(" (i32.wrap_i64 (local.get $a{}))", a);
    }
    text += f.name == kExit ? ")\n(br $called)\n" : "))\n(br $called)\n";
  }
  text += R"()
      (local.set $at (i32.add (local.get $at) (i32.const 73)))
      (br $next))))
))";
  return text;
}

struct Driver {
  std::unique_ptr<qm::wasm::WasmHost> host;
  qm::wasm::ModuleId id;
};

Driver& driver() {
  static Driver driver = [] {
    qm::wasm::WasmHostConfig config;
    config.timeout = std::chrono::seconds(1);
    config.max_output = kOutput;
    config.max_request = 65520;
    Driver d{qm::wasm::create_wasm_host(config), {}};
    const std::string text = driver_text();
    wasm_byte_vec_t binary;
    if (wasmtime_error_t* error = wasmtime_wat2wasm(text.data(), text.size(), &binary)) {
      fmt::print(stderr, "the driver module does not assemble: {}\n", qm::wasm::take_error_text(error));
      std::abort();
    }
    d.id = qm::wasm::load_module(*d.host, std::string_view(binary.data, binary.size));
    wasm_byte_vec_delete(&binary);
    return d;
  }();
  return driver;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Driver& d = driver();
  const std::string_view calls(reinterpret_cast<const char*>(data), size);
  try {
    const std::string output =
        qm::wasm::run_module(*d.host, qm::wasm::ModuleRef(d.id), calls, qm::wasm::UnixTime{1714557600, 0});
    if (output.size() > kOutput) std::abort();
  } catch (const qm::wasm::SandboxError& error) {
    // A run ends by the module's own doing; any other way is a fault of
    // the host.
    using Kind = qm::wasm::SandboxError::Kind;
    if (error.kind() != Kind::Exit && error.kind() != Kind::InvalidRequest) {
      fmt::print(stderr, "{}\n", error.what());
      std::abort();
    }
  }
  return 0;
}
