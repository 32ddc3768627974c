/*
 * Tests of finding a working copy, saving its base record and turning paths into tree paths, all
 * run against an in-memory file system so that no test touches the disk. Each test builds its tree
 * with add_file, add_directory and add_symlink, then calls the function under test. It checks
 * either the result or the whole error chain that error_of collects. WatchedFileSystem wraps the
 * memory one so that a test can make a chosen operation on a chosen path fail.
 */
#include "working_copy/working_copy.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "core/error.h"
#include "platform/testing/memory_file_system.h"
#include "platform/testing/watched_file_system.h"
#include "working_copy/test_support.h"

namespace qm::working_copy {
namespace {

using platform::testing::MemoryFileSystem;

using testing::error_of;

TEST(FindWorkingCopy, WalksUpToTheFirstBaseRecord) {
  MemoryFileSystem files;
  files.add_file("/w/.quillmesh/base.json", R"({"revision": 12})");
  files.add_directory("/w/layers/web");

  // The trailing "/" of the last start is dropped by the first parent_path step, so all three
  // starts end at /w.
  for (const char* start : {"/w", "/w/layers/web", "/w/layers/web/"}) {
    std::optional<WorkingCopy> found = find_working_copy(files, start);
    ASSERT_TRUE(found) << start;
    EXPECT_EQ(found->base.revision, 12);
  }
  // The root is the ancestor reached by dropping components, not a cleaned-up path.
  EXPECT_EQ(find_working_copy(files, "/w/layers/web")->root, "/w");
  // The walk drops "layers" first and finds the record under "/w/layers/..", so that unnormalised
  // path becomes the root as it stands.
  EXPECT_EQ(find_working_copy(files, "/w/layers/../layers")->root, "/w/layers/..");
  EXPECT_FALSE(find_working_copy(files, "/elsewhere/deep"));
  // The parent_path of "/" is "/" itself, so the walk stops there with nothing.
  EXPECT_FALSE(find_working_copy(files, "/"));
}

TEST(FindWorkingCopy, ADirectoryNamedBaseJsonDoesNotCount) {
  MemoryFileSystem files;
  files.add_file("/w/.quillmesh/base.json", R"({"revision": 3})");
  // stat reports this base.json as a directory, not a regular file, so the walk passes it and goes
  // on to /w.
  files.add_directory("/w/inner/.quillmesh/base.json");
  std::optional<WorkingCopy> found = find_working_copy(files, "/w/inner");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->root, "/w");
}

TEST(FindWorkingCopy, ALinkedRecordIsFollowed) {
  MemoryFileSystem files;
  files.add_file("/records/base.json", R"({"revision": 5})");
  files.add_symlink("/w/.quillmesh/base.json", "/records/base.json");
  ASSERT_TRUE(find_working_copy(files, "/w"));
  EXPECT_EQ(find_working_copy(files, "/w")->base.revision, 5);
  // The stat that follows links sees a regular file, but the record itself is a link, so it is
  // read through files.read_file and marked record_linked.
  EXPECT_TRUE(find_working_copy(files, "/w")->record_linked);
}

TEST(FindWorkingCopy, ALinkedQuillmeshOrSnapshotIsRefusedBeforeAnyRead) {
  // Behind each link lies what a read would fail on: the refusal names the
  // link, so nothing was read through it.
  struct Case {
    const char* link;
    const char* target;
  };
  const std::vector<Case> cases = {
      {"/w/.quillmesh", "/outside/qm"},
      {"/w/.quillmesh/base", "/outside/qm/base"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    files.add_file("/outside/qm/base.json", "not a record");
    files.add_file("/outside/qm/base/a.toml", "\xff");
    files.add_directory("/w/layers");
    // Only the snapshot case needs a real record: when .quillmesh is the link, the walk follows it
    // to /outside/qm/base.json, a regular file, so /w is still chosen and the refusal comes before
    // any read.
    if (std::string(c.link) == "/w/.quillmesh/base") files.add_file("/w/.quillmesh/base.json", R"({"revision": 1})");
    files.add_symlink(c.link, c.target);
    for (const char* start : {"/w", "/w/layers"}) {
      // From /w/layers the walk checks /w/layers first and finds no record there, so both starts
      // refuse at /w.
      EXPECT_EQ(error_of([&] { find_working_copy(files, start); }), std::string(c.link) + " is a symbolic link")
          << c.link << " from " << start;
    }
  }
  // A link that leads to no record is no working copy: the walk goes on.
  MemoryFileSystem dangling;
  dangling.add_file("/w/.quillmesh/base.json", R"({"revision": 3})");
  // The record behind the dangling link does not stat as a regular file, so /w/inner is skipped.
  dangling.add_symlink("/w/inner/.quillmesh", "/nowhere");
  EXPECT_EQ(find_working_copy(dangling, "/w/inner")->root, "/w");
}

TEST(FindWorkingCopy, ABrokenRecordEndsTheSearch) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no revision", R"({"change_set": null})",
       "reading /w/inner/.quillmesh/base.json: missing field `revision` at line 1 column 20"},
      {"not JSON", "revision = 3", "reading /w/inner/.quillmesh/base.json: expected value at line 1 column 1"},
      {"trailing text", R"({"revision": 3} x)",
       "reading /w/inner/.quillmesh/base.json: trailing characters at line 1 column 17"},
      {"wrong type", R"({"revision": "3"})",
       "reading /w/inner/.quillmesh/base.json: invalid type: string \"3\", expected i64 at line 1 column 16"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    // The inner record is a regular file, so the walk stops there; its parse error, under "reading
    // {path}", ends the search.
    files.add_file("/w/.quillmesh/base.json", R"({"revision": 1})");  // never reached
    files.add_file("/w/inner/.quillmesh/base.json", c.text);
    EXPECT_EQ(error_of([&] { find_working_copy(files, "/w/inner"); }), c.error) << c.name;
  }
}

