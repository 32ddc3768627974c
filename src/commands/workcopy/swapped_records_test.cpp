// The files of `.quillmesh` that a run reads (the base record, the kept
// create request, the records of an unfinished move) and the folder a
// first pull makes, on the real file system, while another process swaps
// a symbolic link in for one of them at the very step the run reads or
// opens it (between two of its calls of the file system): the run refuses,
// and never acts on a file outside the working copy nor writes there.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/workcopy_test_support.h"
#include "platform/testing/fakes.h"
#include "platform/testing/watched_file_system.h"
#include "working_copy/move_record.h"

namespace qm::commands {
namespace {

namespace fs = std::filesystem;
using platform::testing::TempDir;
using platform::testing::WatchedFileSystem;
using workcopy_testing::files_below;

// A run over the real file system in a temporary folder, with a server
// that answers nothing: a run that refuses sends no request.
struct RecordScene {
  RecordScene() : t(transport) {
    t.ctx.system.files = &files;
    t.ctx.working_dir = dir.path();
  }

  // A link to `target` put at `path` before each step `what` on it, and
  // taken away again before the next step, what stood there put back: the
  // link is there only while those steps run, so that no check before or
  // after one of them sees it.
  void swap_at(std::string_view what, const fs::path& path, const fs::path& target) {
    files.before = [this, what, path, target, linked = false, kept = false](std::string_view step,
                                                                            const fs::path& at) mutable {
      if (linked) {
        linked = false;
        fs::remove(path);
        if (kept) fs::rename(dir.path() / "kept", path);
      }
      if (step != what || at != path) return;
      swapped = linked = true;
      kept = fs::exists(fs::symlink_status(path));
      if (kept) fs::rename(path, dir.path() / "kept");
      fs::create_symlink(target, path);
    };
  }

  TempDir dir;
  fs::path outside = dir.path() / "outside";
  bool swapped = false;
  WatchedFileSystem files{platform::real_file_system()};
  std::shared_ptr<testing::FakeTransport> transport = std::make_shared<testing::FakeTransport>();
  testing::TestContext t;
};

// A kept create request, which a submit sends as it stands.
constexpr std::string_view kKeptRequest = R"({
  "body": {"base_revision": 1, "changes": [], "external_ref": null, "title": "theirs"},
  "idempotency_key": "0c4f9d7e-2b1a-4c3d-8e5f-a1b2c3d4e5f6",
  "recorded_change_set": null,
  "version": 1
}
)";

const std::string kGoneAgain =
    " was a symbolic link while this run read it, and is none now: another process changes it; run this again";

TEST(SwappedRecords, ALinkSwappedInForARecordAsItIsReadIsRefused) {
  struct Attack {
    const char* command;  // the run: changeset submit or status
    const char* name;     // the file of `.quillmesh` swapped for a link as it is read
    std::string error;    // the start of the run's error ({q} for `.quillmesh`)
  };
  const std::vector<Attack> attacks = {
      // Read as the record, another copy's would have had the run patch its change set.
      {"submit", "base.json", "{q}/base.json is a symbolic link"},
      // Read as the kept request, another's body would have been sent. The
      // file is whole again once the run looks: never the advice to remove
      // it, which would lose its key.
      {"submit", "submit.json", "{q}/submit.json" + kGoneAgain},
      // Read as the trace of a move, another's would have been finished or reported.
      {"status", "rebase.json", "{q}/rebase.json" + kGoneAgain},
      {"status", "pull.json", "{q}/pull.json" + kGoneAgain},
  };
  for (const Attack& attack : attacks) {
    RecordScene scene;
    const fs::path root = scene.dir.path() / "w";
    const fs::path quillmesh = root / ".quillmesh";
    scene.t.ctx.working_dir = root;
    scene.dir.write("w/.quillmesh/base.json", "{\n  \"revision\": 1\n}\n");
    scene.dir.write("w/.quillmesh/base/a.toml", "a\n");
    scene.dir.write("w/a.toml", "a changed\n");
    // What the links lead to: a record naming another change set, a
    // request, the traces of moves from the base.
    scene.dir.write(
        "outside/base.json",
        "{\n  \"revision\": 1,\n  \"change_set\": {\n    \"id\": \"cs-999\",\n    \"number\": 999\n  }\n}\n");
    scene.dir.write("outside/submit.json", kKeptRequest);
    {
      const std::unique_ptr<platform::Directory> outside = platform::real_file_system().open_directory(scene.outside);
      const working_copy::MoveRecord trace{1, 13, std::vector<working_copy::MoveChange>{}, {}, std::nullopt, {}};
      working_copy::record_move(*outside, working_copy::MoveKind::Rebase, trace);
      working_copy::record_move(*outside, working_copy::MoveKind::Pull, trace);
    }
    const std::map<std::string, std::string> before = files_below(scene.outside);
    scene.swap_at("read", quillmesh / attack.name, scene.outside / attack.name);

    const std::string name = std::string(attack.command) + " " + attack.name;
    const bool submit = std::string(attack.command) == "submit";
    const testing::Outcome outcome =
        submit ? testing::run_outcome(kChangesetCommand, {"changeset", "submit", "-m", "T"}, scene.t)
               : testing::run_outcome(kStatusCommand, {"status"}, scene.t);
    EXPECT_TRUE(scene.swapped) << name;
    std::string expected = attack.error;
    for (std::size_t at; (at = expected.find("{q}")) != std::string::npos;) expected.replace(at, 3, quillmesh.string());
    EXPECT_TRUE(outcome.error.starts_with(expected)) << name << ": " << outcome.error << scene.t.err->text;
    EXPECT_EQ(outcome.requests, std::vector<std::string>{}) << name;
    EXPECT_EQ(files_below(scene.outside), before) << name;
  }
}

