#include "commands/workcopy/rebase_command.h"

#include <set>

#include <fmt/format.h>

#include "api/senders.h"
#include "commands/framework/command_row.h"
#include "commands/framework/revisions.h"
#include "commands/framework/working_copy_access.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"
#include "commands/output/view_support.h"
#include "commands/workcopy/changeset_views.h"
#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/working_copy_notes.h"
#include "core/error.h"
#include "diff/merge3.h"
#include "working_copy/base_snapshot.h"
#include "working_copy/rebase_record.h"
#include "working_copy/spec_tree.h"
#include "working_copy/working_copy.h"

namespace qm::commands {

using working_copy::SpecTree;
using working_copy::WorkingCopy;

namespace {

constexpr std::string_view kDeletedPart = "# (deleted)\n";

const std::string* find_text(const SpecTree& tree, const std::string& path) {
  auto found = tree.find(path);
  return found == tree.end() ? nullptr : &found->second;
}

std::string whole_line_part(std::string_view text) {
  std::string part(text);
  if (part.empty() || part.back() != '\n') part += '\n';
  return part;
}

// The block of a file deleted on one side and changed on the other.
std::string delete_against_change_block(std::string_view ours, std::string_view theirs, std::int64_t revision) {
  return fmt::format("<<<<<<< working copy\n{}=======\n{}>>>>>>> r{}\n", whole_line_part(ours), whole_line_part(theirs),
                     revision);
}

bool same_text(const std::string* a, const std::string* b) { return a && b ? *a == *b : a == b; }

// What happens to one path: no value for "stays as it is", else the new
// working state (a text, or nothing for a deletion).
std::optional<std::optional<std::string>> rebase_path(const std::string& path, const std::string* base,
                                                      const std::string* working, const std::string* incoming,
                                                      std::int64_t revision, std::vector<std::string>& conflicts) {
  using State = std::optional<std::string>;
  const bool unchanged_here =
      base && working ? working_copy::same_spec_content(path, *working, *base) : !base && !working;
  if (unchanged_here) return incoming ? State(*incoming) : State();
  if (same_text(incoming, base)) return std::nullopt;
  if (working && incoming) {
    if (*working == *incoming) return std::nullopt;
    diff::MergeResult merged =
        diff::merge3(base ? *base : std::string(), *working, *incoming, "working copy", fmt::format("r{}", revision));
    if (merged.conflicts != 0) conflicts.push_back(path);
    return State(std::move(merged.text));
  }
  if (working) {
    conflicts.push_back(path);
    return State(delete_against_change_block(*working, kDeletedPart, revision));
  }
  if (incoming) {
    conflicts.push_back(path);
    return State(delete_against_change_block(kDeletedPart, *incoming, revision));
  }
  return std::nullopt;
}

// Removes what the writes of an interrupted rebase left in the tree: the
// temporary files of the working files it may have been writing (those of
// the trees it worked from, and of what it had staged).
void remove_rebase_temporaries(platform::FileSystem& files, const std::filesystem::path& root,
                               std::initializer_list<const SpecTree*> trees, const std::vector<SpecTree>& earlier) {
  SpecTree paths;
  for (const SpecTree* tree : trees) {
    for (const auto& [path, text] : *tree) paths.emplace(path, std::string());
  }
  for (const SpecTree& tree : earlier) {
    for (const auto& [path, text] : tree) paths.emplace(path, std::string());
  }
  working_copy::remove_write_temporaries(files, root, paths);
}

core::Json json_list(const std::vector<std::string>& texts) {
  core::Json list = core::Json::array();
  for (const std::string& text : texts) list.push_back(text);
  return list;
}

int run_rebase(CommandContext& ctx) {
  platform::FileSystem& files = *ctx.system.files;
  WorkingCopy working_copy = require_working_copy(ctx);
  // The base is written last: a link in its place is refused before any request.
  working_copy::check_base_writable(files, working_copy.root);
  const std::int64_t latest = latest_revision(ctx);
  if (working_copy.base.change_set) {
    std::optional<core::Json> change_set =
        api::get_json_optional(ctx.api(), change_set_path(working_copy.base.change_set->id));
    if (change_set) {
      std::string_view state = raw_string_member(*change_set, "state");
      if (state == "merged" || state == "closed") working_copy.base.change_set.reset();
    }
  }

  if (latest == working_copy.base.revision) {
    working_copy::save_base_info(files, working_copy);
    if (ctx.json) {
      print_json(
          ctx, core::Json{{"changed", core::Json::array()}, {"conflicts", core::Json::array()}, {"revision", latest}});
    } else {
      print_line(ctx, fmt::format("already at the latest revision r{}", latest));
    }
    return 0;
  }

  const SpecTree base = working_copy::read_base_tree(files, working_copy);
  const SpecTree working = working_copy::read_working_tree(files, working_copy.root);
  const SpecTree incoming = pull_revision_archive(ctx, latest);
  const RebaseOutcome outcome = rebase_tree(base, working, incoming, latest);
  // A link on the way of a file to write is refused before anything
  // changes (each write checks again), so that no rebase stops half-way on one.
  for (const auto& [path, text] : outcome.updates) {
    platform::check_no_symlinks(files, working_copy.root, working_copy.root / path);
  }
  // What an interrupted rebase had staged, read before staging clears it.
  const std::optional<std::int64_t> resumed = working_copy::unfinished_rebase(files, working_copy);
  const std::vector<SpecTree> earlier =
      resumed ? working_copy::unfinished_snapshots(files, working_copy.root, working_copy.base.revision)
              : std::vector<SpecTree>();
  // The new snapshot is staged and the rebase recorded before the working
  // files change; the record and the snapshot then switch together. Killed
  // in between, the working copy keeps its old base, is known to hold an
  // unfinished rebase, and a new rebase starts over from it: a file already
  // written holds the server's text, or a merge that holds it.
  working_copy::stage_base_tree(files, working_copy.root, latest, incoming);
  working_copy::record_rebase(files, working_copy, latest);
  const std::int64_t old_revision = working_copy.base.revision;
  try {
    if (resumed) remove_rebase_temporaries(files, working_copy.root, {&base, &working, &incoming}, earlier);
    for (const auto& [path, text] : outcome.updates) {
      working_copy::apply_file_change(files, working_copy.root, path, text);
    }
    working_copy.base.revision = latest;
    working_copy::commit_base(files, working_copy);
  } catch (const core::Error& error) {
    throw core::Error(fmt::format("{}\n{}", error.chain(), unfinished_rebase_message(latest)));
  }

  std::vector<std::string> changed;
  for (const auto& [path, text] : outcome.updates) changed.push_back(path);
  if (ctx.json) {
    print_json(ctx, core::Json{{"changed", json_list(changed)},
                               {"conflicts", json_list(outcome.conflicts)},
                               {"from", old_revision},
                               {"revision", latest}});
  } else {
    write_stdout(ctx, render_fields({{"rebased", fmt::format("r{} \u2192 r{}", old_revision, latest)},
                                     {"files updated", std::to_string(outcome.updates.size())}}));
    for (const std::string& path : outcome.conflicts) print_line(ctx, fmt::format("conflict: {}", path));
  }
  return outcome.conflicts.empty() ? 0 : 3;
}

}  // namespace

RebaseOutcome rebase_tree(const SpecTree& base, const SpecTree& working, const SpecTree& incoming,
                          std::int64_t revision) {
  std::set<std::string> paths;
  for (const SpecTree* tree : {&base, &working, &incoming}) {
    for (const auto& [path, text] : *tree) paths.insert(path);
  }
  RebaseOutcome outcome;
  for (const std::string& path : paths) {
    const std::string* working_text = find_text(working, path);
    std::optional<std::optional<std::string>> result =
        rebase_path(path, find_text(base, path), working_text, find_text(incoming, path), revision, outcome.conflicts);
    if (!result) continue;
    const bool changes = *result ? !working_text || *working_text != **result : working_text != nullptr;
    if (changes) outcome.updates.emplace(path, std::move(*result));
  }
  return outcome;
}

constinit const CommandRecord kRebaseCommand{
    "rebase", "Move the working copy to the latest revision, merging the overlay three-way", Server::Called,
    Shape::Leaf, leaf<run_rebase, Effect::LocalStage>};

}  // namespace qm::commands
