// A rebase on the real file system while another process swaps a link or
// a mount in for a folder of `.quillmesh`, at the very step the rebase
// works there (between two of its calls of the file system): whatever the
// run then does, nothing outside the working copy changes.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/workcopy_test_support.h"
#include "platform/testing/fakes.h"
#include "platform/testing/watched_file_system.h"

namespace qm::commands {
namespace {

namespace fs = std::filesystem;
using platform::testing::TempDir;
using platform::testing::WatchedFileSystem;
using workcopy_testing::archive_of;
using workcopy_testing::files_below;
using working_copy::SpecTree;

// Every layer of r1 changes in r2, r2 adds a file and drops one and keeps
// one: the rebase stages a text for each change, links the kept file into
// the new snapshot, rewrites the others there and frees the old one.
SpecTree swap_revision(int revision) {
  SpecTree tree;
  for (int i = 0; i < 20; ++i) {
    tree.emplace(fmt::format("layers/l{:02}.toml", i), fmt::format("head r{} {}\nmiddle\ntail\n", revision, i));
  }
  tree.emplace(revision == 1 ? "gone.toml" : "new.toml", fmt::format("r{}\n", revision));
  tree.emplace("kept.toml", "kept\n");
  return tree;
}

// The user's edit of one layer, which merges with the server's: its
// snapshot text waits in `base.writes/`.
constexpr std::string_view kEdited = "layers/l00.toml";
std::string edited_text(int revision) { return fmt::format("head r{} 0\nmiddle\ntail mine\n", revision); }

// A working copy at r1 on disk, a server at r2, and a folder outside the
// copy holding files at the names the rebase works with.
struct SwapScene {
  SwapScene() : t(transport) {
    t.ctx.system.files = &files;
    t.ctx.working_dir = root;
    dir.write("w/.quillmesh/base.json", "{\n  \"revision\": 1\n}\n");
    for (const auto& [path, text] : swap_revision(1)) {
      dir.write("w/.quillmesh/base/" + path, text);
      dir.write("w/" + path, path == kEdited ? edited_text(1) : text);
    }
    // Half the names: what a run through a link would make there, and
    // what it would move, overwrite or remove there.
    for (int i = 1; i < 20; i += 2) dir.write(fmt::format("outside/layers/l{:02}.toml", i), "outside\n");
    dir.write("outside/gone.toml", "outside\n");
    fs::create_directories(aside);
    before = files_below(outside);
    transport->reply_json(api::HttpMethod::Get, "/api/v1/spec/revisions/latest", 200, core::Json{{"revision", 2}});
    transport->reply(api::HttpMethod::Get, "/api/v1/spec/revisions/2/archive", 200, archive_of(swap_revision(2)));
  }

  // The folder `name` of `.quillmesh` moved aside and a link to the
  // outside folder put in its place, once, before the first step `what`
  // on a path below it (one whose name is `at`, when given).
  void swap_at(std::string_view what, const std::string& name, std::string_view at) {
    const fs::path folder = root / ".quillmesh" / name;
    files.before = [this, what, folder, at, done = false](std::string_view step, const fs::path& path) mutable {
      if (done || step != what || (!at.empty() && path.filename() != at)) return;
      const fs::path relative = path.lexically_relative(folder);
      if (relative.empty() || *relative.begin() == "..") return;
      done = true;
      fs::rename(folder, aside / folder.filename());
      fs::create_directory_symlink(outside, folder);
      swapped = true;
    };
  }

