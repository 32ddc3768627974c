// What a normal user's commands meet in `.quillmesh` that its mode keeps
// them from: the files a run of root's with umask 077 left (`sudo
// quillctl rebase`, a `sudo quillctl changeset submit` that kept its
// create), and the user's own `.quillmesh` made read-only. Every command
// names the path, its owner and mode, and a fix that works when followed
// as it is written; none changes or sends anything first.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "commands/workcopy/workcopy_users_test_support.h"
#include "platform/user_name.h"

namespace qm::commands {
namespace {

namespace fs = std::filesystem;
using api::testing::one_per_key;
using api::testing::reply;
using api::testing::RunResult;
using api::testing::TestServer;
using core::Json;
using platform::testing::read_file;
using workcopy_testing::UserPrograms;

class OthersFiles : public UserPrograms {
 protected:
  // Runs `args` as root with umask 077: what it makes only root may read.
  RunResult run_as_root_private(const std::vector<std::string>& args, const fs::path& dir) {
    const mode_t umask = ::umask(077);
    RunResult result = run_as_root(args, dir);
    ::umask(umask);
    return result;
  }
  // The user's copy `spec`, pulled at r1 (a.toml), with r2 (a.toml changed)
  // served but not yet the latest.
  fs::path pulled_copy() {
    serve(1, {{"a.toml", "a = 1\n"}});
    serve(2, {{"a.toml", "a = 2\n"}});
    latest(1);
    EXPECT_EQ(run({"spec", "pull", "spec"}, work.path()).status, 0);
    return work.path() / "spec";
  }
};

// Writes `text` to `path` as `user` would.
void write_as(std::uint32_t user, const fs::path& path, const std::string& text) {
  ASSERT_EQ(platform::testing::as_user(user,
                                       [&] {
                                         std::ofstream out(path, std::ios::binary | std::ios::trunc);
                                         out << text;
                                         out.close();
                                         return std::string(out ? "done" : "no");
                                       }),
            "done");
}

// Runs, as root, the command a refusal names between backticks, as it
// is written there.
void follow_the_fix(const std::string& refusal) {
  const std::size_t start = refusal.find('`');
  const std::size_t end = refusal.find('`', start + 1);
  ASSERT_NE(end, std::string::npos) << refusal;
  const std::string command = refusal.substr(start + 1, end - start - 1);
  ASSERT_TRUE(command.starts_with("chown ")) << command;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// `sudo quillctl rebase` with umask 077 left the record, the snapshot and
// the conflicting working file root's, mode 0600: every command of the
// user's names them and the `chown` that gives them back, and the user's
// commands work once root has run it.
TEST_F(OthersFiles, WhatARunOfRootsWithUmask077LeftIsNamedWithItsOwnerAndTheFix) {
  if (!platform::testing::can_switch_users()) GTEST_SKIP() << "needs a run of root's: run as root";
  const fs::path dir = pulled_copy();
  ASSERT_FALSE(HasFailure());
  write_as(user, dir / "a.toml", "a = 3\n");
  latest(2);
  ASSERT_EQ(run_as_root_private({"rebase"}, dir).status, 3);
  ASSERT_EQ(workcopy_testing::mode_of(dir / ".quillmesh/base.json"), 0600u);

  const std::string me = platform::user_name(user);
  const fs::path record = dir / ".quillmesh/base.json";
  const std::string refusal = "reading " + record.string() + ": Permission denied (os error 13); " + record.string() +
                              " belongs to root, mode 0600: ask root to run `chown -R " + me + " " + dir.string() + "`";
  const std::size_t sent = server.requests().size();
  const struct {
    std::vector<std::string> args;
    fs::path from;
  } commands[] = {
      {{"status"}, dir},
      {{"diff"}, dir},
      {{"--no-wait", "changeset", "submit", "-m", "Change a"}, dir},
      {{"rebase"}, dir},
      {{"spec", "pull", "spec"}, work.path()},
  };
  for (const auto& command : commands) {
    const RunResult refused = run(command.args, command.from);
    EXPECT_EQ(refused.status, 1) << command.args.front();
    EXPECT_EQ(refused.err, "error: " + refusal + "\n") << command.args.front();
  }
  EXPECT_EQ(server.requests().size(), sent);

  // One fix gives back all that run left: the record, the snapshot and
  // the working file it wrote its conflict into.
  follow_the_fix(refusal);
  const RunResult status = run({"status"}, dir);
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_EQ(status.err, "");
  EXPECT_NE(status.out.find("a.toml"), std::string::npos) << status.out;
}

// A rebase of root's with umask 077, cut short, left its trace root's:
// never the advice to remove it, which would make the staged texts look
// like the user's own edits.
TEST_F(OthersFiles, ARecordOfRootsIsNamedNotToBeRemoved) {
  if (!platform::testing::can_switch_users()) GTEST_SKIP() << "needs a run of root's: run as root";
  const fs::path dir = work.path() / "spec";
  serve(1, {{"a.toml", "a = 1\n"}});
  serve(2, {{"a.toml", "a = 2\n"}, {"n/new.toml", "new\n"}});
  latest(1);
  ASSERT_EQ(run({"spec", "pull", "spec"}, work.path()).status, 0);
  // A file where the new folder goes stops root's rebase half-way.
  write_as(user, dir / "n", "in the way\n");
  latest(2);
  ASSERT_EQ(run_as_root_private({"rebase"}, dir).status, 1);
  ASSERT_EQ(::unlink((dir / "n").c_str()), 0);  // as root

  const fs::path record = dir / ".quillmesh/rebase.json";
  const RunResult refused = run({"rebase"}, dir);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "error: reading " + record.string() + ": Permission denied (os error 13); " + record.string() +
                             " belongs to root, mode 0600: ask root to run `chown -R " + platform::user_name(user) +
                             " " + dir.string() + "`\n");
  // The working files the rebase had written are given back with it.
  follow_the_fix(refused.err);
  const RunResult finished = run({"rebase"}, dir);
  EXPECT_EQ(finished.status, 0) << finished.err;
  EXPECT_EQ(read_file(dir / "n/new.toml"), "new\n");
}

// `sudo quillctl changeset submit` with umask 077 got a gateway's 502 and
// kept its create, root's: the user's submit names it and the `chown`
// that lets it send the create again with its key; never its removal,
// which would make a second change set.
TEST_F(OthersFiles, ACreateRootKeptIsSentAgainOnceItIsTheUsers) {
  if (!platform::testing::can_switch_users()) GTEST_SKIP() << "needs a run of root's: run as root";
  const fs::path dir = work.path() / "spec";
  serve(1, {{"a.toml", "a = 1\n"}});
  latest(1);
  ASSERT_EQ(run({"spec", "pull", "spec"}, work.path()).status, 0);
  write_as(user, dir / "a.toml", "a = 2\n");
  server.route(
      "POST", "/api/v1/change-sets",
      {one_per_key(reply(502, Json{{"title", "Bad Gateway"}})), one_per_key(reply(201, Json{{"state", "draft"}}))});
  workcopy_testing::serve_draft_change_set(server, 1);
  const std::vector<std::string> submit = {"--no-wait", "changeset", "submit", "-m", "Change a"};
  ASSERT_EQ(run_as_root_private(submit, dir).status, 1);
  const fs::path kept = dir / ".quillmesh/submit.json";
  ASSERT_EQ(workcopy_testing::mode_of(kept), 0600u);

  const RunResult refused = run(submit, dir);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "error: reading " + kept.string() + ": Permission denied (os error 13); " + kept.string() +
                             " belongs to root, mode 0600: ask root to run `chown -R " + platform::user_name(user) +
                             " " + dir.string() + "`\n");
  follow_the_fix(refused.err);
  const RunResult sent = run(submit, dir);
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_FALSE(fs::exists(kept));
  std::vector<Json> creates;
  for (const Json& request : server.requests()) {
    if (request["method"] == "POST" && request["path"] == "/api/v1/change-sets") creates.push_back(request);
  }
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_EQ(TestServer::header(creates[1], "idempotency-key"), TestServer::header(creates[0], "idempotency-key"));
}

// The user's own `.quillmesh` made read-only: each command that changes it
// refuses before it changes or sends anything, saying so; `status`, which
// changes nothing there, goes on.
TEST_F(OthersFiles, AReadOnlyQuillmeshStopsTheCommandsThatChangeItFirst) {
  const fs::path dir = pulled_copy();
  ASSERT_FALSE(HasFailure());
  const fs::path quillmesh = dir / ".quillmesh";
  const std::string before = read_file(quillmesh / "base.json");
  const std::string refusal = "error: " + quillmesh.string() + " is not writable (it belongs to " +
                              platform::user_name(user) +
                              ", mode 0555), and this run changes files in it: make it writable, then run this again\n";
  ASSERT_EQ(::chmod(quillmesh.c_str(), 0555), 0);
  const struct {
    const char* name;
    std::int64_t latest;
    std::string change;
    std::vector<std::string> args;
    fs::path from;
    bool stale_create = false;  // a create kept by a run killed after it recorded its change set
  } cases[] = {
      {"a rebase with a revision to go to", 2, "a = 1\n", {"rebase"}, dir},
      {"a rebase with nothing to do", 1, "a = 1\n", {"rebase"}, dir},
      {"a pull", 2, "a = 1\n", {"spec", "pull", "spec"}, work.path()},
      {"a submit", 1, "a = 3\n", {"--no-wait", "changeset", "submit", "-m", "Change a"}, dir},
      {"a submit that would drop a stale create",
       1,
       "a = 3\n",
       {"--no-wait", "changeset", "submit", "-m", "Change a"},
       dir,
       true},
  };
  for (const auto& c : cases) {
    if (c.stale_create) {
      // Written as root, who may, then the user's.
      std::ofstream(quillmesh / "submit.json")
          << R"({"body": {"base_revision": 1, "changes": [], "external_ref": null, "title": "t"},)"
          << R"( "idempotency_key": "0c4f9d7e-2b1a-4c3d-8e5f-a1b2c3d4e5f6", "recorded_change_set": "cs-9",)"
          << R"( "version": 1})";
      platform::testing::give_to(quillmesh / "submit.json", user);
    }
    write_as(user, dir / "a.toml", c.change);
    latest(c.latest);
    const std::size_t sent = server.requests().size();
    const RunResult refused = run(c.args, c.from);
    EXPECT_EQ(refused.status, 1) << c.name;
    EXPECT_EQ(refused.err, refusal) << c.name;
    EXPECT_EQ(server.requests().size(), sent) << c.name;
    EXPECT_EQ(read_file(dir / "a.toml"), c.change) << c.name;
    EXPECT_EQ(read_file(quillmesh / "base.json"), before) << c.name;
  }
  const RunResult status = run({"status"}, dir);
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_EQ(status.err, "");
}

// The same in a copy its group shares (a folder of mode 2775): the fix
// gives the group its rights back too, so that the other members keep
// theirs once the user has the files.
TEST_F(OthersFiles, InACopyItsGroupSharesTheFixKeepsTheGroupsRights) {
  if (!platform::testing::can_switch_users()) GTEST_SKIP() << "needs a run of root's: run as root";
  const fs::path dir = pulled_copy();
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(::chmod(dir.c_str(), 02775), 0);
  latest(2);
  ASSERT_EQ(run_as_root_private({"rebase"}, dir).status, 0);

  const RunResult refused = run({"status"}, dir);
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.ends_with("ask root to run `chown -R " + platform::user_name(user) + " " + dir.string() +
                                    " && chmod -R g+rwX " + dir.string() + "`\n"))
      << refused.err;
  follow_the_fix(refused.err);
  EXPECT_EQ(workcopy_testing::mode_of(dir / ".quillmesh/base.json"), 0660u);
  EXPECT_EQ(workcopy_testing::mode_of(dir / "a.toml") & 0060u, 0060u);
  const RunResult status = run({"status"}, dir);
  EXPECT_EQ(status.status, 0) << status.err;
}

}  // namespace
}  // namespace qm::commands
