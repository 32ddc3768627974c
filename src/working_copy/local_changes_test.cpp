// The local changes with the file cache: what is read, the racy files, and
// every cache that must not be trusted.
#include "working_copy/local_changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "platform/testing/fakes.h"
#include "platform/testing/memory_file_system.h"
#include "working_copy/base_snapshot.h"
#include "working_copy/file_cache.h"

namespace qm::working_copy {
namespace {

namespace fs = std::filesystem;
using platform::testing::MemoryFileSystem;

constexpr std::int64_t kSecond = 1'000'000'000;

// A layer that loads, and the same layer laid out loosely (unchanged by
// the canonical comparison).
const std::string kLayer =
    "apiVersion = \"v1alpha1\"\nkind = \"Layer\"\n\n[metadata]\nname = \"web\"\nowner = \"web-team\"\n\n[spec]\n"
    "precedence = 10\nagentKind = \"telegraf\"\nselector = {}\n";
const std::string kLayerLoose =
    "apiVersion =   \"v1alpha1\"\nkind = \"Layer\"\n\n\n[metadata]\nname = \"web\"\nowner = \"web-team\"\n\n"
    "[spec]\nprecedence = 10\nagentKind = \"telegraf\"\nselector = {}\n";

// A file system whose clock passes `write_delay_ns` while a file is
// written, and that records the tree files it reads.
class Files : public MemoryFileSystem {
 public:
  std::optional<std::string> read_file_if_exists(const fs::path& path, std::size_t limit) override {
    if (path.extension() == ".toml") reads.push_back(path.string());
    return MemoryFileSystem::read_file_if_exists(path, limit);
  }
  void write_file(const fs::path& path, std::string_view contents, platform::Access access) override {
    now_ns += write_delay_ns;
    MemoryFileSystem::write_file(path, contents, access);
  }
  std::vector<std::string> reads;
  std::int64_t write_delay_ns = 0;
};

// A working copy at `root` whose files were all written at second 10: the
// base and the working files, which differ by one change of each kind and
// one file laid out loosely.
void add_working_copy(Files& files, const std::string& root = "/w") {
  files.now_ns = 10 * kSecond;
  files.add_file(root + "/.quillmesh/base.json", R"({"revision": 1})");
  const SpecTree base = {{"a.toml", "a"},
                         {"layers/web.toml", kLayer},
                         {"layers/loose.toml", kLayer},
                         {"layers/team/x.toml", "x"},
                         {"layers/team/gone.toml", "gone"},
                         {"old/only.toml", "only"}};
  for (const auto& [path, text] : base) files.add_file(root + "/.quillmesh/base/" + path, text);
  const SpecTree working = {{"a.toml", "a"},
                            {"layers/web.toml", kLayer},
                            {"layers/loose.toml", kLayerLoose},
                            {"layers/team/x.toml", "X"},
                            {"layers/team/new.toml", "new"}};
  for (const auto& [path, text] : working) files.add_file(root + "/" + path, text);
}

WorkingCopy found(Files& files, const std::string& root = "/w") { return *find_working_copy(files, root); }

// What the changes must be, read without any cache: the overlay, and the
// base's text of each of its paths.
LocalChanges expected(Files& files, const std::string& root = "/w") {
  const WorkingCopy working_copy = found(files, root);
  LocalChanges changes{compute_overlay(files, working_copy), {}};
  const SpecTree base = read_base_tree(files, working_copy);
  for (const auto& [path, text] : changes.overlay) {
    if (base.count(path)) changes.base.emplace(path, base.at(path));
  }
  files.reads.clear();
  return changes;
}

// The changes, with the tree files the run read.
LocalChanges changes(Files& files, const std::string& root = "/w") {
  files.reads.clear();
  return read_local_changes(files, found(files, root));
}

void expect_same(const LocalChanges& got, const LocalChanges& want) {
  EXPECT_EQ(got.overlay, want.overlay);
  EXPECT_EQ(got.base, want.base);
}

TEST(LocalChanges, ReadsOnlyTheFilesWhoseStampsChanged) {
  Files files;
  add_working_copy(files);
  const LocalChanges want = expected(files);
  ASSERT_EQ(want.overlay.size(), 4u);  // x modified, new added, gone and only deleted

  // Without a cache every file is read. None is stored yet: each was last
  // modified at the latest time the run saw. The next run stores them,
  // against the time the first one wrote its cache.
  files.now_ns = 20 * kSecond;
  expect_same(changes(files), want);
  EXPECT_EQ(files.reads.size(), 11u);
  expect_same(changes(files), want);
  // From then on only the changed files and their base are read (a deleted
  // file's base text is part of the changes).
  for (int run = 0; run < 2; ++run) {
    expect_same(changes(files), want);
    std::sort(files.reads.begin(), files.reads.end());
    EXPECT_EQ(files.reads,
              (std::vector<std::string>{"/w/.quillmesh/base/layers/team/gone.toml",
                                        "/w/.quillmesh/base/layers/team/x.toml", "/w/.quillmesh/base/old/only.toml",
                                        "/w/layers/team/new.toml", "/w/layers/team/x.toml"}));
  }
  const std::size_t writes = files.changes;
  changes(files);
  EXPECT_EQ(files.changes, writes);  // nothing new: the cache is not written again

  // A file touched is read again; one edited back to the base's text
  // becomes unchanged.
  files.now_ns = 30 * kSecond;
  files.set_modified("/w/a.toml", 30 * kSecond);
  files.overwrite_file("/w/layers/team/x.toml", "x");
  LocalChanges after = changes(files);
  EXPECT_EQ(after.overlay.count("layers/team/x.toml"), 0u);
  EXPECT_EQ(std::count(files.reads.begin(), files.reads.end(), "/w/a.toml"), 1);
  expect_same(after, expected(files));
}

TEST(LocalChanges, AnEditOfTheSameSizeInTheSecondOfTheReadIsSeen) {
  // Timestamps of whole seconds. The run reads a.toml in the second it was
  // written, and its cache is written in the next second; a.toml is then
  // edited in that first second again, keeping its size and inode: its
  // stamp is the one the run saw. Stored, it would pass for unchanged.
  Files files;
  add_working_copy(files);
  files.write_delay_ns = kSecond;
  changes(files);
  files.now_ns = 10 * kSecond;
  files.overwrite_file("/w/a.toml", "b");
  files.now_ns = 12 * kSecond;
  for (int run = 0; run < 3; ++run) {
    const LocalChanges after = changes(files);
    EXPECT_EQ(after.overlay.at("a.toml"), "b") << run;
    expect_same(after, expected(files));
  }
}

TEST(LocalChanges, AnEntryNotOlderThanTheCacheIsReadAgain) {
  // Stored entries, then a.toml edited without a change of its stamp (the
  // clock set back to its time). A cache written later than that time
  // vouches for it: the edit is not seen, which is why a cache written no
  // later than a file's modification time must not be trusted with it.
  for (const bool racy : {false, true}) {
    Files files;
    add_working_copy(files);
    files.now_ns = 20 * kSecond;
    changes(files);
    changes(files);
    files.now_ns = 10 * kSecond;
    files.overwrite_file("/w/a.toml", "b");
    if (racy) files.set_modified(file_cache_path("/w"), 10 * kSecond);
    files.now_ns = 30 * kSecond;
    const LocalChanges after = changes(files);
    EXPECT_EQ(after.overlay.count("a.toml"), racy ? 1u : 0u) << racy;
    if (racy) expect_same(after, expected(files));
  }
}

TEST(LocalChanges, AnyOtherCacheMeansReadingEverything) {
  // Each case spoils the cache of a working copy whose a.toml was then
  // edited without a change of its stamp: a cache that were used would
  // hide the edit.
  struct Case {
    const char* name;
    std::function<void(Files&)> spoil;
  };
  auto rewrite_cache = [](Files& files, const std::function<std::string(std::string)>& change) {
    const fs::path path = file_cache_path("/w");
    const std::int64_t written = files.stat(path, false).modified_ns;
    files.overwrite_file(path, change(*files.contents(path)));
    files.set_modified(path, written);
  };
  const std::vector<Case> cases = {
      {"missing", [](Files& files) { files.remove_file(file_cache_path("/w")); }},
      {"empty", [&](Files& files) { rewrite_cache(files, [](std::string) { return ""; }); }},
      {"cut short",
       [&](Files& files) { rewrite_cache(files, [](std::string text) { return text.substr(0, text.size() / 2); }); }},
      {"a byte changed",
       [&](Files& files) {
         // Still a cache in form, but not the one written: a name changed.
         rewrite_cache(files, [](std::string bytes) {
           bytes[bytes.find("web.toml") + 2] = 'c';
           return bytes;
         });
       }},
      {"a directory",
       [](Files& files) {
         files.remove_file(file_cache_path("/w"));
         files.add_directory(file_cache_path("/w"));
       }},
      {"a link to a good one",
       [](Files& files) {
         files.add_file("/elsewhere/cache", *files.contents(file_cache_path("/w")));
         files.remove_file(file_cache_path("/w"));
         files.add_symlink(file_cache_path("/w"), "/elsewhere/cache");
       }},
      {"of another working copy",
       [](Files& files) {
         add_working_copy(files, "/v");
         files.now_ns = 40 * kSecond;
         changes(files, "/v");
         changes(files, "/v");
         files.write_file(file_cache_path("/w"), *files.contents(file_cache_path("/v")), platform::Access::Shared);
       }},
      {"of the base before a submit",
       [](Files& files) {
         WorkingCopy working_copy = found(files);
         working_copy.base.change_set = core::ChangeSetRef{"cs", 4, std::nullopt};
         save_base_info(files, working_copy);
       }},
      {"of the base before a pull",
       [](Files& files) {
         WorkingCopy working_copy = found(files);
         working_copy.base.revision = 2;
         replace_base(files, working_copy, read_base_tree(files, found(files)));
       }},
      {"of a snapshot changed by hand",
       [](Files& files) { files.add_file("/w/.quillmesh/base/layers/team/late.toml", "late"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files files;
    add_working_copy(files);
    files.now_ns = 20 * kSecond;
    changes(files);
    changes(files);
    files.now_ns = 10 * kSecond;
    files.overwrite_file("/w/a.toml", "b");
    files.now_ns = 30 * kSecond;
    c.spoil(files);
    files.now_ns = 50 * kSecond;
    const LocalChanges after = changes(files);
    EXPECT_EQ(after.overlay.count("a.toml"), 1u);
    EXPECT_EQ(std::count(files.reads.begin(), files.reads.end(), "/w/.quillmesh/base/layers/web.toml"), 1);
    expect_same(after, expected(files));
  }
}

TEST(LocalChanges, ACacheThatCannotBeWrittenIsNoFailure) {
  Files files;
  add_working_copy(files);
  const LocalChanges want = expected(files);
  files.fail_writes = "Read-only file system (os error 30)";
  files.now_ns = 20 * kSecond;
  for (int run = 0; run < 3; ++run) {
    expect_same(changes(files), want);
    EXPECT_EQ(files.reads.size(), 11u);
  }
  EXPECT_EQ(files.stat(file_cache_path("/w"), false).type, platform::FileType::Missing);
}

TEST(LocalChanges, OnTheRealFileSystem) {
  // An edit that keeps the size, right after a run: seen whatever the
  // clock's granularity.
  platform::testing::TempDir dir;
  dir.write(".quillmesh/base.json", R"({"revision": 1})");
  dir.write(".quillmesh/base/layers/web.toml", kLayer);
  dir.write(".quillmesh/base/a.toml", "a");
  dir.write("layers/web.toml", kLayerLoose);
  dir.write("a.toml", "a");
  platform::FileSystem& files = platform::real_file_system();
  const WorkingCopy working_copy = *find_working_copy(files, dir.path());
  for (int run = 0; run < 3; ++run) EXPECT_TRUE(read_local_changes(files, working_copy).overlay.empty());
  EXPECT_EQ(files.stat(file_cache_path(dir.path()), false).type, platform::FileType::Regular);
  std::ofstream(dir.path() / "a.toml", std::ios::binary | std::ios::in) << "b";
  EXPECT_EQ(read_local_changes(files, working_copy).overlay, (Overlay{{"a.toml", "b"}}));
}

}  // namespace
}  // namespace qm::working_copy
