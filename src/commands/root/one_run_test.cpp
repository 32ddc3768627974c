// One run changes a working copy at a time. Every command that writes its
// working files, snapshot or base record holds the copy from its first
// read of it to its end, and a second such run is refused at once; the
// reading commands read while no files change, and otherwise say that a
// run is changing them. Here the other run is the test itself, or a
// command it runs while the first waits for the server or changes a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/root/command_table.h"
#include "commands/workcopy/workcopy_test_support.h"
#include "working_copy/copy_lock.h"

namespace qm::commands {
namespace {

using testing::Outcome;
using workcopy_testing::Fixture;
using workcopy_testing::serve_revisions;
using working_copy::SpecTree;

const std::string kAnotherRun = "another run is changing the working copy /w; run this again once it has ended";

Outcome run_in(Fixture& f, const std::vector<std::string>& words) {
  const CommandRecord* record = find_command_record(words.front());
  if (record == nullptr) {
    ADD_FAILURE() << "no command " << words.front();
    return {};
  }
  return f.run(*record, words);
}

// A second context on the same files and server: another process.
struct OtherRun {
  explicit OtherRun(Fixture& f) : t(f.transport) {
    t.ctx.system.files = &f.files;
    t.ctx.working_dir = "/w";
  }
  Outcome run(const std::vector<std::string>& words) {
    t.out->text.clear();
    t.err->text.clear();
    return testing::run_outcome(*find_command_record(words.front()), words, t);
  }
  testing::TestContext t;
};

void a_working_copy(Fixture& f) {
  f.working_copy("/w", R"({"revision": 1})", {{"a.toml", "a\n"}, {"b.toml", "b\n"}},
                 {{"a.toml", "a, edited\n"}, {"b.toml", "b\n"}});
  f.files.add_file("/w/rec.json", R"({"steps": [{"type": "navigate", "url": "https://shop.example/"}]})");
}

TEST(OneRunAtATime, ARunThatChangesTheCopyIsRefusedAtOnceWhileAnotherHoldsIt) {
  const std::vector<std::vector<std::string>> writers = {
      {"rebase"},
      {"spec", "pull"},
      {"restore", "--revision", "1", "a.toml"},
      {"changeset", "submit", "-m", "Edit a"},
      {"import", "telegraf", "in"},
      {"import", "vector", "in.toml"},
      {"import", "hiera", "in"},
      {"import", "filebeat", "in.yml"},
      {"import", "winlogbeat", "in.yml"},
      {"journey", "import-chrome", "login", "rec.json"},
  };
  for (const std::vector<std::string>& words : writers) {
    Fixture f;
    a_working_copy(f);
    working_copy::CopyLock held = working_copy::hold_working_copy(f.files, "/w");
    const std::vector<std::string> before = f.files.listing();
    const Outcome refused = run_in(f, words);
    EXPECT_EQ(refused.error, kAnotherRun) << words[0];
    EXPECT_FALSE(refused.usage) << words[0];
    EXPECT_EQ(refused.requests, std::vector<std::string>()) << words[0];
    EXPECT_EQ(f.files.listing(), before) << words[0];
    // The holder gone (a process that ended, however), the copy is free.
    held.reset();
    EXPECT_NE(run_in(f, words).error, kAnotherRun) << words[0];
  }
}

// While a rebase waits for the server, the copy is still the one before
// it: the reading commands show it, and other moves are refused.
TEST(OneRunAtATime, WhileAMoveWaitsForTheServerTheCopyReadsAsBefore) {
  Fixture f;
  a_working_copy(f);
  serve_revisions(f, {2}, {{2, {{"a.toml", "a\n"}, {"b.toml", "b, r2\n"}}}});
  OtherRun other(f);
  std::vector<Outcome> meanwhile;
  f.transport->on_request = [&](const api::Request& request) {
    if (!request.path.ends_with("/archive")) return;
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"status"}, {"diff", "--stat"}, {"rebase"}, {"spec", "pull"}, {"restore", "--revision", "1", "a.toml"}}) {
      meanwhile.push_back(other.run(words));
    }
  };
  const Outcome rebase = run_in(f, {"rebase"});
  EXPECT_EQ(rebase.status, 0) << rebase.error;
  ASSERT_EQ(meanwhile.size(), 5u);
  EXPECT_EQ(meanwhile[0].out, "base r1\nM a.toml  (1 syntax error(s))\n");
  EXPECT_EQ(meanwhile[1].out, " a.toml | +1 -1\n 1 file(s) changed\n");
  for (std::size_t i = 2; i < meanwhile.size(); ++i) EXPECT_EQ(meanwhile[i].error, kAnotherRun) << i;
  EXPECT_EQ(other.run({"status"}).out, "base r2\nM a.toml  (1 syntax error(s))\n");
}

// While a move changes files, the reading commands say that a run is
// changing them, at every change, and never fail on a file that went.
TEST(OneRunAtATime, WhileAMoveChangesFilesTheReadingCommandsSaySo) {
  for (const std::vector<std::string>& move :
       std::vector<std::vector<std::string>>{{"rebase"}, {"spec", "pull", "--revision", "2"}}) {
    Fixture f;
    f.working_copy("/w", R"({"revision": 1})", {{"a.toml", "a\n"}, {"b.toml", "b\n"}},
                   {{"a.toml", "a\n"}, {"b.toml", "b\n"}});
    serve_revisions(f, {2}, {{2, {{"a.toml", "a, r2\n"}, {"c/c.toml", "c\n"}}}});
    OtherRun other(f);
    std::size_t seen = 0;
    f.files.on_change = [&] {
      for (const std::vector<std::string>& words :
           std::vector<std::vector<std::string>>{{"status"}, {"diff"}, {"validate"}}) {
        const Outcome reading = other.run(words);
        EXPECT_EQ(reading.error, kAnotherRun) << move[0] << " " << words[0] << " at change " << f.files.changes;
        EXPECT_EQ(reading.out, "") << move[0] << " " << words[0];
      }
      ++seen;
    };
    const Outcome moved = run_in(f, move);
    f.files.on_change = nullptr;
    EXPECT_EQ(moved.status, 0) << move[0] << ": " << moved.error;
    EXPECT_GT(seen, 5u) << move[0];
    EXPECT_EQ(other.run({"status"}).out, "base r2\nno changes\n") << move[0];
    EXPECT_EQ(f.requests().size(), move[0] == "rebase" ? 2u : 1u) << "the previews sent nothing";
  }
}

// A record that is no file in the base record's place is named, not taken
// for the absence of a working copy.
TEST(OneRunAtATime, ABaseRecordThatIsNoFileIsNamed) {
  for (const bool fifo : {false, true}) {
    Fixture f;
    if (fifo) {
      f.files.add_special("/w/.quillmesh/base.json");
    } else {
      f.files.add_directory("/w/.quillmesh/base.json");
    }
    const Outcome status = run_in(f, {"status"});
    EXPECT_EQ(status.error,
              std::string("not in a working copy (run `quillctl spec pull` first)\n/w/.quillmesh/base.json is not a "
                          "base record: it is ") +
                  (fifo ? "not a regular file" : "a directory"));
  }
}

}  // namespace
}  // namespace qm::commands
