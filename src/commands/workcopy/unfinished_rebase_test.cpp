// A rebase that stopped after it began to write the working files: the
// commands that read the changes say so, those that send them refuse, and
// the next rebase finishes it. And a tracked file that became a symbolic
// link: it counts as deleted, and the commands say so.
#include <gtest/gtest.h>

#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/workcopy_test_support.h"
#include "working_copy/move_record.h"
#include "working_copy/working_copy.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using workcopy_testing::archive_of;
using workcopy_testing::Fixture;
using working_copy::SpecTree;

const std::string kUnfinished = "a rebase to r7 is unfinished: `quillctl rebase` finishes it";

// r4 to r7: a.toml and c.toml changed on the server, b/n.toml added there;
// the user changed only mine.toml.
struct Rebase4To7 : Fixture {
  Rebase4To7() {
    working_copy("/w", "{\n  \"revision\": 4\n}\n", r4, r4);
    files.overwrite_file("/w/mine.toml", "mine, edited\n");
    transport->reply_json(HttpMethod::Get, "/api/v1/spec/revisions/latest", 200, core::Json{{"revision", 7}});
    transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/7/archive", 200, archive_of(r7));
  }
  const SpecTree r4 = {{"a.toml", "a4\n"}, {"c.toml", "c4\n"}, {"mine.toml", "mine\n"}};
  const SpecTree r7 = {{"a.toml", "a7\n"}, {"b/n.toml", "n7\n"}, {"c.toml", "c7\n"}, {"mine.toml", "mine\n"}};
};

// The rebase writes a.toml, then fails at b/n.toml: "b" is a file.
TEST(UnfinishedRebase, AFailedRebaseIsKnownUntilARebaseFinishesIt) {
  Rebase4To7 f;
  f.files.add_file("/w/b", "in the way\n");
  const testing::Outcome failed = f.run(kRebaseCommand, {"rebase"});
  EXPECT_TRUE(failed.error.ends_with("\n" + kUnfinished)) << failed.error;
  EXPECT_EQ(f.files.contents("/w/a.toml"), "a7\n");
  EXPECT_EQ(working_copy::find_working_copy(f.files, "/w")->base.revision, 4);

  // Reading the changes: said on standard error, the output as it was.
  struct Reader {
    std::vector<std::string> words;
    const CommandRecord* record;
  };
  for (const Reader& reader : {Reader{{"status"}, &kStatusCommand}, Reader{{"diff"}, &kDiffCommand},
                               Reader{{"diff", "--stat"}, &kDiffCommand}}) {
    f.t.out->text.clear();
    f.t.err->text.clear();
    EXPECT_EQ(f.run(*reader.record, reader.words).status, 0) << reader.words[0];
    EXPECT_EQ(f.err(), kUnfinished + "\n") << reader.words[0];
  }
  f.t.ctx.json = true;
  f.t.err->text.clear();
  EXPECT_EQ(f.run(kStatusCommand, {"status"}).status, 0);
  EXPECT_EQ(f.err(), kUnfinished + "\n");
  f.t.ctx.json = false;

  // Sending them: refused before any request.
  struct Sender {
    std::vector<std::string> words;
    const CommandRecord* record;
  };
  const std::size_t sent = f.requests().size();
  for (const Sender& sender :
       {Sender{{"changeset", "submit", "-m", "mine"}, &kChangesetCommand}, Sender{{"validate"}, &kValidateCommand},
        Sender{{"render", "web-1"}, &kRenderCommand}, Sender{{"explain", "web-1", "inputs.cpu"}, &kExplainCommand},
        Sender{{"impact"}, &kImpactCommand}}) {
    EXPECT_EQ(f.run(*sender.record, sender.words).error, kUnfinished) << sender.words[0];
  }
  EXPECT_EQ(f.requests().size(), sent);
  // The base alone is still the base.
  f.transport->reply_json(HttpMethod::Get, "/api/v1/hosts/web-1", 200,
                          core::Json{{"agents", core::Json::array({core::Json{{"id", "ag1"}, {"kind", "telegraf"}}})}});
  f.transport->reply_json(HttpMethod::Post, "/api/v1/preview/render", 200, core::Json{{"content", "x\n"}});
  EXPECT_EQ(f.run(kRenderCommand, {"render", "web-1", "--base"}).error, "");

  // The next rebase finishes it: the user's edit kept, the server's taken.
  f.files.remove_file("/w/b");
  EXPECT_EQ(f.run(kRebaseCommand, {"rebase"}).error, "");
  EXPECT_EQ(working_copy::read_working_tree(f.files, "/w"),
            (SpecTree{{"a.toml", "a7\n"}, {"b/n.toml", "n7\n"}, {"c.toml", "c7\n"}, {"mine.toml", "mine, edited\n"}}));
  EXPECT_FALSE(f.files.contents("/w/.quillmesh/rebase.json"));
  f.t.err->text.clear();
  f.t.out->text.clear();
  EXPECT_EQ(f.run(kStatusCommand, {"status"}).status, 0);
  EXPECT_EQ(f.err(), "");
  EXPECT_EQ(f.out(), "base r7\nM mine.toml  (1 syntax error(s))\n");
}

