/*
 * Tests the spec tree functions, mostly against the in-memory file system: which files a tree
 * takes, reads that fail, the overlay between base and working files, writes and removals that
 * refuse invalid paths and links, pruning of emptied folders, removal of stale write temporaries,
 * and the JSON form of changes. One test uses a real temporary directory, because it needs a real
 * FIFO.
 */
#include "working_copy/spec_tree.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/error.h"
#include "platform/testing/fakes.h"
#include "platform/testing/memory_file_system.h"
#include "spec/loader.h"
#include "working_copy/test_support.h"

namespace qm::working_copy {
namespace {

using platform::testing::MemoryFileSystem;
using platform::testing::TempDir;

using testing::error_of;

// A layer in canonical form, and the same layer laid out differently.
const std::string kLooseLayer =
    "apiVersion =   \"v1alpha1\"\nkind = \"Layer\"\n\n\n[metadata]\nname = \"web\"\nowner = \"web-team\"\n\n"
    "[spec]\nprecedence = 10\nagentKind = \"telegraf\"\nselector = {}\n";

// Returns the canonical form of a spec file, failing the test and giving "" when it does not load.
std::string canonical(const std::string& path, const std::string& text) {
  spec::SpecResult<std::string> result = spec::canonicalize_spec_file(path, text);
  EXPECT_TRUE(result.ok());
  return result.ok() ? result.value() : std::string();
}

TEST(ReadSpecTree, TakesOnlyQualifyingFiles) {
  MemoryFileSystem files;
  files.add_file("/w/a.toml", "a");
  files.add_file("/w/layers/web/b.toml", "b");
  // The suffix is case-sensitive.
  files.add_file("/w/a.TOML", "no");
  files.add_file("/w/notes.txt", "no");
  // Hidden names are excluded at any depth, whether file or folder, as ".draft.toml", ".git" and
  // "layers/.hidden" show.
  files.add_file("/w/.draft.toml", "no");
  files.add_file("/w/.git/c.toml", "no");
  files.add_file("/w/.quillmesh/base/a.toml", "no");
  files.add_file("/w/layers/.hidden/d.toml", "no");
  files.add_file("/outside/e.toml", "no");
  // Neither a link to a file nor a link to a directory is followed into "/outside".
  files.add_symlink("/w/linked.toml", "/outside/e.toml");
  files.add_symlink("/w/linked-dir", "/outside");
  // A path this long fails the spec path rule, so it is skipped without an error.
  files.add_file("/w/" + std::string(1020, 'x') + "/f.toml", "too long a path");
  files.add_file(std::string("/w/bad\xff.toml"), "not a text name");

  EXPECT_EQ(read_spec_tree(files, "/w"), (SpecTree{{"a.toml", "a"}, {"layers/web/b.toml", "b"}}));
  EXPECT_EQ(read_working_tree(files, "/w"), (SpecTree{{"a.toml", "a"}, {"layers/web/b.toml", "b"}}));
  // The base for this working copy is read from /w/.quillmesh/base, which the working reads above
  // never enter.
  EXPECT_EQ(read_base_tree(files, WorkingCopy{"/w", {1, std::nullopt}}), (SpecTree{{"a.toml", "no"}}));
}

TEST(ReadSpecTree, NoDirectoryIsAnEmptyTree) {
  MemoryFileSystem files;
  files.add_file("/file.toml", "x");
  EXPECT_TRUE(read_spec_tree(files, "/missing").empty());
  EXPECT_TRUE(read_spec_tree(files, "/file.toml").empty());
  // A root with no snapshot below it gives the empty base.
  EXPECT_TRUE(read_base_tree(files, WorkingCopy{"/", {1, std::nullopt}}).empty());
}

TEST(ReadSpecTree, AFileThatIsNotTextFailsTheRead) {
  MemoryFileSystem files;
  files.add_file("/w/ok.toml", "x");
  files.add_file("/w/layers/bad.toml", "a\xff");
  // notes.txt is no tree file, so its bytes are never checked.
  files.add_file("/w/notes.txt", "\xff is fine here");
  EXPECT_EQ(error_of([&] { read_spec_tree(files, "/w"); }),
            "reading /w/layers/bad.toml: stream did not contain valid UTF-8");
}

TEST(ReadSpecTree, SkipsWhatIsNotARegularFile) {
  TempDir dir;
  dir.write("a.toml", "a");
  // A FIFO named like a tree file must be skipped, not opened: reading it would block.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.toml").c_str(), 0600), 0);
  EXPECT_EQ(read_spec_tree(platform::real_file_system(), dir.path()), (SpecTree{{"a.toml", "a"}}));
}

TEST(DiffTrees, AddedModifiedDeletedAndUnchanged) {
  const SpecTree base = {{"a.toml", "same"}, {"b.toml", "old"}, {"c.toml", "gone"}};
  const SpecTree working = {{"a.toml", "same"}, {"b.toml", "new"}, {"d.toml", "added"}};
  EXPECT_EQ(diff_trees(base, working), (Overlay{{"b.toml", "new"}, {"c.toml", std::nullopt}, {"d.toml", "added"}}));
  EXPECT_TRUE(diff_trees(base, base).empty());
}

TEST(SameSpecContent, LayoutThatCanonicalRenderingRemovesIsNoChange) {
  const std::string path = "layers/web.toml";
  const std::string base = canonical(path, kLooseLayer);
  // This guards the test's premise that the loose layout really differs from the canonical one.
  ASSERT_NE(base, kLooseLayer);
  EXPECT_TRUE(same_spec_content(path, kLooseLayer, base));
  EXPECT_TRUE(same_spec_content(path, base, base));
  // The base text is never canonicalised: a loose base differs from everything but itself.
  EXPECT_FALSE(same_spec_content(path, base, kLooseLayer));
  // A file that does not load differs unless its bytes are equal.
  EXPECT_FALSE(same_spec_content(path, "kind = ", base));
  EXPECT_TRUE(same_spec_content(path, "kind = ", "kind = "));
  // The path takes part in loading: a path that breaks the rule never loads.
  EXPECT_FALSE(same_spec_content("layers/.web.toml", kLooseLayer, base));

  MemoryFileSystem files;
  files.add_file("/w/.quillmesh/base.json", R"({"revision": 1})");
  files.add_file("/w/.quillmesh/base/layers/web.toml", base);
  files.add_file("/w/layers/web.toml", kLooseLayer);
  // The working file differs from the base only in layout, so no change is reported.
  EXPECT_TRUE(compute_overlay(files, WorkingCopy{"/w", {1, std::nullopt}}).empty());
}

TEST(ComputeOverlay, AMissingSnapshotMakesEveryFileAdded) {
  MemoryFileSystem files;
  files.add_file("/w/.quillmesh/base.json", R"({"revision": 1})");
  files.add_file("/w/a.toml", "a");
  EXPECT_EQ(compute_overlay(files, WorkingCopy{"/w", {1, std::nullopt}}), (Overlay{{"a.toml", "a"}}));
}

TEST(WriteTreeFile, CreatesParentsAndReplacesWhole) {
  MemoryFileSystem files;
  files.add_file("/w/layers/a.toml", std::string(100, 'x'));
  write_tree_file(files, "/w", "layers/a.toml", "new");
  write_tree_file(files, "/w", "routes/deep/r.toml", "route");
  EXPECT_EQ(files.contents("/w/layers/a.toml"), "new");
  EXPECT_EQ(files.contents("/w/routes/deep/r.toml"), "route");
}

TEST(WriteTreeFile, RefusesPathsAndLinksThatLeaveTheTree) {
  MemoryFileSystem files;
  files.add_directory("/w");
  files.add_file("/outside/a.toml", "theirs");
  files.add_symlink("/w/layers", "/outside");
  files.add_symlink("/w/b.toml", "/outside/a.toml");
  // A link on the way to the file, and below it a link at the file itself, are each refused.
  EXPECT_EQ(error_of([&] { write_tree_file(files, "/w", "layers/a.toml", "x"); }), "/w/layers is a symbolic link");
  EXPECT_EQ(error_of([&] { write_tree_file(files, "/w", "b.toml", "x"); }), "/w/b.toml is a symbolic link");
  EXPECT_EQ(error_of([&] { remove_tree_file(files, "/w", "layers/a.toml"); }), "/w/layers is a symbolic link");
  // The path check runs before anything is touched, and the error shows the path in its quoted
  // form.
  EXPECT_EQ(error_of([&] { write_tree_file(files, "/w", "../outside/a.toml", "x"); }),
            "\"../outside/a.toml\" is not a valid spec path");
  EXPECT_EQ(error_of([&] { remove_tree_file(files, "/w", "/outside/a.toml"); }),
            "\"/outside/a.toml\" is not a valid spec path");
  // None of the refused operations reached the file behind the links.
  EXPECT_EQ(files.contents("/outside/a.toml"), "theirs");
}

TEST(WriteTreeFile, AFailedWriteNamesTheFile) {
  MemoryFileSystem files;
  files.add_directory("/w");
  // Makes every write of the fake fail with this message, to show the "writing {path}" context
  // added around it.
  files.fail_writes = "Permission denied (os error 13)";
  EXPECT_EQ(error_of([&] { write_tree_file(files, "/w", "a.toml", "x"); }),
            "writing /w/a.toml: Permission denied (os error 13)");
}

TEST(RemoveTreeFile, PrunesEmptyDirectoriesUpToTheRoot) {
  MemoryFileSystem files;
  files.add_file("/w/layers/a/b.toml", "b");
  files.add_file("/w/routes/r.toml", "r");
  // The ".keep" file is no tree file, but it keeps "routes/x", and so "routes", from being empty
  // and pruned.
  files.add_file("/w/routes/x/.keep", "");
  files.add_file("/w/top.toml", "t");
  remove_tree_file(files, "/w", "layers/a/b.toml");
  remove_tree_file(files, "/w", "routes/r.toml");
  remove_tree_file(files, "/w", "top.toml");
  // A missing file is no error, and empty parents still go.
  files.add_directory("/w/empty/inner");
  remove_tree_file(files, "/w", "empty/inner/missing.toml");
  // Nor a parent that an interrupted removal already pruned.
  files.add_directory("/w/half");
  remove_tree_file(files, "/w", "half/pruned/missing.toml");
  // The folders layers, empty and half are pruned; routes stays because of routes/x/.keep.
  EXPECT_EQ(files.listing(),
            (std::vector<std::string>{"d /w", "d /w/routes", "d /w/routes/x", "f /w/routes/x/.keep 0644"}));

  // The root stays even when it becomes empty.
  MemoryFileSystem lone;
  lone.add_file("/w/only.toml", "x");
  remove_tree_file(lone, "/w", "only.toml");
  EXPECT_EQ(lone.listing(), (std::vector<std::string>{"d /w"}));
}

TEST(RemoveTreeFile, ADirectoryInThePlaceOfTheFileIsAnError) {
  MemoryFileSystem files;
  files.add_file("/w/a.toml/inner.toml", "x");
  // The stat shows something at the path (a directory), so removal is attempted and fails with the
  // system's error under the "removing" context.
  EXPECT_EQ(error_of([&] { remove_tree_file(files, "/w", "a.toml"); }),
            "removing /w/a.toml: Is a directory (os error 21)");
}

TEST(ApplyFileChange, WritesOrRemoves) {
  MemoryFileSystem files;
  files.add_file("/w/a/b.toml", "old");
  apply_file_change(files, "/w", "a/b.toml", std::string("new"));
  EXPECT_EQ(files.contents("/w/a/b.toml"), "new");
  apply_file_change(files, "/w", "a/b.toml", std::nullopt);
  // Removing the only file also prunes its emptied folder "a".
  EXPECT_EQ(files.listing(), (std::vector<std::string>{"d /w"}));
}

TEST(ReadBaseTree, NeverThroughALink) {
  // Either component on the way to the snapshot may be the link; both must be refused.
  for (const char* link : {"/w/.quillmesh", "/w/.quillmesh/base"}) {
    MemoryFileSystem files;
    // If the link were followed, this non-UTF-8 file would fail the read with a different message,
    // so the expected message shows it was not followed.
    files.add_file("/outside/base/a.toml", "\xff");
    files.add_directory("/w");
    files.add_symlink(link, std::string(link) == "/w/.quillmesh" ? "/outside" : "/outside/base");
    EXPECT_EQ(error_of([&] {
                read_base_tree(files, WorkingCopy{"/w", {1, std::nullopt}});
              }),
              std::string(link) + " is a symbolic link");
  }
}

TEST(RemoveWriteTemporaries, OnlyThoseOfTheTreesFiles) {
  MemoryFileSystem files;
  for (const char* path :
       {"/w/.a.toml.tmp-0000abcd", "/w/layers/.b.toml.tmp-12345678", "/w/layers/.b.toml.tmp-9abcdef0"}) {
    files.add_file(path, "half");
  }
  const std::vector<std::string> kept = {
      "/w/.c.toml.tmp-0000abcd",         // of a file not in the tree
      "/w/layers/.a.toml.tmp-0000abcd",  // of a name in another directory
      "/w/.a.toml.tmp-0000ABCD",         // not as write_file names it
      "/w/.a.toml.swp",                  // an editor's
      "/w/a.toml",                       // the file itself
  };
  for (const std::string& path : kept) files.add_file(path, "keep");
  // A directory with a temporary's name is kept, because only regular files are removed.
  files.add_directory("/w/.a.toml.tmp-00000001");
  // "missing/c.toml" has no folder on disk, which must be passed over without an error.
  remove_write_temporaries(files, "/w", {{"a.toml", "a"}, {"layers/b.toml", "b"}, {"missing/c.toml", "c"}});
  for (const std::string& path : kept) EXPECT_EQ(files.contents(path), "keep") << path;
  EXPECT_EQ(files.stat("/w/.a.toml.tmp-00000001", false).type, platform::FileType::Directory);
  EXPECT_FALSE(files.contents("/w/.a.toml.tmp-0000abcd"));
  EXPECT_FALSE(files.contents("/w/layers/.b.toml.tmp-12345678"));
  EXPECT_FALSE(files.contents("/w/layers/.b.toml.tmp-9abcdef0"));

  MemoryFileSystem linked;
  linked.add_file("/outside/.b.toml.tmp-12345678", "theirs");
  // Because "layers" is a link, the temporary seen through it must not be removed, and the call
  // fails instead.
  linked.add_symlink("/w/layers", "/outside");
  EXPECT_EQ(error_of([&] {
              remove_write_temporaries(linked, "/w", {{"layers/b.toml", "b"}});
            }),
            "/w/layers is a symbolic link");
  EXPECT_EQ(linked.contents("/outside/.b.toml.tmp-12345678"), "theirs");
}

TEST(FilesToJson, OneChangePerEntryInPathOrder) {
  // The overlay is a sorted map, so "a.toml" comes first whatever the order it was written in.
  std::vector<core::Json> changes = files_to_json(Overlay{{"b.toml", std::nullopt}, {"a.toml", "text"}});
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(core::to_compact_json(changes[0]), R"({"content":"text","path":"a.toml"})");
  EXPECT_EQ(core::to_compact_json(changes[1]), R"({"content":null,"path":"b.toml"})");
}

}  // namespace
}  // namespace qm::working_copy
