// A working copy whose own components are links: every command that finds
// it stops there, before it sends a request or reads through the link.
#include <gtest/gtest.h>

#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/workcopy_test_support.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using testing::Outcome;
using workcopy_testing::Fixture;

struct CommandRun {
  const char* name;
  const CommandRecord* record;
  std::vector<std::string> words;
};

// Every reply a run could ask for is scripted, so that only the guard can
// stop it before its first request.
void serve_everything(Fixture& f) {
  f.transport->reply_json(HttpMethod::Get, "/api/v1/spec/revisions/latest", 200, core::Json{{"revision", 2}});
  f.transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/2/archive", 200,
                     workcopy_testing::archive_of({{"a.toml", "2"}}));
  f.transport->reply(HttpMethod::Post, "/api/v1/preview/validate", 200, R"({"ok": true})");
  f.transport->reply(HttpMethod::Post, "/api/v1/change-sets", 201, R"({"id": "c", "number": 1})");
  f.transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/1/files?path=a.toml", 200, "1");
  f.transport->reply(HttpMethod::Get, "/api/v1/spec/history?path=a.toml&limit=20", 200, "{}");
}

const std::vector<CommandRun>& runs() {
  static const std::vector<CommandRun> all = {
      {"status", &kStatusCommand, {"status"}},
      {"diff", &kDiffCommand, {"diff"}},
      {"validate", &kValidateCommand, {"validate"}},
      {"submit", &kChangesetCommand, {"changeset", "submit", "-m", "T"}},
      {"rebase", &kRebaseCommand, {"rebase"}},
      {"pull", &kSpecCommand, {"spec", "pull", "--revision", "2"}},
      {"restore", &kRestoreCommand, {"restore", "--revision", "1", "a.toml"}},
      {"log", &kLogCommand, {"log", "a.toml"}},
  };
  return all;
}

TEST(LinkGuard, ALinkedQuillmeshOrSnapshotStopsEveryCommandFirst) {
  // Behind each link lies what a read would fail on, so the error shows
  // that nothing was read through it.
  for (const char* link : {"/w/.quillmesh", "/w/.quillmesh/base"}) {
    for (const CommandRun& run : runs()) {
      Fixture f;
      f.files.add_file("/outside/qm/base.json", R"({"revision": 1, "change_set": {"id": "c", "number": 1}})");
      f.files.add_file("/outside/qm/base/a.toml", "\xff");
      if (std::string(link) == "/w/.quillmesh/base") f.files.add_file("/w/.quillmesh/base.json", R"({"revision": 1})");
      f.files.add_symlink(link, std::string(link) == "/w/.quillmesh" ? "/outside/qm" : "/outside/qm/base");
      f.files.add_file("/w/a.toml", "mine");
      serve_everything(f);
      const Outcome outcome = f.run(*run.record, run.words);
      EXPECT_EQ(outcome.error, std::string(link) + " is a symbolic link") << run.name << " " << link;
      EXPECT_TRUE(f.requests().empty()) << run.name << " " << link;
      EXPECT_EQ(f.files.changes, 0u) << run.name << " " << link;
    }
  }
}

// A link inside the snapshot, which only the program writes: a folder of
// it or one of its files; or a FIFO in a file's place. Passed over, it
// would leave those files out of the base, and the user's untouched files
// would show as added, be sent and be merged with conflict markers; so a
// command that reads the snapshot stops at it.
TEST(LinkGuard, ALinkInsideTheSnapshotStopsTheCommandsThatReadIt) {
  for (const char* link : {"/w/.quillmesh/base/layers", "/w/.quillmesh/base/b.toml", "fifo"}) {
    for (const CommandRun& run : runs()) {
      // Their own file from the server, and the server's history.
      if (std::string(run.name) == "restore" || std::string(run.name) == "log") continue;
      Fixture f;
      f.files.add_file("/w/.quillmesh/base.json", R"({"revision": 1})");
      f.files.add_file("/w/.quillmesh/base/a.toml", "1");
      f.files.add_file("/outside/layers/l.toml", "1");
      f.files.add_file("/outside/b.toml", "1");
      const bool fifo = std::string(link) == "fifo";
      if (fifo) {
        f.files.add_special("/w/.quillmesh/base/b.toml");
      } else {
        f.files.add_symlink(link, std::string(link).ends_with("layers") ? "/outside/layers" : "/outside/b.toml");
      }
      f.files.add_file("/w/a.toml", "1");
      f.files.add_file("/w/layers/l.toml", "1");
      f.files.add_file("/w/b.toml", "1");
      serve_everything(f);
      const Outcome outcome = f.run(*run.record, run.words);
      EXPECT_EQ(outcome.error,
                fifo ? "/w/.quillmesh/base/b.toml is not a regular file" : std::string(link) + " is a symbolic link")
          << run.name << " " << link;
      EXPECT_EQ(f.files.changes, 0u) << run.name << " " << link;
    }
  }
}

// The record of an unfinished move in the way as a link: named alone,
// never with the advice to remove what stands there, which another process
// swapping a link in and out may make the record itself.
TEST(LinkGuard, ALinkedMoveRecordIsNamedAlone) {
  for (const char* name : {"rebase.json", "pull.json"}) {
    Fixture f;
    f.files.add_file("/w/.quillmesh/base.json", R"({"revision": 1})");
    f.files.add_file("/w/.quillmesh/base/a.toml", "1");
    f.files.add_file("/w/a.toml", "1");
    f.files.add_file(std::string("/outside/") + name, "{}");
    f.files.add_symlink(std::string("/w/.quillmesh/") + name, std::string("/outside/") + name);
    const Outcome outcome = f.run(kStatusCommand, {"status"});
    EXPECT_EQ(outcome.error, std::string("/w/.quillmesh/") + name + " is a symbolic link") << name;
    EXPECT_EQ(f.files.contents(std::string("/outside/") + name), "{}") << name;
  }
}

TEST(LinkGuard, ALinkedRecordIsReadButNeverWritten) {
  // Read through (status, diff, validate), as a linked record always was;
  // the commands that write the record refuse before their first request.
  for (const CommandRun& run : runs()) {
    Fixture f;
    f.files.add_file("/records/base.json", R"({"revision": 1})");
    f.files.add_symlink("/w/.quillmesh/base.json", "/records/base.json");
    f.files.add_file("/w/.quillmesh/base/a.toml", "1");
    f.files.add_file("/w/a.toml", "1");
    serve_everything(f);
    const Outcome outcome = f.run(*run.record, run.words);
    const std::string name = run.name;
    if (name == "submit" || name == "rebase" || name == "pull") {
      EXPECT_EQ(outcome.error, "/w/.quillmesh/base.json is a symbolic link") << name;
      EXPECT_TRUE(f.requests().empty()) << name;
    } else {
      EXPECT_EQ(outcome.error, "") << name;
    }
    EXPECT_EQ(f.files.contents("/records/base.json"), R"({"revision": 1})") << name;
  }
}

}  // namespace
}  // namespace qm::commands
