// What a move writes: only the files it changes, with a few flushes for
// the whole move, the files it replaces reused for the new snapshot, and a
// file cache that the next status can trust.
#include <gtest/gtest.h>

#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/workcopy_test_support.h"
#include "working_copy/base_snapshot.h"
#include "working_copy/file_cache.h"
#include "working_copy/working_copy.h"

namespace qm::commands {
namespace {

using testing::Outcome;
using workcopy_testing::Fixture;
using workcopy_testing::serve_revisions;
using working_copy::SpecTree;

// Fifty files in five folders; `changed` of them (every tenth first) hold
// another text in `revision`.
SpecTree folders_of_files(int revision, int changed) {
  SpecTree tree;
  for (int i = 0; i < 50; ++i) {
    const bool other = (i % 10) * 5 + i / 10 < changed;
    tree["team-" + std::to_string(i % 5) + "/f" + std::to_string(i) + ".toml"] =
        "n = " + std::to_string(i) + "\n" + (other ? "r = " + std::to_string(revision) + "\n" : "");
  }
  return tree;
}

struct Stamp {
  std::uint64_t inode;
  std::int64_t modified_ns;
  bool operator==(const Stamp&) const = default;
};

std::map<std::string, Stamp> stamps_below(Fixture& f, const std::string& dir, const SpecTree& tree) {
  std::map<std::string, Stamp> stamps;
  for (const auto& file : tree) {
    const platform::FileInfo info = f.files.stat(dir + "/" + file.first, false);
    stamps.emplace(file.first, Stamp{info.inode, info.modified_ns});
  }
  return stamps;
}

TEST(MoveWrites, OnlyWhatChangesAndTheFilesItReplacesBecomeTheSnapshots) {
  for (const int changed : {5, 50}) {
    for (const bool pull : {false, true}) {
      const SpecTree r1 = folders_of_files(1, 0);
      const SpecTree r2 = folders_of_files(2, changed);
      Fixture f;
      f.working_copy("/w", R"({"revision": 1})", r1, {});
      // The working files written one after the other, as time goes by.
      for (const auto& file : r1) {
        f.files.now_ns += 1'000'000;
        f.files.add_file("/w/" + file.first, file.second);
      }
      serve_revisions(f, {2}, {{2, r2}});
      // A status since: its cache's time is later than every file's.
      f.files.now_ns += 1'000'000;
      ASSERT_EQ(f.run(kStatusCommand, {"status"}).error, "");
      const std::map<std::string, Stamp> working = stamps_below(f, "/w", r1);
      f.files.on_change = [&] { f.files.now_ns += 1'000'000; };
      const std::size_t synced = f.files.synced_writes;
      const Outcome moved = pull ? f.run(kSpecCommand, {"spec", "pull"}) : f.run(kRebaseCommand, {"rebase"});
      ASSERT_EQ(moved.error, "") << changed << (pull ? " pull" : " rebase");
      const std::string name = std::to_string(changed) + (pull ? " pull" : " rebase");

      EXPECT_EQ(working_copy::read_working_tree(f.files, "/w"), r2) << name;
      EXPECT_EQ(working_copy::read_base_tree(f.files, *working_copy::find_working_copy(f.files, "/w")), r2) << name;
      const std::map<std::string, Stamp> after = stamps_below(f, "/w", r2);
      const std::map<std::string, Stamp> snapshot = stamps_below(f, "/w/.quillmesh/base", r2);
      for (const auto& file : r2) {
        if (file.second == r1.at(file.first)) {
          // Left alone: the same file, not written again.
          EXPECT_EQ(after.at(file.first), working.at(file.first)) << name << " " << file.first;
        } else {
          // Replaced: the file it replaced holds the snapshot's text now.
          EXPECT_NE(after.at(file.first).inode, working.at(file.first).inode) << name << " " << file.first;
          EXPECT_EQ(snapshot.at(file.first).inode, working.at(file.first).inode) << name << " " << file.first;
        }
      }
      // A few files synced one by one (the record, the base record), and a
      // few flushes of everything: none of either for each file.
      EXPECT_LE(f.files.synced_writes - synced, 3u) << name;
      EXPECT_LE(f.files.file_system_syncs, 3u) << name;
      // The next status has a cache to trust for every file.
      const working_copy::WorkingCopy found = *working_copy::find_working_copy(f.files, "/w");
      const working_copy::FileCache cache = working_copy::read_file_cache(
          f.files, "/w", working_copy::base_identity(f.files, found, working_copy::snapshot_dir(f.files, found)));
      ASSERT_TRUE(cache.tree) << name;
      std::size_t vouched = 0;
      for (const auto& dir : *cache.tree) {
        for (const working_copy::CachedFile& file : dir.second.files) vouched += file.clean ? 1 : 0;
      }
      EXPECT_EQ(vouched, r2.size()) << name;
    }
  }
}

}  // namespace
}  // namespace qm::commands
