/*
 * Implements the WASI preview1 imports for a sandboxed module against in-memory state only:
 * arguments from WasiState, an empty environment, stdin as a byte string, and stdout and stderr as
 * capped buffers. Clocks come from the state, and random bytes come from a counter; no file,
 * directory or socket is reachable. define_wasi_preview1 registers each kFunctions entry with the
 * linker, with a type built from its parameter string and call_function as the shared trampoline.
 * call_function wraps the arguments in a Call, which reaches guest memory little-endian and the
 * WasiState, then turns the handler's outcome into a WASI code or a trap.
 */
#include "wasm/wasi.h"

#include <chrono>
#include <string_view>

#include "wasm/wasi_call.h"

namespace qm::wasm {

namespace wasi {

// Looks up the caller's export named "memory" once per Call and caches its data pointer and size.
// A missing export, or one of another kind, throws NoMemory, which call_function turns into a
// trap.
void Call::load_memory() {
  if (loaded_) return;
  wasmtime_extern_t item;
  if (!wasmtime_caller_export_get(caller_, "memory", 6, &item)) throw NoMemory{};
  if (item.kind != WASMTIME_EXTERN_MEMORY) {
    wasmtime_extern_delete(&item);
    throw NoMemory{};
  }
  wasmtime_context_t* context = wasmtime_caller_context(caller_);
  data_ = wasmtime_memory_data(context, &item.of.memory);
  size_ = wasmtime_memory_data_size(context, &item.of.memory);
  loaded_ = true;
}

// Reads `width` bytes little-endian from the range bytes() returns: 0x34 then 0x12 with width 2
// give 0x1234.
std::uint64_t Call::load(std::uint32_t address, unsigned width) {
  const std::uint8_t* p = bytes(address, width);
  std::uint64_t value = 0;
  for (unsigned i = 0; i < width; ++i) value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return value;
}

// Writes the low `width` bytes of value, least significant first, mirroring load.
void Call::store(std::uint32_t address, std::uint64_t value, unsigned width) {
  std::uint8_t* p = bytes(address, width);
  for (unsigned i = 0; i < width; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

namespace {

constexpr std::uint8_t kFiletypeUnknown = 0;
constexpr std::uint64_t kRightFdRead = 1ULL << 1;
constexpr std::uint64_t kRightFdWrite = 1ULL << 6;
constexpr std::uint64_t kRightPollReadWrite = 1ULL << 27;
constexpr std::uint32_t kClockRealtime = 0;
constexpr std::uint32_t kClockThreadCputime = 3;
constexpr std::uint8_t kEventClock = 0;
constexpr std::uint8_t kEventFdRead = 1;
constexpr std::uint8_t kEventFdWrite = 2;

// Only descriptors 0, 1 and 2 exist, and each stays usable until fd_close marks it in closed. The
// fd <= 2 test runs first, so closed is never indexed past them.
bool is_open(Call& call, std::uint32_t fd) { return fd <= 2 && !call.state().closed[fd]; }

// The answer for a descriptor the module may not use this way: EBADF for an
// unknown one, `for_stream` for a standard stream.
std::int32_t refuse(Call& call, std::uint32_t fd, std::int32_t for_stream) {
  return is_open(call, fd) ? for_stream : kBadf;
}

// --- arguments and environment ---------------------------------------------

std::int32_t args_get(Call& call) {
  std::uint32_t argv = call.u32(0), buffer = call.u32(1);
  for (const std::string& arg : call.state().args) {
    call.store_u32(argv, buffer);
    argv += 4;
    call.store_bytes(buffer, arg);
    call.store_u8(buffer + static_cast<std::uint32_t>(arg.size()), 0);
    buffer += static_cast<std::uint32_t>(arg.size() + 1);
  }
  return kSuccess;
}

// Stores the argument count and the total byte length, each NUL included: {"a", "bc"} gives 2 and
// 5.
std::int32_t args_sizes_get(Call& call) {
  std::uint32_t size = 0;
  for (const std::string& arg : call.state().args) size += static_cast<std::uint32_t>(arg.size() + 1);
  call.store_u32(call.u32(0), static_cast<std::uint32_t>(call.state().args.size()));
  call.store_u32(call.u32(1), size);
  return kSuccess;
}

std::int32_t environ_get(Call&) { return kSuccess; }

// The environment is empty, with zero variables and zero bytes, so environ_get has nothing to
// write.
std::int32_t environ_sizes_get(Call& call) {
  call.store_u32(call.u32(0), 0);
  call.store_u32(call.u32(1), 0);
  return kSuccess;
}

// --- clocks and randomness ----------------------------------------------------

std::int32_t clock_res_get(Call& call) {
  // Ids from kClockRealtime to kClockThreadCputime all report a resolution of 1 ns; any higher id
  // is kInval.
  if (call.u32(0) > kClockThreadCputime) return kInval;
  call.store_u64(call.u32(1), 1);
  return kSuccess;
}

// The realtime clock returns state().wall_clock_ns unchanged on every call. The other known ids
// read monotonic_clock as nanoseconds since its epoch. The i64 precision argument is not read.
std::int32_t clock_time_get(Call& call) {
  const std::uint32_t id = call.u32(0);
  if (id > kClockThreadCputime) return kInval;
  std::uint64_t now = call.state().wall_clock_ns;
  if (id != kClockRealtime) {
    const auto since_start = call.state().monotonic_clock->now().time_since_epoch();
    now = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_start).count());
  }
  call.store_u64(call.u32(2), now);
  return kSuccess;
}

// Each byte is a state counter mod 32, and the counter carries over between calls: from position
// 30, four bytes are 30, 31, 0, 1. A run thus gets the same bytes for the same sequence of calls.
std::int32_t random_get(Call& call) {
  const std::uint32_t length = call.u32(1);
  std::uint8_t* out = call.bytes(call.u32(0), length);
  WasiState& state = call.state();
  for (std::uint32_t i = 0; i < length; ++i) out[i] = static_cast<std::uint8_t>(state.random_position++ % 32);
  return kSuccess;
}

// --- standard streams ---------------------------------------------------------

std::int32_t fd_read(Call& call) {
  const std::uint32_t fd = call.u32(0);
  // Only descriptor 0 reads; for any other descriptor, open or not, refuse also yields kBadf.
  if (fd != 0 || !is_open(call, fd)) return refuse(call, fd, kBadf);
  WasiState& state = call.state();
  std::uint32_t iov = call.u32(1);
  std::uint64_t total = 0;
  // Each iovec is 8 bytes: a buffer address, then a length. Bytes are copied from stdin_offset on,
  // and a take shorter than the iovec means stdin is used up and ends the loop. With 5 bytes left
  // and iovecs of 3 and 4, it copies 3 then 2 and reports 5; once stdin is exhausted it reports 0.
  for (std::uint32_t i = 0; i < call.u32(2); ++i, iov += 8) {
    const std::uint32_t length = call.load_u32(iov + 4);
    const std::size_t take = std::min<std::size_t>(length, state.stdin_bytes.size() - state.stdin_offset);
    call.store_bytes(call.load_u32(iov), std::string_view(state.stdin_bytes).substr(state.stdin_offset, take));
    state.stdin_offset += take;
    total += take;
    if (take < length) break;
  }
  call.store_u32(call.u32(3), static_cast<std::uint32_t>(total));
  return kSuccess;
}

std::int32_t fd_write(Call& call) {
  const std::uint32_t fd = call.u32(0);
  // Only descriptors 1 and 2 write; descriptor 0 gets kBadf through refuse.
  if ((fd != 1 && fd != 2) || !is_open(call, fd)) return refuse(call, fd, kBadf);
  WasiState& state = call.state();
  std::string& buffer = fd == 1 ? state.stdout_bytes : state.stderr_bytes;
  // Every append is cut to capacity - buffer.size(), so the buffer never exceeds its capacity and
  // that subtraction cannot wrap.
  const std::size_t capacity = fd == 1 ? state.stdout_capacity : state.stderr_capacity;
  std::uint32_t iov = call.u32(1);
  std::uint64_t total = 0;
  bool wanted = false;
  for (std::uint32_t i = 0; i < call.u32(2); ++i, iov += 8) {
    const std::uint32_t length = call.load_u32(iov + 4);
    // The whole iovec range is fetched, even when only part of it will fit.
    const std::uint8_t* data = call.bytes(call.load_u32(iov), length);
    if (length > 0) wanted = true;
    const std::size_t take = std::min<std::size_t>(length, capacity - buffer.size());
    buffer.append(reinterpret_cast<const char*>(data), take);
    total += take;
    if (take < length) break;
  }
  // Output past capacity is dropped as a short write; only a write that wanted bytes and stored
  // none is kNospc. With capacity 10 and 8 bytes held, a 5-byte write keeps 2 and reports 2, and
  // the next reports kNospc. A write of only empty iovecs succeeds with 0.
  if (wanted && total == 0) return kNospc;
  call.store_u32(call.u32(3), static_cast<std::uint32_t>(total));
  return kSuccess;
}

std::int32_t fd_fdstat_get(Call& call) {
  const std::uint32_t fd = call.u32(0);
  if (!is_open(call, fd)) return kBadf;
  const std::uint32_t out = call.u32(1);
  // Standard input gets the read right and the two outputs the write right; all three may be
  // polled.
  const std::uint64_t rights = (fd == 0 ? kRightFdRead : kRightFdWrite) | kRightPollReadWrite;
  // The whole 24-byte record is fetched before any store to it. Filetype, flags and padding are
  // zero, and the inheriting rights at offset 16 are none.
  call.bytes(out, 24);
  call.store_u8(out, kFiletypeUnknown);
  call.store_u8(out + 1, 0);
  call.store_u16(out + 2, 0);
  call.store_u32(out + 4, 0);
  call.store_u64(out + 8, rights);
  call.store_u64(out + 16, 0);
  return kSuccess;
}

std::int32_t fd_filestat_get(Call& call) {
  if (!is_open(call, call.u32(0))) return kBadf;
  // The 64-byte filestat is zeroed, so sizes and times read 0; byte 16 holds the filetype.
  std::uint8_t* out = call.bytes(call.u32(1), 64);
  std::memset(out, 0, 64);
  out[16] = kFiletypeUnknown;
  return kSuccess;
}

std::int32_t fd_close(Call& call) {
  const std::uint32_t fd = call.u32(0);
  if (!is_open(call, fd)) return kBadf;
  // Afterwards, every handler that tests is_open on this descriptor answers kBadf.
  call.state().closed[fd] = true;
  return kSuccess;
}

// Operations that change nothing for an in-memory stream.
std::int32_t fd_nothing_to_do(Call& call) { return refuse(call, call.u32(0), kSuccess); }
// Operations a stream cannot do.
std::int32_t fd_not_seekable(Call& call) { return refuse(call, call.u32(0), kSpipe); }
std::int32_t fd_not_supported(Call& call) { return refuse(call, call.u32(0), kNotsup); }
std::int32_t fd_not_directory(Call& call) { return refuse(call, call.u32(0), kNotdir); }
std::int32_t fd_not_socket(Call& call) { return refuse(call, call.u32(0), kNotsock); }
// No descriptor is a preopened directory.
std::int32_t fd_prestat(Call& call) { return refuse(call, call.u32(0), kBadf); }

// Both descriptors must be open to get kNotsup; otherwise the answer is kBadf.
std::int32_t fd_renumber(Call& call) {
  if (!is_open(call, call.u32(0)) || !is_open(call, call.u32(1))) return kBadf;
  return kNotsup;
}

// path_symlink names its directory descriptor third.
std::int32_t path_symlink(Call& call) { return refuse(call, call.u32(2), kNotdir); }
// path_link and path_rename: both descriptors must be directories.
std::int32_t path_two_dirs(Call& call, std::size_t second) {
  if (!is_open(call, call.u32(0)) || !is_open(call, call.u32(second))) return kBadf;
  return kNotdir;
}
std::int32_t path_link(Call& call) { return path_two_dirs(call, 4); }
std::int32_t path_rename(Call& call) { return path_two_dirs(call, 3); }

// --- polling, scheduling, signals -----------------------------------------------

std::int32_t poll_oneoff(Call& call) {
  // Subscriptions are 48 bytes and events 32. Both whole arrays are fetched up front, with sizes
  // computed in 64 bits so a large count cannot wrap. A count of zero is kInval.
  const std::uint32_t in = call.u32(0), out = call.u32(1), count = call.u32(2);
  if (count == 0) return kInval;
  call.bytes(in, std::uint64_t{count} * 48);
  call.bytes(out, std::uint64_t{count} * 32);
  WasiState& state = call.state();
  // Streams are always ready; clocks elapse at once, but only when no stream
  // event is reported, as a real poll would return before the timeout.
  bool any_stream = false;
  // Any tag other than a clock, an unknown one included, counts as a stream event.
  for (std::uint32_t i = 0; i < count; ++i) {
    if (call.bytes(in + i * 48 + 8, 1)[0] != kEventClock) any_stream = true;
  }
  std::uint32_t events = 0;
  // Events are packed, one per reported subscription. With a clock and a read of stdin, only the
  // read is reported, with the bytes left on stdin, and the count is 1. With clocks alone, every
  // clock fires at once with no error.
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t sub = in + i * 48;
    const std::uint8_t tag = call.bytes(sub + 8, 1)[0];
    if (tag == kEventClock && any_stream) continue;
    const std::uint32_t event = out + events * 32;
    call.bytes(event, 32);
    std::memset(call.bytes(event, 32), 0, 32);
    // Each event echoes the subscription's userdata (its first 8 bytes) and its tag.
    call.store_u64(event, call.load_u64(sub));
    call.store_u8(event + 10, tag);
    if (tag == kEventFdRead || tag == kEventFdWrite) {
      const std::uint32_t fd = call.load_u32(sub + 16);
      const bool readable = tag == kEventFdRead && fd == 0 && is_open(call, 0);
      const bool writable = tag == kEventFdWrite && (fd == 1 || fd == 2) && is_open(call, fd);
      // A read that is not on open descriptor 0, or a write that is not on open 1 or 2, puts kBadf
      // in the event's error field. A ready stream reports the bytes left to read or the room left
      // in its buffer.
      if (!readable && !writable) {
        call.store_u16(event + 8, static_cast<std::uint16_t>(kBadf));
      } else if (readable) {
        call.store_u64(event + 16, state.stdin_bytes.size() - state.stdin_offset);
      } else {
        const std::string& buffer = fd == 1 ? state.stdout_bytes : state.stderr_bytes;
        const std::size_t capacity = fd == 1 ? state.stdout_capacity : state.stderr_capacity;
        call.store_u64(event + 16, capacity - buffer.size());
      }
    } else if (tag != kEventClock) {
      // An unknown tag is reported as kInval in its own event rather than failing the whole call.
      call.store_u16(event + 8, static_cast<std::uint16_t>(kInval));
    }
    ++events;
  }
  call.store_u32(call.u32(3), events);
  return kSuccess;
}

// sched_yield has nothing to wait for; proc_raise is answered with kNosys.
std::int32_t sched_yield(Call&) { return kSuccess; }
std::int32_t proc_raise(Call&) { return kNosys; }

// --- the table ------------------------------------------------------------------

struct Function {
  // One WASI import: its name, one character per parameter, and its handler. A null handler marks
  // proc_exit, which call_function handles itself and function_type gives no result.
  std::string_view name;
  std::string_view params;  // 'i' i32, 'I' i64
  std::int32_t (*run)(Call&);
};

// The table is static, so entry addresses handed to the linker as env stay valid. Each parameter
// string has to match the WASI signature of its import, since the linker compares import types.
constexpr Function kFunctions[] = {
    {"args_get", "ii", args_get},
    {"args_sizes_get", "ii", args_sizes_get},
    {"environ_get", "ii", environ_get},
    {"environ_sizes_get", "ii", environ_sizes_get},
    {"clock_res_get", "ii", clock_res_get},
    {"clock_time_get", "iIi", clock_time_get},
    {"fd_advise", "iIIi", fd_nothing_to_do},
    {"fd_allocate", "iII", fd_not_supported},
    {"fd_close", "i", fd_close},
    {"fd_datasync", "i", fd_nothing_to_do},
    {"fd_fdstat_get", "ii", fd_fdstat_get},
    {"fd_fdstat_set_flags", "ii", fd_nothing_to_do},
    {"fd_fdstat_set_rights", "iII", fd_not_supported},
    {"fd_filestat_get", "ii", fd_filestat_get},
    {"fd_filestat_set_size", "iI", fd_not_supported},
    {"fd_filestat_set_times", "iIIi", fd_not_supported},
    {"fd_pread", "iiiIi", fd_not_seekable},
    {"fd_prestat_get", "ii", fd_prestat},
    {"fd_prestat_dir_name", "iii", fd_prestat},
    {"fd_pwrite", "iiiIi", fd_not_seekable},
    {"fd_read", "iiii", fd_read},
    {"fd_readdir", "iiiIi", fd_not_directory},
    {"fd_renumber", "ii", fd_renumber},
    {"fd_seek", "iIii", fd_not_seekable},
    {"fd_sync", "i", fd_nothing_to_do},
    {"fd_tell", "ii", fd_not_seekable},
    {"fd_write", "iiii", fd_write},
    {"path_create_directory", "iii", fd_not_directory},
    {"path_filestat_get", "iiiii", fd_not_directory},
    {"path_filestat_set_times", "iiiiIIi", fd_not_directory},
    {"path_link", "iiiiiii", path_link},
    {"path_open", "iiiiiIIii", fd_not_directory},
    {"path_readlink", "iiiiii", fd_not_directory},
    {"path_remove_directory", "iii", fd_not_directory},
    {"path_rename", "iiiiii", path_rename},
    {"path_symlink", "iiiii", path_symlink},
    {"path_unlink_file", "iii", fd_not_directory},
    {"poll_oneoff", "iiii", poll_oneoff},
    {"proc_exit", "i", nullptr},
    {"proc_raise", "i", proc_raise},
    {"sched_yield", "", sched_yield},
    {"random_get", "ii", random_get},
    {"sock_accept", "iii", fd_not_socket},
    {"sock_recv", "iiiiii", fd_not_socket},
    {"sock_send", "iiiii", fd_not_socket},
    {"sock_shutdown", "ii", fd_not_socket},
};

constexpr char kExitMessage[] = "proc_exit";

wasm_trap_t* call_function(void* env, wasmtime_caller_t* caller, const wasmtime_val_t* args, std::size_t nargs,
                           wasmtime_val_t* results, std::size_t nresults) {
  // env is the address of the kFunctions entry given to the linker.
  const Function& function = *static_cast<const Function*>(env);
  Call call(caller, args, nargs);
  if (function.run == nullptr) {
    // proc_exit: the code is kept, and a trap unwinds the module.
    call.state().exit_code = call.i32(0);
    return wasmtime_trap_new(kExitMessage, sizeof kExitMessage - 1);
  }
  std::int32_t result = kSuccess;
  // Exceptions are mapped so no C++ exception crosses into the runtime. A MemoryFault becomes
  // kFault for the module to see, a missing memory export becomes a trap, and any other exception
  // becomes kIo.
  try {
    result = function.run(call);
  } catch (const MemoryFault&) {
    result = kFault;
  } catch (const NoMemory&) {
    static constexpr char kNoMemory[] = "the module exports no memory named `memory`";
    return wasmtime_trap_new(kNoMemory, sizeof kNoMemory - 1);
  } catch (...) {
    result = kIo;
  }
  // Every entry but proc_exit is typed with one i32 result, which receives the code.
  if (nresults > 0) {
    results[0].kind = WASMTIME_I32;
    results[0].of.i32 = result;
  }
  return nullptr;
}

// 'I' in the parameter string becomes i64 and any other character i32. proc_exit gets no result;
// every other function gets a single i32.
wasm_functype_t* function_type(const Function& function) {
  wasm_valtype_vec_t params;
  wasm_valtype_vec_new_uninitialized(&params, function.params.size());
  for (std::size_t i = 0; i < function.params.size(); ++i) {
    params.data[i] = wasm_valtype_new(function.params[i] == 'I' ? WASM_I64 : WASM_I32);
  }
  wasm_valtype_vec_t results;
  if (function.run == nullptr) {
    wasm_valtype_vec_new_empty(&results);
  } else {
    wasm_valtype_vec_new_uninitialized(&results, 1);
    results.data[0] = wasm_valtype_new(WASM_I32);
  }
  return wasm_functype_new(&params, &results);
}

}  // namespace

}  // namespace wasi

wasmtime_error_t* define_wasi_preview1(wasmtime_linker_t* linker) {
  // Every entry is defined under this one module name.
  static constexpr std::string_view kModule = "wasi_snapshot_preview1";
  for (const wasi::Function& function : wasi::kFunctions) {
    wasm_functype_t* type = wasi::function_type(function);
    wasmtime_error_t* error =
        wasmtime_linker_define_func(linker, kModule.data(), kModule.size(), function.name.data(), function.name.size(),
                                    type, wasi::call_function, const_cast<wasi::Function*>(&function), nullptr);
    // The type is deleted once defined. The first failure returns at once, leaving earlier entries
    // defined.
    wasm_functype_delete(type);
    if (error != nullptr) return error;
  }
  return nullptr;
}

}  // namespace qm::wasm