TEST(FindWorkingCopy, ARecordThatCannotBeReadIsNamed) {
  MemoryFileSystem memory;
  memory.add_file("/w/.quillmesh/base.json", R"({"revision": 1})");
  platform::testing::WatchedFileSystem files(memory);
  // A failing read here stands for a permission error from the system; read_base_record adds its
  // context and rethrows the same OsError.
  files.before = [](std::string_view what, const std::filesystem::path& path) {
    if (what == "read" && path == "/w/.quillmesh/base.json") throw platform::OsError(EACCES);
  };
  // Named, and still the system's failure, which callers may act on.
  try {
    find_working_copy(files, "/w/layers");
    ADD_FAILURE() << "read";
  } catch (const platform::OsError& error) {
    EXPECT_EQ(error.chain(), "reading /w/.quillmesh/base.json: Permission denied (os error 13)");
    // Keeping the error number lets a caller act on EACCES itself, not just on the text.
    EXPECT_EQ(error.error_number(), EACCES);
  }
}

TEST(FindWorkingCopy, ReadsTheChangeSetReference) {
  MemoryFileSystem files;
  files.add_file("/w/.quillmesh/base.json",
                 R"({"revision": 4, "other": 1, "change_set": {"id": "cs-1", "number": 9, "state": "open"}})");
  std::optional<WorkingCopy> found = find_working_copy(files, "/w");
  ASSERT_TRUE(found);
  // The unknown "other" key is ignored, and the change set's state is kept.
  EXPECT_EQ(found->base, (core::BaseInfo{4, core::ChangeSetRef{"cs-1", 9, "open"}}));
}

TEST(FindWorkingCopy, AChangeSetWithoutAnIdCountsAsNone) {
  MemoryFileSystem files;
  // The reader accepts the change set, and find_working_copy then drops it because its id is
  // empty.
  files.add_file("/w/.quillmesh/base.json", R"({"revision": 4, "change_set": {"id": "", "number": 0}})");
  EXPECT_EQ(find_working_copy(files, "/w")->base, (core::BaseInfo{4, std::nullopt}));
}

TEST(SaveBaseInfo, WritesTheRecordWhole) {
  auto saved = [](const core::BaseInfo& base) {
    MemoryFileSystem files;
    // The 4096-byte old record checks that a shorter new one replaces it whole, with nothing of
    // the old text left behind.
    files.add_file("/w/.quillmesh/base.json", std::string(4096, 'x'));  // longer than any new record
    save_base_info(files, WorkingCopy{"/w", base});
    return files.contents("/w/.quillmesh/base.json").value_or("(missing)");
  };
  EXPECT_EQ(saved({12, std::nullopt}), "{\n  \"revision\": 12\n}\n");
  EXPECT_EQ(saved({12, core::ChangeSetRef{"a1", 4, std::nullopt}}),
            "{\n  \"revision\": 12,\n  \"change_set\": {\n    \"id\": \"a1\",\n    \"number\": 4\n  }\n}\n");
  // A negative revision is written as it is, and "state" appears only when the change set has one.
  EXPECT_EQ(saved({-3, core::ChangeSetRef{"a1", 4, "validated"}}),
            "{\n  \"revision\": -3,\n  \"change_set\": {\n    \"id\": \"a1\",\n    \"number\": 4,\n"
            "    \"state\": \"validated\"\n  }\n}\n");

  MemoryFileSystem fresh;
  fresh.add_directory("/new");
  // /new has no .quillmesh yet, so the save must create it.
  save_base_info(fresh, WorkingCopy{"/new", {7, std::nullopt}});
  EXPECT_EQ(fresh.contents("/new/.quillmesh/base.json"), "{\n  \"revision\": 7\n}\n");
}

TEST(SaveBaseInfo, AFailedWriteKeepsTheOldRecord) {
  MemoryFileSystem files;
  files.add_file("/w/.quillmesh/base.json", "{\n  \"revision\": 1\n}\n");
  files.fail_writes = "No space left on device (os error 28)";
  EXPECT_EQ(error_of([&] {
              save_base_info(files, WorkingCopy{"/w", {2, std::nullopt}});
            }),
            "writing /w/.quillmesh/base.json: No space left on device (os error 28)");
  // The old record is still there, because the write never reached the rename over it.
  EXPECT_EQ(files.contents("/w/.quillmesh/base.json"), "{\n  \"revision\": 1\n}\n");
}

