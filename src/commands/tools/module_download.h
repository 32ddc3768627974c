#pragma once
// Catalog modules: download, cache and revalidation of the WebAssembly
// modules that telegraf-parse and vector-vrl run.
//
// The cache is <cache>/wasm (created owner-only; when it cannot be, the
// error "creating {folder}: {reason}"): a pointer file
// "{kind}-{version with / and \ as _}-{module}.sha256" holds the SHA-256 of
// the module last downloaded for that kind, version and module ("{digest}\n"),
// and "{digest}.wasm" holds the module's bytes. A cached copy exists when the
// pointer holds exactly 64 lower-case hex digits (surrounding white space
// trimmed) and that module file exists.
//
// The request is GET /api/v1/catalog/{kind}/{version}/wasm/{module}, with
// "if-none-match: \"{digest}\"" when a copy is cached. Then:
//   - no reply (server unreachable, no server or token configured): the
//     cached copy, after the line "offline ({reason}); using the cached
//     module" on standard error ("the HTTP library could not be loaded
//     ({reason}); using the cached module" when that is why); without one,
//     the sending error;
//   - 304: the cached copy; one whose bytes no longer match the pointer
//     (or none at all) is downloaded again without the header;
//   - another failure: the request again without the header, whose
//     ApiError ends the command (or "HTTP {first status}" if it succeeds);
//   - 2xx: the body is stored under its own SHA-256, module file first, then
//     the pointer, and returned; a file that cannot be written is the error
//     "writing {path}: {reason}".
// Every cached copy is hashed and compared with its pointer before it is
// used: a copy changed on disk is never run. Offline, that is the error
// "offline ({reason}), and the cached module {path} does not match its
// digest" (with the other beginning above when the HTTP library could not
// be loaded); after a 304 it is downloaded again.
#include <string>
#include <string_view>

#include "commands/framework/context.h"

namespace qm::commands {

// The module's bytes.
std::string fetch_wasm_module(CommandContext& ctx, std::string_view kind, std::string_view version,
                              std::string_view module);

// "{kind}-{version}-{module}.sha256" with every "/" and "\" of the version
// as "_".
std::string pointer_file_name(std::string_view kind, std::string_view version, std::string_view module);

// The largest module file that is read back from the cache.
inline constexpr std::size_t kMaxModuleBytes = 512ULL << 20;

}  // namespace qm::commands
