#pragma once
// The compiled-module file (module_cache.h): a header of 24 bytes, then the
// runtime's serialised compiled code.
//
//   bytes  0-7   "QMCWASM1"
//   bytes  8-15  the length of the code, little-endian
//   bytes 16-23  the XXH3 64-bit hash (seed 0) of the code, little-endian
//   bytes 24-    the code
//
// The runtime loads compiled code as it stands, checking little more than
// its own headers: a changed byte would run. The checksum finds damage (a
// changed byte, a file cut short or grown), not tampering, which the rules
// on the file's owner and mode keep out. It runs on every load of a file of
// megabytes, so it must be fast: for the 5.5 MB compiled file of a 3 MB
// module, whose warm run takes about 8 ms of CPU time (bench/wasm_bench.cpp),
// the check took 4 ms with SHA-256, 1.4 ms with zlib's CRC-32, and takes a
// fraction of a millisecond with xxHash's XXH3 (BM_CompiledFileCheckLarge).
// A damaged file passes the check with a chance of about 2^-64.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::wasm {

// The file that holds `code`.
std::string compiled_file(std::string_view code);

// The code that `file` holds when its header describes it exactly; nothing
// when the file is shorter than the header, starts otherwise (a file written
// before files had a header holds the code alone), or its length or
// checksum does not match the code.
std::optional<std::string_view> checked_code(std::string_view file);

}  // namespace qm::wasm
