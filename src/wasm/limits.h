#pragma once
// The sandbox's fixed limits on what a module may compile to and create,
// chosen from what the toolchains that build catalog modules emit: Go's
// GOOS=wasip1 output and Rust's wasm32-wasip1 output. Figures of real
// modules below are Go 1.26 builds: a line-protocol parser (3 MB, 1,900
// functions) and a Parquet reader on arrow-go (66 MB, 39,000 functions).
#include <cstdint>

namespace qm::wasm {

// Elements of one table. Go puts every function into its one table (6,000
// elements for the line-protocol parser, 43,000 for the Parquet reader);
// Rust's table holds only the functions whose address is taken (trait
// objects, function pointers), at most tens of thousands. A funcref element
// takes 8 bytes, so a full table holds 8 MB, where an unlimited one grows
// by gigabytes before the run's deadline.
inline constexpr std::uint64_t kMaxTableElements = 1'000'000;

// Tables of one run: Go and Rust emit one (their indirect-call table);
// code using reference types may add a few.
inline constexpr std::int64_t kMaxTables = 4;

// Linear memories of one run: wasm32 output of Go, Rust and C has exactly
// one; none of these toolchains emits several.
inline constexpr std::int64_t kMaxMemories = 1;

// Instances of one run: the module itself; our WASI is host functions,
// which need no instance.
inline constexpr std::int64_t kMaxInstances = 1;

// Bytes of one function's code. Compiling takes time and memory that grow
// faster than the function: 1 MiB of loops takes Cranelift about 20 s and
// 1.4 GB, and functions of up to 7 MB, which the validator still accepts,
// can take minutes and gigabytes each. The largest functions of the Parquet
// reader are goccy/go-json's encoder VMs, 369 to 492 KiB: interpreters'
// dispatch loops, the kind of function that grows largest in Go's and
// Rust's output; every other function there is under 64 KiB.
inline constexpr std::uint64_t kMaxFunctionBytes = 1ULL << 20;

// Bytes of one module. Within the function limit compiling costs about
// linear time in the module's size (the Parquet reader: 70 s, 1.2 GB);
// this leaves Go builds room to grow to four times the Parquet reader,
// below the 512 MiB that a downloaded module may have, and keeps their
// compiled code (about twice the module) under the 1 GiB of a
// compiled-module file that is read back.
inline constexpr std::uint64_t kMaxModuleBytes = 256ULL << 20;

}  // namespace qm::wasm
