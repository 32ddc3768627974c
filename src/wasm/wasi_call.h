#pragma once
// The plumbing of our WASI functions: one call's arguments, the module's
// memory and its state, with bounds-checked access to guest memory.
#include <cstdint>
#include <cstring>
#include <string_view>

#include <wasmtime.h>

#include "wasm/wasi.h"

namespace qm::wasm::wasi {

// The preview-1 error numbers in use.
enum Errno : std::int32_t {
  kSuccess = 0,
  kAgain = 6,
  kBadf = 8,
  kFault = 21,
  kInval = 28,
  kIo = 29,
  kNospc = 51,
  kNosys = 52,
  kNotdir = 54,
  kNotsock = 57,
  kNotsup = 58,
  kSpipe = 70,
};

// Guest memory out of range: the function answers EFAULT.
struct MemoryFault {};
// The module exports no memory: the function traps.
struct NoMemory {};

class Call {
 public:
  Call(wasmtime_caller_t* caller, const wasmtime_val_t* args, std::size_t nargs)
      : caller_(caller), args_(args), nargs_(nargs) {}

  std::uint32_t u32(std::size_t n) const { return static_cast<std::uint32_t>(args_[n].of.i32); }
  std::int32_t i32(std::size_t n) const { return args_[n].of.i32; }
  std::uint64_t u64(std::size_t n) const { return static_cast<std::uint64_t>(args_[n].of.i64); }
  std::size_t arg_count() const { return nargs_; }

  WasiState& state() const {
    return *static_cast<WasiState*>(wasmtime_context_get_data(wasmtime_caller_context(caller_)));
  }

  // `length` bytes of guest memory at `address`; MemoryFault when they do
  // not all lie inside it.
  std::uint8_t* bytes(std::uint32_t address, std::uint64_t length) {
    load_memory();
    if (static_cast<std::uint64_t>(address) + length > size_) throw MemoryFault{};
    return data_ + address;
  }

  std::uint32_t load_u32(std::uint32_t address) { return static_cast<std::uint32_t>(load(address, 4)); }
  std::uint64_t load_u64(std::uint32_t address) { return load(address, 8); }
  void store_u8(std::uint32_t address, std::uint8_t value) { store(address, value, 1); }
  void store_u16(std::uint32_t address, std::uint16_t value) { store(address, value, 2); }
  void store_u32(std::uint32_t address, std::uint32_t value) { store(address, value, 4); }
  void store_u64(std::uint32_t address, std::uint64_t value) { store(address, value, 8); }
  void store_bytes(std::uint32_t address, std::string_view value) {
    if (!value.empty()) std::memcpy(bytes(address, value.size()), value.data(), value.size());
  }

 private:
  void load_memory();
  std::uint64_t load(std::uint32_t address, unsigned width);
  void store(std::uint32_t address, std::uint64_t value, unsigned width);

  wasmtime_caller_t* caller_;
  const wasmtime_val_t* args_;
  std::size_t nargs_;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool loaded_ = false;
};

}  // namespace qm::wasm::wasi
