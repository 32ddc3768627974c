// `quillctl log` and `quillctl restore`: the server's revision history, and
// files taken back from one revision into the working copy.
#include <fmt/format.h>

#include "api/senders.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
#include "commands/framework/value_lists.h"
#include "commands/framework/working_copy_access.h"
#include "commands/output/streams.h"
#include "commands/workcopy/reply_text.h"
#include "commands/workcopy/spec_views.h"
#include "commands/workcopy/workcopy_args.h"
#include "commands/workcopy/workcopy_commands.h"
#include "core/error.h"
#include "spec/spec_text.h"
#include "working_copy/copy_lock.h"
#include "working_copy/spec_tree.h"
#include "working_copy/working_copy.h"

namespace qm::commands {

using working_copy::WorkingCopy;

namespace {

// The path is made relative to the copy's root only when both a path and a working copy exist; the
// tests show that a path leading out of the root then fails before any request is sent.
int run_log(const LogArgs& args, CommandContext& ctx) {
  // Outside a working copy the path goes to the server as typed.
  std::optional<WorkingCopy> working_copy = working_copy::find_working_copy(*ctx.system.files, ctx.working_dir);
  std::optional<std::string> path = args.path;
  if (path && working_copy) path = working_copy::working_copy_path(*working_copy, ctx.working_dir, *path);
  // The limit always goes into the query; with no --limit it is "20", the default that log_args
  // gives.
  const std::string limit = std::to_string(args.limit);
  // With a path the request goes to the per-file history; without one it goes to the revision list
  // of the whole spec, which takes no path parameter.
  const std::string request = path ? api::with_query("/api/v1/spec/history", {{"path", path}, {"limit", limit}})
                                   : api::with_query("/api/v1/spec/revisions", {{"limit", limit}});
  // The flag tells the printer whether the rows are for one file; the tests show that a file's
  // history gets an extra CHANGE column.
  print_spec_log(ctx, api::get_json(ctx.api(), request), path.has_value());
  return 0;
}

// The file's text at the revision, or nothing when it did not exist then.
std::optional<std::string> file_at_revision(CommandContext& ctx, std::int64_t revision, const std::string& path) {
  // The path goes as a query parameter, so it is encoded rather than spliced into the URL's path;
  // "layers/web.toml" becomes "layers%2Fweb.toml".
  const std::string request =
      api::with_query(fmt::format("/api/v1/spec/revisions/{}/files", revision), {{"path", path}});
  api::Response reply = api::send_with_retries(
      ctx.api(), api::add_header(api::new_request(api::HttpMethod::Get, request), "accept", "application/toml"));
  if (reply.status == 200) {
    // An HTML page (a proxy's or a login page) is no file's content.
    std::optional<std::string> content_type = api::find_header(reply.headers, "content-type");
    // The tests show that a reply with no content type, or with a TOML, plain-text or octet-stream
    // type, passes this check. HTML, XHTML, JSON, XML and image types are refused before anything
    // is written.
    if (!holds_spec_file_text(content_type)) {
      throw core::Error(fmt::format("the server sent {} for {} at r{}, not the file's text", media_type(*content_type),
                                    path, revision));
    }
    // Text that is not valid UTF-8 throws here, so nothing is written for that path.
    return utf8_reply_text(reply.body);
  }
  // A 404 can mean the file was absent at that revision or that the revision never existed. A
  // second request for the revision itself tells the two apart, and it is made only after a 404.
  if (reply.status == 404) {
    if (!api::get_json_optional(ctx.api(), fmt::format("/api/v1/spec/revisions/{}", revision))) {
      throw core::Error(fmt::format("revision {} does not exist", revision));
    }
    // The revision exists but the file did not, so the caller removes the working file.
    return std::nullopt;
  }
  // Once more without the accept header, so that the failure is the reply's own API error.
  api::send_checked(ctx.api(), api::new_request(api::HttpMethod::Get, request));
  // Reached only if the repeated request does not throw; the first reply's status is still an
  // error.
  throw http_status_error(reply.status);
}

int run_restore(const RestoreArgs& args, CommandContext& ctx) {
  // The copy is held for the whole run; outside a working copy this fails before any path is read.
  const LockedWorkingCopy held = hold_working_copy(ctx);
  const WorkingCopy& working_copy = held.copy;
  // Every path is checked before the first request: only spec files are
  // restored, never README.md nor anything under .quillmesh.
  std::vector<std::string> paths;
  // An invalid path anywhere in the list stops the run before any file is fetched or changed.
  for (const std::string& typed : args.paths) {
    std::string path = working_copy::working_copy_path(working_copy, ctx.working_dir, typed);
    if (!spec::is_valid_spec_path(path)) throw core::UsageError(fmt::format("{} is not a spec file path", typed));
    paths.push_back(std::move(path));
  }
  core::Json items = core::Json::array();
  for (const std::string& path : paths) {
    // The file is fetched before the change lock is taken, so the lock is not held while the
    // request runs.
    std::optional<std::string> content = file_at_revision(ctx, args.revision, path);
    {
      // The change lock covers only this one file's write and is released at the end of the block.
      const working_copy::CopyLock changing = change_working_files(ctx, working_copy.root);
      // Empty content removes the file; the tests show that folders left empty by the removal go
      // too.
      working_copy::apply_file_change(*ctx.system.files, working_copy.root, path, content);
    }
    // Each path is written and recorded as it comes. If a later path fails, the earlier files stay
    // changed and no JSON is printed.
    items.push_back(core::Json{{"path", path}, {"revision", args.revision}, {"deleted", !content.has_value()}});
    if (!ctx.json) {
      print_line(ctx, fmt::format("{} {} from r{}", content ? "restored" : "removed (absent at)", path, args.revision));
    }
  }
  // JSON output comes out once, after every path has succeeded.
  if (ctx.json) print_json(ctx, core::Json{{"items", std::move(items)}});
  return 0;
}

ArgList<LogArgs> log_args() {
  // The limit is parsed as a 64-bit integer and defaults to "20".
  return {arg<&LogArgs::path>(
              ArgSpec::positional_arg("path", "PATH", "A file; without it, the revisions of the whole spec")),
          arg<&LogArgs::limit>(ArgSpec::option("limit", "limit", "LIMIT", "").int64_value().default_to("20"),
                               parse_int64_value)};
}

ArgList<RestoreArgs> restore_args() {
  // Both the revision and at least one path are required; take_all lets the positional collect
  // every remaining word.
  return {arg<&RestoreArgs::revision>(
              ArgSpec::option("revision", "revision", "REVISION", "Revision to take the content from")
                  .int64_value()
                  .require(),
              parse_int64_value),
          arg<&RestoreArgs::paths>(ArgSpec::positional_arg("paths", "PATHS", "Files to restore").take_all().require())};
}

}  // namespace

// The log command only reads from the server.
constinit const CommandRecord kLogCommand{"log", "Revisions that changed a file, or the whole spec", Server::Called,
                                          Shape::Leaf, leaf<run_log, Effect::RemoteRead, log_args>};

// The restore command stages its changes locally and sends nothing to the server.
constinit const CommandRecord kRestoreCommand{"restore", "Write the files' content at revision N into the working copy",
                                              Server::Called, Shape::Leaf,
                                              leaf<run_restore, Effect::LocalStage, restore_args>};

}  // namespace qm::commands