  TempDir dir;
  fs::path root = dir.path() / "w";
  fs::path outside = dir.path() / "outside";
  fs::path aside = dir.path() / "aside";
  std::map<std::string, std::string> before;
  bool swapped = false;
  WatchedFileSystem files{platform::real_file_system()};
  std::shared_ptr<testing::FakeTransport> transport = std::make_shared<testing::FakeTransport>();
  testing::TestContext t;
};

TEST(SwappedFolders, ALinkSwappedInWhileTheRebaseWorksThereLeavesTheOutsideAlone) {
  struct Attack {
    const char* what;  // the step before which the swap comes
    const char* folder;
    const char* at;  // the name of the file of that step, or "" for any
  };
  // Texts written into it (where the outside has no such file), renamed
  // out of it (where it has), the new snapshot's files linked and
  // rewritten there, the old snapshot freed from it, the new one named.
  const std::vector<Attack> attacks = {
      {"write", "writes", "l00.toml"},    {"rename", "writes", "l01.toml"},   {"write", "base.writes", "l00.toml"},
      {"link", "base.next", "kept.toml"}, {"write", "base.next", "l01.toml"}, {"remove", "base.old", ""},
      {"list", "base.old", ""},           {"rename", "base.next", ""},
  };
  for (const Attack& attack : attacks) {
    const std::string name = std::string(attack.what) + " " + attack.folder + " " + attack.at;
    SwapScene scene;
    scene.swap_at(attack.what, attack.folder, attack.at);
    const testing::Outcome outcome = testing::run_outcome(kRebaseCommand, {"rebase"}, scene.t);
    EXPECT_TRUE(scene.swapped) << name;
    EXPECT_EQ(files_below(scene.outside), scene.before) << name << ": " << outcome.error << scene.t.err->text;
    // A run that did not refuse moved the copy whole, from the folders it made.
    if (outcome.status == 0) {
      EXPECT_EQ(files_below(scene.root / ".quillmesh" / "base"), swap_revision(2)) << name;
      std::map<std::string, std::string> working = files_below(scene.root);
      std::erase_if(working, [](const auto& file) { return file.first.starts_with(".quillmesh"); });
      SpecTree expected = swap_revision(2);
      expected[std::string(kEdited)] = edited_text(2);
      EXPECT_EQ(working, expected) << name;
    }
  }
}

// `restore` over a folder of the working files that a co-user of a shared
// copy swaps for a link to a folder of the user's own, between the check
// of the path and the write or the removal: the run refuses or works in
// the folder it opened, never in the one the link leads to.
TEST(SwappedFolders, ALinkSwappedInForAFolderOfTheWorkingFilesTakesNoRestoreElsewhere) {
  for (const char* step : {"write", "remove"}) {
    SwapScene scene;
    // r1 has layers/l00.toml; layers/l01.toml is restored away (absent at r1
    // in this script's reply) for the removal.
    scene.transport->reply(api::HttpMethod::Get, "/api/v1/spec/revisions/1/files?path=layers%2Fl00.toml", 200,
                           "restored\n", {{"content-type", "application/toml"}});
    scene.transport->reply(api::HttpMethod::Get, "/api/v1/spec/revisions/1/files?path=layers%2Fl01.toml", 404);
    scene.transport->reply_json(api::HttpMethod::Get, "/api/v1/spec/revisions/1", 200, core::Json{{"revision", 1}});
    const fs::path folder = scene.root / "layers";
    scene.files.before = [&, step, done = false](std::string_view what, const fs::path& path) mutable {
      if (done || what != step || path.parent_path() != folder) return;
      done = true;
      fs::rename(folder, scene.aside / "layers");
      fs::create_directory_symlink(scene.outside / "layers", folder);
      scene.swapped = true;
    };
    const std::string file = std::string(step) == "remove" ? "layers/l01.toml" : "layers/l00.toml";
    const testing::Outcome outcome =
        testing::run_outcome(kRestoreCommand, {"restore", "--revision", "1", file}, scene.t);
    EXPECT_TRUE(scene.swapped) << step;
    EXPECT_EQ(files_below(scene.outside), scene.before) << step << ": " << outcome.error;
  }
}

// A folder that a command reads swapped for a link to the outside folder
// between the listing of the folder above it and its own reading: the
// working files' `layers` under `changeset submit` (a co-user of a shared
// copy would have the user send files of the user's own from elsewhere),
// the snapshot under `diff`. The run refuses or reads the folder it
// listed; nothing of the outside reaches the server or the output.
TEST(SwappedFolders, AFolderSwappedForALinkWhileTheCopyIsReadSendsNothingFromElsewhere) {
  struct Attack {
    const char* folder;  // below the root
    const CommandRecord* command;
    std::vector<std::string> args;
  };
  const std::vector<Attack> attacks = {
      {"layers", &kChangesetCommand, {"changeset", "submit", "-m", "T"}},
      {".quillmesh/base", &kDiffCommand, {"diff"}},
  };
  for (const Attack& attack : attacks) {
    SwapScene scene;
    scene.transport->reply_json(api::HttpMethod::Post, "/api/v1/change-sets", 201,
                                core::Json{{"id", "cs-1"}, {"number", 1}, {"state", "draft"}});
    const fs::path folder = scene.root / attack.folder;
    const fs::path outside = scene.outside / fs::path(attack.folder).filename();
    fs::create_directories(outside);
    scene.files.before = [&, done = false](std::string_view what, const fs::path& path) mutable {
      if (done || path != folder || (what != "open" && what != "list")) return;
      done = true;
      fs::rename(folder, scene.aside / folder.filename());
      fs::create_directory_symlink(outside, folder);
      scene.swapped = true;
    };
    const testing::Outcome outcome = testing::run_outcome(*attack.command, attack.args, scene.t);
    EXPECT_TRUE(scene.swapped) << attack.folder;
    for (const api::Request& request : scene.transport->requests()) {
      EXPECT_EQ(request.body.value_or("").find("outside"), std::string::npos) << attack.folder << ": " << *request.body;
    }
    EXPECT_EQ(scene.t.out->text.find("outside"), std::string::npos) << attack.folder << ": " << scene.t.out->text;
    EXPECT_NE(outcome.status, 0) << attack.folder;
    EXPECT_EQ(outcome.error, folder.string() + " is a symbolic link") << attack.folder;
  }
}

// The whole copy moved away while the rebase waits for the server, and a
// link to another folder put at its path: the run holds the copy it took,
// and writes nothing into the folder now at that path.
TEST(SwappedFolders, ACopyMovedAwayWhileTheRunWaitsTakesNoneOfItsWrites) {
  SwapScene scene;
  scene.transport->on_request = [&](const api::Request& request) {
    if (request.path != "/api/v1/spec/revisions/2/archive" || scene.swapped) return;
    fs::rename(scene.root, scene.aside / "w");
    fs::create_directory_symlink(scene.outside, scene.root);
    scene.swapped = true;
  };
  const testing::Outcome outcome = testing::run_outcome(kRebaseCommand, {"rebase"}, scene.t);
  EXPECT_TRUE(scene.swapped);
  EXPECT_EQ(outcome.error, scene.root.string() +
                               " is no longer the working copy this run holds: it was moved, or another folder put in "
                               "its place, while the run went on; run this again");
  EXPECT_EQ(files_below(scene.outside), scene.before);
  EXPECT_EQ(files_below(scene.aside / "w" / ".quillmesh" / "base"), swap_revision(1));
}

// Runs `fn` in a child process with mounts of its own, which go with it,
// and returns what it returned, or "(failed: …)".
std::string with_own_mounts(const std::function<std::string()>& fn) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "(failed: pipe)";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    std::string result;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      result = "(failed: no mount namespace)";
    } else {
      try {
        result = fn();
      } catch (const std::exception& error) {
        result = std::string("(failed: ") + error.what() + ")";
      }
    }
    (void)!::write(pipe_ends[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) result.append(buffer, std::size_t(n));
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return result;
}

bool may_mount() {
  return ::geteuid() == 0 && with_own_mounts([] { return std::string("yes"); }) == "yes";
}

TEST(SwappedFolders, AFolderOfTheOutsideMountedInTheCopyIsNeverEntered) {
  if (!may_mount()) GTEST_SKIP() << "needs root, which may mount";
  // A leftover of an earlier move that another file system (a folder
  // bound there) covers: the settling at the start refuses to go in.
  {
    SwapScene scene;
    fs::create_directories(scene.root / ".quillmesh" / "base.old");
    const std::string result = with_own_mounts([&]() -> std::string {
      const fs::path old = scene.root / ".quillmesh" / "base.old";
      if (::mount(scene.outside.c_str(), old.c_str(), nullptr, MS_BIND, nullptr) != 0) return std::string("no mount");
      const testing::Outcome outcome = testing::run_outcome(kRebaseCommand, {"rebase"}, scene.t);
      return outcome.error;
    });
    EXPECT_EQ(result, (scene.root / ".quillmesh" / "base.old").string() +
                          " is a mount point: the run does not go into another file system there; unmount it, then "
                          "run this again");
    EXPECT_EQ(files_below(scene.outside), scene.before);
  }
  // Mounted over the old snapshot as the commit frees it: what it frees is
  // the snapshot it moved aside, below the mount.
  {
    SwapScene scene;
    const std::string result = with_own_mounts([&] {
      const fs::path old = scene.root / ".quillmesh" / "base.old";
      std::string mounted = "not mounted";
      scene.files.before = [&](std::string_view step, const fs::path& path) {
        if (step != "remove" || path.parent_path().parent_path() != old || mounted != "not mounted") return;
        mounted = ::mount(scene.outside.c_str(), old.c_str(), nullptr, MS_BIND, nullptr) == 0 ? "mounted" : "failed";
      };
      const testing::Outcome outcome = testing::run_outcome(kRebaseCommand, {"rebase"}, scene.t);
      return fmt::format("{} {} {}", mounted, outcome.status, outcome.error);
    });
    EXPECT_EQ(result, "mounted 0 ");
    EXPECT_EQ(files_below(scene.outside), scene.before);
  }
}

}  // namespace
}  // namespace qm::commands
