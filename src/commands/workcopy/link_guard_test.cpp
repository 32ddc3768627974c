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

TEST(LinkGuard, ALinkedQuillmeshSnapshotOrRecordStopsEveryCommandFirst) {
  // Behind each link lies what a read would fail on, or a record that
  // names a change set, so the error shows that nothing was read through it.
  struct Link {
    const char* link;
    const char* target;
  };
  const std::vector<Link> links = {
      {"/w/.quillmesh", "/outside/qm"},
      {"/w/.quillmesh/base", "/outside/qm/base"},
      {"/w/.quillmesh/base.json", "/outside/qm/base.json"},
  };
  for (const auto& [link, target] : links) {
    for (const CommandRun& run : runs()) {
      Fixture f;
      f.files.add_file("/outside/qm/base.json", R"({"revision": 1, "change_set": {"id": "c", "number": 1}})");
      f.files.add_file("/outside/qm/base/a.toml", "\xff");
      if (std::string(link) == "/w/.quillmesh/base") f.files.add_file("/w/.quillmesh/base.json", R"({"revision": 1})");
      if (std::string(link) == "/w/.quillmesh/base.json") f.files.add_file("/w/.quillmesh/base/a.toml", "1");
      f.files.add_symlink(link, target);
      f.files.add_file("/w/a.toml", "mine");
      serve_everything(f);
      const Outcome outcome = f.run(*run.record, run.words);
      EXPECT_EQ(outcome.error, std::string(link) + " is a symbolic link") << run.name << " " << link;
      EXPECT_TRUE(f.requests().empty()) << run.name << " " << link;
      EXPECT_EQ(f.files.changes, 0u) << run.name << " " << link;
    }
  }
}

}  // namespace
}  // namespace qm::commands