// `spec pull DIR` into a folder it makes: a link put at DIR as it is made,
// or once it is made and before it is opened, takes none of the copy (nor
// a lock file) into the folder the link leads to, whether that holds spec
// files or none.
TEST(SwappedRecords, ALinkSwappedInForTheFolderAFirstPullMakesTakesNothingThere) {
  struct Attack {
    const char* step;     // the step on DIR before which the link comes
    bool outside_filled;  // whether the link's folder holds a spec file
  };
  const std::vector<Attack> attacks = {{"mkdir", false}, {"mkdir", true}, {"open", false}, {"open", true}};
  for (const Attack& attack : attacks) {
    RecordScene scene;
    const fs::path dir = scene.dir.path() / "new";
    fs::create_directories(scene.outside);
    if (attack.outside_filled) scene.dir.write("outside/a.toml", "outside\n");
    const std::map<std::string, std::string> before = files_below(scene.outside);
    scene.transport->reply(api::HttpMethod::Get, "/api/v1/spec/revisions/2/archive", 200,
                           workcopy_testing::archive_of({{"layers/a.toml", "r2\n"}}));
    // Made by the run (the mkdir) or not yet (a link before it): moved
    // aside for the link.
    scene.files.before = [&, step = std::string(attack.step)](std::string_view what, const fs::path& path) {
      if (scene.swapped || what != step || path != dir) return;
      scene.swapped = true;
      if (fs::is_directory(fs::symlink_status(dir))) fs::rename(dir, scene.dir.path() / "aside");
      fs::create_directory_symlink(scene.outside, dir);
    };
    const testing::Outcome outcome =
        testing::run_outcome(kSpecCommand, {"spec", "pull", "new", "--revision", "2"}, scene.t);
    const std::string name = fmt::format("{} {}", attack.step, attack.outside_filled);
    EXPECT_TRUE(scene.swapped) << name;
    EXPECT_EQ(outcome.error, dir.string() + " is a symbolic link") << name;
    EXPECT_EQ(files_below(scene.outside), before) << name;
    EXPECT_FALSE(fs::exists(scene.outside / ".quillmesh")) << name;
  }
}

// A link of the user's own at DIR, there before the run, is the user's
// path: the pull goes into the folder it leads to.
TEST(SwappedRecords, AFolderTheUserLinkedBeforeThePullTakesIt) {
  RecordScene scene;
  fs::create_directories(scene.outside);
  fs::create_directory_symlink(scene.outside, scene.dir.path() / "new");
  scene.transport->reply(api::HttpMethod::Get, "/api/v1/spec/revisions/2/archive", 200,
                         workcopy_testing::archive_of({{"layers/a.toml", "r2\n"}}));
  const testing::Outcome outcome =
      testing::run_outcome(kSpecCommand, {"spec", "pull", "new", "--revision", "2"}, scene.t);
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(platform::testing::read_file(scene.outside / "layers" / "a.toml"), "r2\n");
}

}  // namespace
}  // namespace qm::commands