// The trace counts only while the base is the one the rebase started from.
TEST(UnfinishedRebase, ATraceFromAnotherBaseIsStaleAndGoes) {
  struct Case {
    const char* name;
    const char* trace;
    bool unfinished;
  };
  const std::vector<Case> cases = {
      {"from the base", R"({"from": 4, "to": 7})", true},
      {"from an older base", R"({"from": 3, "to": 4})", false},
      {"to the base", R"({"from": 2, "to": 4})", false},
  };
  for (const Case& c : cases) {
    Rebase4To7 f;
    f.files.add_file("/w/.quillmesh/rebase.json", c.trace);
    const working_copy::WorkingCopy found = *working_copy::find_working_copy(f.files, "/w");
    EXPECT_EQ(working_copy::unfinished_move(f.files, found).has_value(), c.unfinished) << c.name;
    EXPECT_EQ(f.run(kStatusCommand, {"status"}).status, 0) << c.name;
    EXPECT_EQ(f.err(), c.unfinished ? kUnfinished + "\n" : "") << c.name;
    // A change of the base record settles it: a stale trace goes.
    working_copy::save_base_info(f.files, found);
    EXPECT_EQ(f.files.contents("/w/.quillmesh/rebase.json").has_value(), c.unfinished) << c.name;
  }

  Rebase4To7 broken;
  broken.files.add_file("/w/.quillmesh/rebase.json", "{\"from\": 4");
  EXPECT_TRUE(broken.run(kStatusCommand, {"status"}).error.starts_with("reading /w/.quillmesh/rebase.json: "));
}

// A tracked file, or a directory of tracked files, replaced by a symbolic
// link: the tree holds no link, so its files count as deleted, and the
// commands that show or send the changes name each link once.
TEST(LinkedDeletions, EachLinkIsNamedOnceByTheCommandsThatShowOrSendTheChanges) {
  auto start = [](Fixture& f) {
    const SpecTree tree = {
        {"layers/a.toml", "a\n"}, {"layers/b.toml", "b\n"}, {"routes/x.toml", "x\n"}, {"routes/y.toml", "y\n"}};
    f.working_copy("/w", R"({"revision": 4})", tree, {{"layers/b.toml", "b\n"}, {"routes/y.toml", "y\n"}});
    f.files.add_file("/elsewhere/a.toml", "a\n");
    f.files.add_symlink("/w/layers/a.toml", "/elsewhere/a.toml");
    f.files.add_directory("/elsewhere/routes");
    f.files.add_file("/elsewhere/routes/x.toml", "x\n");
    f.files.add_symlink("/w/routes", "/elsewhere/routes");
    f.files.remove_file("/w/routes/y.toml");
  };
  const std::string notes =
      "layers/a.toml is a symbolic link, which the spec tree does not hold: it counts as deleted\n"
      "routes is a symbolic link, which the spec tree does not hold: it counts as deleted\n";
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{{"status"}, {"diff"}}) {
    Fixture f;
    start(f);
    EXPECT_EQ(f.run(words[0] == "status" ? kStatusCommand : kDiffCommand, words).status, 0) << words[0];
    EXPECT_EQ(f.err(), notes) << words[0];
  }
  Fixture status;
  start(status);
  status.run(kStatusCommand, {"status"});
  EXPECT_EQ(status.out(), "base r4\nD layers/a.toml\nD routes/x.toml\nD routes/y.toml\n");

  Fixture submit;
  start(submit);
  submit.transport->reply_json(HttpMethod::Post, "/api/v1/change-sets", 201,
                               core::Json{{"id", "cs1"}, {"number", 9}, {"files_changed", 0}});
  submit.run(kChangesetCommand, {"changeset", "submit", "-m", "T"});
  EXPECT_TRUE(submit.err().starts_with(notes)) << submit.err();
  const std::vector<api::Request> sent = submit.transport->requests();
  ASSERT_FALSE(sent.empty());
  const core::Json body = core::parse_json_or_throw(*sent.front().body);
  EXPECT_EQ(body["changes"].size(), 3u);

  // A file deleted as a file is not named.
  Fixture plain;
  plain.working_copy("/w", R"({"revision": 4})", {{"a.toml", "a\n"}}, {});
  EXPECT_EQ(plain.run(kStatusCommand, {"status"}).status, 0);
  EXPECT_EQ(plain.err(), "");
}

}  // namespace
}  // namespace qm::commands
