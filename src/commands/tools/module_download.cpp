/*
 * Downloads a catalog WebAssembly module and keeps a content-addressed copy in the cache, so a
 * later run can revalidate with if-none-match or fall back to the copy when no reply comes.
 * fetch_wasm_module first looks for a cached copy through its pointer file and sends the request
 * with that copy's digest. From the outcome it picks the copy, a second plain request or an error.
 * Cached bytes always pass through read_verified before use, and store_module writes the module
 * file before the pointer, so the pointer is only rewritten once the file it names is in place.
 */
#include "commands/tools/module_download.h"

#include <optional>

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "api/transport_error.h"
#include "commands/framework/command_helpers.h"
#include "commands/output/streams.h"
#include "core/error.h"
#include "core/unicode.h"
#include "wasm/module_id.h"

namespace qm::commands {

namespace {

namespace fs = std::filesystem;

// A pointer's digest and the module file it names. The file was a regular file when found, but its
// bytes are not yet checked.
struct CachedCopy {
  std::string digest;
  fs::path module_path;
};

// Any read or stat failure means "no copy" rather than an error, so a missing pointer just leads
// to a plain download. The pointer is read with a 4096-byte limit.
std::optional<CachedCopy> find_cached_copy(platform::FileSystem& files, const fs::path& dir, const fs::path& pointer) {
  std::string text;
  try {
    text = files.read_file(pointer, 4096);
  } catch (const core::Error&) {
    return std::nullopt;
  }
  std::string digest(core::trim_white_space(text));
  // Only a digest names a file: a pointer that holds anything else
  // (a path, "..") is no cached copy.
  if (!wasm::is_sha256_hex(digest)) return std::nullopt;
  fs::path module_path = dir / (digest + ".wasm");
  try {
    // A folder or other non-regular entry under the digest's name is no copy.
    if (files.stat(module_path, true).type != platform::FileType::Regular) return std::nullopt;
  } catch (const core::Error&) {
    return std::nullopt;
  }
  return CachedCopy{std::move(digest), std::move(module_path)};
}

// The cached bytes when they still hash to their pointer's digest.
std::optional<std::string> read_verified(platform::FileSystem& files, const CachedCopy& copy) {
  // Reads at most kMaxModuleBytes. Unlike in find_cached_copy, a read failure here is not caught
  // and ends the command.
  std::string bytes = files.read_file(copy.module_path, kMaxModuleBytes);
  if (wasm::sha256_hex(bytes) != copy.digest) return std::nullopt;
  return bytes;
}

void write_cache_file(platform::FileSystem& files, const fs::path& path, std::string_view contents) {
  // Prefixes any write error with "writing {path}: ", as the cache tests expect.
  core::with_context(fmt::format("writing {}", path.string()),
                     [&] { files.write_file(path, contents, platform::Access::Private); });
}

// The module file is named by the body's own SHA-256, not by anything the server sent, and the
// body is returned unchanged.
std::string store_module(platform::FileSystem& files, const fs::path& dir, const fs::path& pointer, std::string body) {
  const std::string digest = wasm::sha256_hex(body);
  write_cache_file(files, dir / (digest + ".wasm"), body);
  write_cache_file(files, pointer, digest + "\n");
  return body;
}

}  // namespace

// Only the version is sanitised; kind and module go in as given. For example, version "1.30/rc"
// gives "telegraf-1.30_rc-parsers.sha256", so the pointer stays a single name inside the wasm
// folder.
std::string pointer_file_name(std::string_view kind, std::string_view version, std::string_view module) {
  std::string sanitised(version);
  for (char& c : sanitised) {
    if (c == '/' || c == '\\') c = '_';
  }
  return fmt::format("{}-{}-{}.sha256", kind, sanitised, module);
}

std::string fetch_wasm_module(CommandContext& ctx, std::string_view kind, std::string_view version,
                              std::string_view module) {
  platform::FileSystem& files = *ctx.system.files;
  const fs::path dir = ctx.cache_dir / "wasm";
  // The folder is created first, so an unusable cache fails the command before any request is
  // sent.
  core::with_context(fmt::format("creating {}", dir.string()),
                     [&] { files.create_directories(dir, platform::Access::Private); });
  const fs::path pointer = dir / pointer_file_name(kind, version, module);
  const std::optional<CachedCopy> cached = find_cached_copy(files, dir, pointer);

  // Version and module are percent-encoded as single path segments, so a "/" in the version
  // becomes %2F rather than a new segment.
  const std::string path = fmt::format("/api/v1/catalog/{}/{}/wasm/{}", kind, api::encode_path_segment(version),
                                       api::encode_path_segment(module));
  api::Request request = api::new_request(api::HttpMethod::Get, path);
  // The digest is sent in double quotes, in the form of an HTTP entity tag.
  if (cached) request = api::add_header(std::move(request), "if-none-match", "\"" + cached->digest + "\"");

  api::Response reply;
  try {
    reply = api::send_with_retries(ctx.api(), request);
  } catch (const core::Error& error) {
    // With no copy to fall back on, the sending error itself ends the command.
    if (!cached) throw;
    // Without the HTTP library nothing was asked: that is no network outage.
    const std::string why = api::transport_failure(error) == api::TransportFailure::Unavailable
                                ? fmt::format("the HTTP library could not be loaded ({})", error.what())
                                : fmt::format("offline ({})", error.what());
    // Only verified bytes are used. Because no server answered, a mismatch here is an error rather
    // than a new download.
    std::optional<std::string> bytes = read_verified(files, *cached);
    if (!bytes) {
      throw core::Error(
          fmt::format("{}, and the cached module {} does not match its digest", why, cached->module_path.string()));
    }
    eprint_line(ctx, fmt::format("{}; using the cached module", why));
    return std::move(*bytes);
  }

  // The follow-up requests after a 304 or a failed status go without if-none-match, so the server
  // cannot answer them with 304.
  const api::Request plain = api::new_request(api::HttpMethod::Get, path);
  if (reply.status == 304) {
    if (cached) {
      // A copy that fails verification, or no copy at all, falls through to the plain download
      // below.
      if (std::optional<std::string> bytes = read_verified(files, *cached)) return std::move(*bytes);
    }
    reply = api::send_checked(ctx.api(), plain);
  } else if (!api::is_success_status(reply)) {
    // If this plain request fails, its own error is what is raised. If it succeeds, the first
    // status still ends the command as "HTTP {status}".
    api::send_checked(ctx.api(), plain);
    throw http_status_error(reply.status);
  }
  return store_module(files, dir, pointer, std::move(reply.body));
}

}  // namespace qm::commands