TEST(SaveBaseInfo, NeverWritesThroughALink) {
  for (const char* link : {"/w/.quillmesh", "/w/.quillmesh/base.json"}) {
    MemoryFileSystem files;
    files.add_file("/outside/base.json", "theirs");
    files.add_directory("/w");
    if (std::string(link) == "/w/.quillmesh") {
      files.add_symlink(link, "/outside");
    } else {
      files.add_symlink(link, "/outside/base.json");
    }
    EXPECT_EQ(error_of([&] {
                save_base_info(files, WorkingCopy{"/w", {2, std::nullopt}});
              }),
              std::string(link) + " is a symbolic link");
    // The outside file keeps its text, so nothing was written through either link.
    EXPECT_EQ(files.contents("/outside/base.json"), "theirs");
  }
}

TEST(WorkingCopyPath, TypedPathsAsTreePaths) {
  struct Case {
    const char* current;
    const char* typed;
    const char* tree_path;
  };
  // For example, "/w/layers" with "../routes" joins to "/w/layers/../routes", which normalises to
  // "/w/routes"; stripping "/w" leaves "routes".
  const std::vector<Case> cases = {
      {"/w", ".", ""},
      {"/w", "layers/a.toml", "layers/a.toml"},
      {"/w", "layers/", "layers"},
      {"/w", "sub/../layers/a.toml", "layers/a.toml"},
      {"/w", "./layers//a.toml", "layers/a.toml"},
      {"/w/layers", "a.toml", "layers/a.toml"},
      {"/w/layers", "../routes", "routes"},
      {"/elsewhere", "/w/layers/a.toml", "layers/a.toml"},
      {"/w/layers", "/w", ""},
  };
  const WorkingCopy working_copy{"/w", {1, std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(working_copy_path(working_copy, c.current, c.typed), c.tree_path) << c.current << " " << c.typed;
  }
}

TEST(WorkingCopyPath, PathsOutsideTheRoot) {
  const WorkingCopy working_copy{"/w", {1, std::nullopt}};
  EXPECT_EQ(error_of([&] { working_copy_path(working_copy, "/w", "../x"); }), "../x is outside the working copy /w");
  // Paths are compared component by component, so "/wx" does not count as lying under "/w" even
  // though the text starts the same.
  EXPECT_EQ(error_of([&] { working_copy_path(working_copy, "/w", "/wx/a.toml"); }),
            "/wx/a.toml is outside the working copy /w");
  EXPECT_EQ(error_of([&] { working_copy_path(working_copy, "/w/layers", "../../w2"); }),
            "../../w2 is outside the working copy /w");
  // A root reached through ".." is compared in its normalised form.
  const WorkingCopy dotted{"/w/layers/..", {1, std::nullopt}};
  // The root normalises to "/w" and the joined path to "/w/layers/a.toml", which leaves
  // "layers/a.toml".
  EXPECT_EQ(working_copy_path(dotted, "/w/layers", "a.toml"), "layers/a.toml");
}

TEST(NormalizePath, ResolvesDotsLexically) {
  struct Case {
    const char* path;
    const char* normal;
  };
  // A ".." with nothing before it is dropped, so "../a" gives "a" and "/.." keeps only the root;
  // "." gives the empty path.
  const std::vector<Case> cases = {
      {"/a/./b/../c", "/a/c"}, {"a/../../b", "b"}, {"../a", "a"},     {"/..", "/"},
      {"a/b/", "a/b"},         {".", ""},          {"/a//b", "/a/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_path(c.path), std::filesystem::path(c.normal)) << c.path;
}

TEST(RelativeSlashPath, JoinsTheComponentsBelowTheRoot) {
  EXPECT_EQ(relative_slash_path("/w", "/w/layers/a.toml"), "layers/a.toml");
  // The empty component that the trailing "/" adds is skipped, so "/w/" strips exactly like "/w".
  EXPECT_EQ(relative_slash_path("/w/", "/w/layers/a.toml"), "layers/a.toml");
  EXPECT_EQ(relative_slash_path("/w", "/w"), "");
  // An empty root has no components, so it is a prefix of every path.
  EXPECT_EQ(relative_slash_path("", "layers/a.toml"), "layers/a.toml");
  // "/x" is not a prefix of "a/b.toml", so the whole file path is joined.
  EXPECT_EQ(relative_slash_path("/x", "a/b.toml"), "a/b.toml");
  // utf8_lossy replaces the byte that is not valid UTF-8 instead of failing on it.
  EXPECT_EQ(relative_slash_path("/w", std::string("/w/a\xff.toml")), "a\xEF\xBF\xBD.toml");
}

}  // namespace
}  // namespace qm::working_copy
