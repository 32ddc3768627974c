#include "commands/workcopy/spec_command.h"

#include <algorithm>
#include <cerrno>
#include <map>

#include <fmt/format.h>

#include "api/senders.h"
#include "commands/framework/command_row.h"
#include "commands/framework/revisions.h"
#include "commands/framework/value_lists.h"
#include "commands/framework/working_copy_access.h"
#include "commands/output/streams.h"
#include "commands/output/terminal_text.h"
#include "commands/output/view_support.h"
#include "commands/workcopy/changeset_views.h"
#include "commands/workcopy/finish_move.h"
#include "commands/workcopy/reply_text.h"
#include "commands/workcopy/workcopy_args.h"
#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/working_copy_notes.h"
#include "core/error.h"
#include "core/unicode.h"
#include "working_copy/base_snapshot.h"
#include "working_copy/copy_lock.h"
#include "working_copy/move.h"
#include "working_copy/move_cache.h"
#include "working_copy/move_changes.h"
#include "working_copy/move_record.h"

namespace qm::commands {

namespace fs = std::filesystem;
using working_copy::SpecTree;
using working_copy::WorkingCopy;

namespace {

// The change set of the working copy at the directory survives a pull of
// its own base revision while the server still has it open.
std::optional<core::ChangeSetRef> surviving_change_set(CommandContext& ctx, const std::optional<WorkingCopy>& here,
                                                       std::int64_t revision) {
  if (!here || here->base.revision != revision || !here->base.change_set) return std::nullopt;
  const core::ChangeSetRef& ref = *here->base.change_set;
  std::optional<core::Json> change_set = api::get_json_optional(ctx.api(), change_set_path(ref.id));
  if (!change_set) return std::nullopt;
  std::string_view state = raw_string_member(*change_set, "state");
  if (state == "merged" || state == "closed") return std::nullopt;
  return ref;
}

// True when a working file's state (its text, or nothing when it is
// absent) is what an interrupted pull that had staged one of `unfinished`
// left there: that pull's own work, to be finished, not the user's.
bool left_by_unfinished_pull(const std::vector<SpecTree>& unfinished, const std::string& path,
                             const std::optional<std::string>& text) {
  return std::any_of(unfinished.begin(), unfinished.end(), [&](const SpecTree& tree) {
    auto found = tree.find(path);
    return text ? found != tree.end() && found->second == *text : found == tree.end();
  });
}

void print_pull(CommandContext& ctx, std::int64_t revision, std::size_t files, const fs::path& dir) {
  const std::string shown_dir = core::utf8_lossy(dir.string());
  if (ctx.json) {
    core::Json result = core::Json::object();
    result["dir"] = shown_dir;
    result["revision"] = revision;
    result["files"] = files;
    print_json(ctx, result);
  } else {
    print_line(ctx, fmt::format("r{}: {} files in {}", revision, files, shown_dir));
  }
}

// The directory named without its "." components ("/w/." is /w): the same
// directory, with the files below it named plainly in messages.
fs::path without_dot_components(const fs::path& path) {
  fs::path plain = path.root_path();
  for (const fs::path& part : path.relative_path()) {
    if (!part.empty() && part != ".") plain /= part;
  }
  return plain.empty() ? fs::path(".") : plain;
}

// `dir` is no working copy and may become one: missing, empty, or holding
// no spec files but those an interrupted pull into it had written.
void check_fresh_directory(platform::FileSystem& files, const fs::path& dir, const fs::path& shown) {
  if (files.stat(dir, true).type != platform::FileType::Directory || files.list_directory(dir).empty()) return;
  const std::vector<SpecTree> unfinished = working_copy::unfinished_snapshots(files, dir, std::nullopt);
  for (const auto& [path, text] : working_copy::read_spec_tree(files, dir)) {
    if (!left_by_unfinished_pull(unfinished, path, text)) {
      throw core::UsageError(fmt::format("{} already contains spec files", shown.string()));
    }
  }
}

// The folder a pull into a fresh directory checks out into, made unless it
// is there, and held. A folder that was there is the user's path (a link
// to one included); one the run makes is opened from its parent without
// following a link: a link put in its place as it is made fails the run
// ("{dir} is a symbolic link") and never takes the copy elsewhere.
working_copy::DirectoryHandle make_pull_directory(platform::FileSystem& files, const fs::path& dir) {
  const bool there = files.stat(dir, true).type == platform::FileType::Directory;
  files.create_directories(dir, platform::Access::Shared);
  const fs::path name = dir.filename();
  // A name that is no entry of its parent ("/", "..") is the user's path alone.
  if (there || name.empty() || name == "..") return working_copy::open_root(files, dir);
  const working_copy::DirectoryHandle parent =
      working_copy::open_root(files, dir.has_parent_path() ? dir.parent_path() : fs::path("."));
  working_copy::DirectoryHandle top = parent->open_directory(name.string(), false);
  // Removed again since it was made.
  if (!top) throw platform::OsError(ENOENT);
  return top;
}

// Whether any spec file stands below the held folder.
bool holds_spec_files(platform::Directory& top) {
  bool found = false;
  working_copy::for_each_tree_file(top, working_copy::LinksInTree::PassOver,
                                   [&](const std::string&, platform::Directory&, std::string_view) { found = true; });
  return found;
}

int run_spec_pull(const PullArgs& args, CommandContext& ctx) {
  platform::FileSystem& files = *ctx.system.files;
  // As given, for what the pull prints; the files are named plainly.
  const fs::path shown = ctx.working_dir / fs::path(args.dir.value_or("."));
  const fs::path dir = without_dot_components(shown);

  std::optional<WorkingCopy> here;
  working_copy::StampedTree working;
  std::optional<SpecTree> current;
  std::optional<FinishedMove> finished;
  // The directory is held for this run from its first read (copy_lock.h);
  // a fresh one without `.quillmesh` once the check-out makes it.
  working_copy::CopyLock held;
  if (std::optional<WorkingCopy> found = working_copy::find_working_copy(files, dir)) {
    if (found->root != dir) {
      throw core::UsageError(fmt::format("{} is inside the working copy {}", shown.string(), found->root.string()));
    }
    held = working_copy::hold_working_copy(files, dir);
    found = reread_working_copy(files, dir);
    // A rebase cut short is finished by a rebase; a pull cut short is
    // finished here first, and this pull goes on from its revision.
    if (std::optional<working_copy::UnfinishedMove> move = working_copy::unfinished_move(files, *found)) {
      if (move->kind == working_copy::MoveKind::Rebase) {
        throw core::UsageError(unfinished_move_message(move->kind, move->record.to));
      }
      working_copy::check_base_writable(files, dir);
      finished = finish_unfinished_move(ctx, *found, "spec pull");
      if (!ctx.json) print_pull(ctx, finished->to, finished->files, shown);
    }
    const std::vector<SpecTree> unfinished = working_copy::unfinished_snapshots(files, dir, found->base.revision);
    working = working_copy::read_stamped_tree(files, dir);
    current = working_copy::read_base_tree(files, *found);
    const working_copy::Overlay overlay = working_copy::diff_trees(*current, working.texts);
    const std::size_t changed = std::count_if(overlay.begin(), overlay.end(), [&](const auto& entry) {
      return !left_by_unfinished_pull(unfinished, entry.first, entry.second);
    });
    if (changed != 0) {
      throw core::UsageError(
          fmt::format("the working copy has {} changed file(s); submit them, or use `quillctl rebase`", changed));
    }
    here = std::move(found);
  } else {
    if (files.stat(working_copy::quillmesh_dir(dir), false).type == platform::FileType::Directory) {
      held = working_copy::hold_working_copy(files, dir);
    }
    check_fresh_directory(files, dir, shown);
  }
  // The base is written last: a link in its place is refused before any request.
  working_copy::check_base_writable(files, dir);
  if (here) working_copy::refuse_linked_record(*here);

  const std::int64_t revision = args.revision ? *args.revision : latest_revision(ctx);
  if (finished && finished->to == revision) {
    if (ctx.json) print_pull(ctx, revision, finished->files, shown);
    return 0;
  }
  const SpecTree tree = pull_revision_archive(ctx, revision);
  const std::optional<core::ChangeSetRef> kept = surviving_change_set(ctx, here, revision);
  if (!held) {
    const working_copy::DirectoryHandle top = make_pull_directory(files, dir);
    // Nothing is made in a folder that is not fit to take the copy.
    if (holds_spec_files(*top)) {
      check_fresh_directory(files, dir, shown);
      throw core::UsageError(fmt::format("{} already contains spec files", shown.string()));
    }
    held = working_copy::hold_working_copy(files, dir, *top);
    // Another pull may have made it a working copy, or written into it,
    // since it was looked at.
    if (working_copy::find_working_copy(files, dir)) throw working_copy::AnotherRun(dir);
    check_fresh_directory(files, dir, shown);
  }
  // In a fresh directory: the files an interrupted pull into it had written.
  if (!here) working = working_copy::read_stamped_tree(files, dir);
  check_out_revision(ctx, dir, here ? &*current : nullptr, core::BaseInfo{revision, kept}, tree, working,
                     here ? std::optional(here->base.revision) : std::nullopt);
  print_pull(ctx, revision, tree.size(), shown);
  return 0;
}

int run_spec_rules(const SpecRules&, CommandContext& ctx) {
  api::Response reply = api::send_checked(ctx.api(), api::new_request(api::HttpMethod::Get, "/api/v1/spec/rules"));
  write_stdout(ctx, file_text(utf8_reply_text(reply.body)));
  return 0;
}

}  // namespace

void check_out_revision(CommandContext& ctx, const fs::path& dir, const SpecTree* current, const core::BaseInfo& base,
                        const SpecTree& tree, const working_copy::StampedTree& working,
                        std::optional<std::int64_t> from) {
  platform::FileSystem& files = *ctx.system.files;
  // The files that may go: those of the old base, and those an interrupted
  // pull into a fresh directory had written (its killed writes' temporary
  // files go now).
  std::map<std::string, const std::string*> targets;
  if (current) {
    for (const auto& [path, text] : *current) targets.emplace(path, nullptr);
  }
  for (const SpecTree& unfinished : working_copy::unfinished_snapshots(files, dir, from)) {
    for (const auto& [path, text] : unfinished) targets.emplace(path, nullptr);
    working_copy::remove_write_temporaries(files, dir, unfinished);
  }
  for (const auto& [path, text] : tree) targets[path] = &text;
  // Only the files whose text changes are written; a file the revision
  // lacks that is gone already is removed again, so that the directories
  // an interrupted pull made for it go too.
  working_copy::PlannedMove move;
  working_copy::MoveRecord& record = move.record;
  record.from = from.value_or(0);
  record.to = base.revision;
  std::vector<working_copy::MoveChange>& changes = record.changes.emplace();
  for (const auto& [path, text] : targets) {
    if (std::optional<working_copy::MoveChange> change = working_copy::move_change(working.texts, path, text)) {
      if (text) move.texts.emplace_back(path, text);
      changes.push_back(std::move(*change));
    } else if (!text) {
      changes.push_back({path, std::nullopt, std::nullopt});
    } else if (auto stamp = working.stamps.find(path); stamp != working.stamps.end()) {
      move.left.emplace(path, stamp->second);
    }
  }
  // A fresh directory has no snapshot to change: the revision's is staged whole.
  const bool whole = current == nullptr;
  if (!whole) record.base_changes = working_copy::snapshot_changes(*current, tree);
  // Over a working copy of another revision, the pull is recorded before
  // anything changes: cut off in between, the files it wrote are known for
  // its own, not the user's edits, and the next pull or rebase finishes it.
  const bool recorded = from && *from != base.revision;
  const std::optional<working_copy::MoveKind> kind =
      recorded ? std::optional(working_copy::MoveKind::Pull) : std::nullopt;
  std::optional<working_copy::LeftBehind> left;
  {
    const working_copy::CopyLock changing = change_working_files(ctx, dir);
    const working_copy::HeldMove folders = working_copy::prepare_move(
        files, WorkingCopy{dir, core::BaseInfo{from.value_or(0), std::nullopt}}, kind, move, tree, whole);
    try {
      left = working_copy::complete_move(*folders, WorkingCopy{dir, base}, move, tree, whole);
    } catch (const core::Error& error) {
      if (from && !recorded) throw;
      throw unfinished_move_error(error, files, dir, working_copy::MoveKind::Pull, from, base.revision);
    }
  }
  warn_left_behind(ctx, left, base.revision);
}

namespace {

CommandSpec augment_spec_command(CommandSpec command) {
  command.add(command_row<run_spec_pull>(
      "pull", "Write the spec tree of a revision into a directory (default: latest revision)", Effect::RemoteRead,
      {arg<&PullArgs::dir>(
           ArgSpec::positional_arg("dir", "DIR", "Directory (default: the current directory)").path_value()),
       arg<&PullArgs::revision>(
           ArgSpec::option("revision", "revision", "REVISION", "Revision (default: the latest)").int64_value(),
           parse_int64_value)}));
  command.add(command_row<run_spec_rules>(
      "rules", "Print the generated Prometheus rules, including earlier template alert versions", Effect::RemoteRead));
  return command;
}

}  // namespace

constinit const CommandRecord kSpecCommand{"spec", "Spec trees", Server::Called, Shape::Group, augment_spec_command};

}  // namespace qm::commands
