#pragma once
// Loading modules into a host, through its two caches.
//
// On disk, in `module_cache_dir`: one compiled-module file per module and
// engine, named "{module id}-{compatibility hash, 16 hex digits}.cwasm",
// holding a header with the length and the XXH3 checksum of the
// runtime's serialised compiled code, then that code (compiled_file.h).
// Header and code are written together to a sibling
// "tmp{process id}-{counter}", which is renamed into place: a run killed
// while writing leaves nothing under the name, and a file damaged later
// fails the check. Compiled code is loaded and run on trust, so a file is
// used only when it is a regular file (not a link) owned by the running
// user that neither group nor others may write, and it is verified before
// the runtime sees it: its header must be there and match the code after
// it. Any other file (one changed, cut short or grown, or written before
// files had a header), anything else at its name (a directory, a FIFO),
// and one that does not load, is compiled anew and replaced; none of them
// is told of.
//
// The file only spares later runs the compiling, so failing to store it
// fails no load: the folder is made (owner-only, 0700, with its parents)
// when a file is stored, and when it cannot be made, or the file cannot be
// written or renamed into place (a directory at its name, a folder that
// takes no files), the module is used as compiled and the host's
// `cache_not_written` is told, once for that load: a SandboxError of kind
// Cache with the compiled-module file's path and the reason, e.g.
//
//   module cache /c/wasm/compiled/{id}-{hash}.cwasm: Is a directory (os error 21)
//   module cache /c/wasm/compiled/{id}-{hash}.cwasm: creating /c/wasm/compiled: File exists (os error 17)
//
// The temporary file is removed when the rename fails (write_file removes
// its own when the write fails), so failed stores leave nothing behind.
//
// In memory, in the host's ModuleCache: the prepared modules by id, at most
// `max_modules` (0 counts as 1), the first inserted evicted first. Lookups
// take the cache's read lock; compiling takes the compile lock and then,
// to insert, the write lock (never the other way round).
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "wasm/host.h"
#include "wasm/module_id.h"

namespace qm::wasm {

// What a run names: a module loaded before, or the module's bytes.
using ModuleRef = std::variant<ModuleId, std::string_view>;

// Compiles (or loads from the disk cache), links against the host's WASI
// and inserts the module; gives its id. Bytes already loaded return at once.
// Throws SandboxError: Compile when the module is over a limit of what the
// sandbox compiles (compile_limits.h), before the compiled-module file is
// looked at; Compile (the runtime's text) when the bytes are not a valid
// module; Instantiate when an import is not a WASI preview-1 function
// (nothing is inserted then). A compiled-module file that cannot be stored
// is no error (see above).
ModuleId load_module(WasmHost& host, std::string_view bytes);

bool is_module_loaded(const WasmHost& host, const ModuleId& id);

// The prepared module of a reference: bytes are loaded first; an id must be
// loaded already, else NotLoaded. The reference keeps the module alive even
// if it is evicted meanwhile.
std::shared_ptr<const PreparedModule> resolve_module(WasmHost& host, const ModuleRef& module);

// "{64 hex digits}-{16 hex digits}.cwasm".
std::string compiled_module_file_name(const ModuleId& id, std::uint64_t compatibility_hash);

// The largest compiled-module file that is read.
inline constexpr std::size_t kMaxCompiledModuleBytes = 1ULL << 30;

}  // namespace qm::wasm
