// The grammar of the working-copy, preview and changeset commands: what
// each handler receives from a command line, seen in the requests it sends
// and what it writes, and what the parser refuses.
#include <gtest/gtest.h>

#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/workcopy_test_support.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using testing::Outcome;
using testing::parse_error;
using workcopy_testing::archive_of;
using workcopy_testing::Fixture;
using workcopy_testing::usage_error;

using Lines = std::vector<std::string>;

// Returns the body of the request at index, or "(none)" when that request had no body, or "(no
// request)" when fewer requests were sent. A failed comparison then shows a readable value instead
// of reading past the end.
std::string body(const Fixture& f, std::size_t index) {
  const auto& requests = f.transport->requests();
  return index < requests.size() ? requests[index].body.value_or("(none)") : "(no request)";
}

// Each case gets its own Fixture, so the routes and recorded requests of one case cannot satisfy
// another.
TEST(WorkcopyArgs, SpecPull) {
  // Neither a directory nor a revision: the current directory and the latest revision.
  Fixture bare;
  bare.transport->reply_json(HttpMethod::Get, "/api/v1/spec/revisions/latest", 200, Json{{"revision", 12}});
  bare.transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/12/archive", 200, archive_of({}));
  Outcome pulled = bare.run(kSpecCommand, {"spec", "pull"});
  EXPECT_EQ(pulled.status, 0) << pulled.error;
  // Without --revision the handler first asks for the latest revision and then fetches the archive
  // of the number it got, 12 here. The output names /w/. because the directory defaults to the
  // fixture's current directory.
  EXPECT_EQ(pulled.requests, (Lines{"GET /api/v1/spec/revisions/latest", "GET /api/v1/spec/revisions/12/archive"}));
  EXPECT_EQ(pulled.out, "r12: 0 files in /w/.\n");

  Fixture given;
  given.transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/12/archive", 200, archive_of({}));
  pulled = given.run(kSpecCommand, {"spec", "pull", "out", "--revision", "12"});
  // With --revision given, no latest-revision request is made; only the archive is fetched.
  EXPECT_EQ(pulled.requests, (Lines{"GET /api/v1/spec/revisions/12/archive"}));
  EXPECT_EQ(pulled.out, "r12: 0 files in /w/out\n");

  Fixture negative;
  negative.transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/-3/archive", 200, archive_of({}));
  // The --revision=-3 form keeps a negative value from being read as a flag. The parser accepts
  // it, and -3 goes into the request path as it is.
  pulled = negative.run(kSpecCommand, {"spec", "pull", "--revision=-3"});
  EXPECT_EQ(pulled.status, 0) << pulled.error;
  EXPECT_EQ(pulled.requests, (Lines{"GET /api/v1/spec/revisions/-3/archive"}));

  Fixture rules;
  rules.transport->reply(HttpMethod::Get, "/api/v1/spec/rules", 200, "groups: []\n");
  EXPECT_EQ(rules.run(kSpecCommand, {"spec", "rules"}).requests, (Lines{"GET /api/v1/spec/rules"}));
}

TEST(WorkcopyArgs, DiffLogRestore) {
  // Each diff runs on a fresh working copy with an empty base and three working files, so every
  // file shows as added.
  auto diff = [](std::vector<std::string> words) {
    Fixture f;
    f.working_copy("/w", R"({"revision": 1})", {},
                   {{"layers/a.toml", "a\n"}, {"other.toml", "o\n"}, {"routes/r.toml", "r\n"}});
    // The words are given without the command name, which is put in front here.
    words.insert(words.begin(), "diff");
    return f.run(kDiffCommand, words);
  };
  const Outcome all = diff({});
  EXPECT_EQ(all.status, 0) << all.error;
  // With no paths the diff covers every changed file, each as a hunk against an empty file (@@
  // -0,0 +1 @@).
  EXPECT_EQ(all.out,
            "--- a/layers/a.toml\n+++ b/layers/a.toml\n@@ -0,0 +1 @@\n+a\n"
            "--- a/other.toml\n+++ b/other.toml\n@@ -0,0 +1 @@\n+o\n"
            "--- a/routes/r.toml\n+++ b/routes/r.toml\n@@ -0,0 +1 @@\n+r\n");
  // A directory (layers) and a file (routes/r.toml) both limit the diff, so other.toml drops out;
  // --stat still applies when it follows the paths.
  EXPECT_EQ(diff({"layers", "routes/r.toml", "--stat"}).out,
            " layers/a.toml | +1 -0 (added)\n routes/r.toml | +1 -0 (added)\n 2 file(s) changed\n");

  // Fixture("/elsewhere") runs outside any working copy. Log needs none, since it only queries the
  // server.
  Fixture log("/elsewhere");
  log.transport->reply(HttpMethod::Get, "/api/v1/spec/revisions?limit=20", 200, "{}");
  // The path is sent percent-encoded (layers%2Fweb.toml), and --limit 5 replaces the default 20.
  log.transport->reply(HttpMethod::Get, "/api/v1/spec/history?path=layers%2Fweb.toml&limit=5", 200, "{}");
  EXPECT_EQ(log.run(kLogCommand, {"log"}).status, 0);
  EXPECT_EQ(log.run(kLogCommand, {"log", "--limit", "5", "layers/web.toml"}).status, 0);
  EXPECT_EQ(log.requests(),
            (Lines{"GET /api/v1/spec/revisions?limit=20", "GET /api/v1/spec/history?path=layers%2Fweb.toml&limit=5"}));

  Fixture restore;
  restore.working_copy("/w", R"({"revision": 9})", {}, {});
  restore.transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/7/files?path=a.toml", 200, "A");
  restore.transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/7/files?path=b.toml", 200, "B");
  // Each restored path is fetched with its own request from revision 7 and written to the working
  // file. The copy's own base revision 9 plays no part.
  const Outcome restored = restore.run(kRestoreCommand, {"restore", "--revision", "7", "a.toml", "b.toml"});
  EXPECT_EQ(restored.status, 0) << restored.error;
  EXPECT_EQ(restored.requests, (Lines{"GET /api/v1/spec/revisions/7/files?path=a.toml",
                                      "GET /api/v1/spec/revisions/7/files?path=b.toml"}));
  EXPECT_EQ(restore.files.contents("/w/a.toml"), "A");
  EXPECT_EQ(restore.files.contents("/w/b.toml"), "B");
}

TEST(WorkcopyArgs, Previews) {
  const char* kTwoKinds = R"({"name": "web-01", "agents": [{"id": "t1", "kind": "telegraf"},
                                                            {"id": "v1", "kind": "vector"}]})";
  // --base leaves the changes out; --version names the host and kind instead of its one agent.
  Fixture render;
  render.working_copy("/w", R"({"revision": 3})", {}, {{"a.toml", "a"}});
  render.transport->reply(HttpMethod::Get, "/api/v1/hosts/web-01", 200, kTwoKinds);
  render.transport->reply(HttpMethod::Post, "/api/v1/preview/render", 200, "{}");
  const Outcome rendered =
      render.run(kRenderCommand, {"render", "web-01", "--kind", "vector", "--version", "1.30.0", "--base"});
  EXPECT_EQ(rendered.status, 0) << rendered.error;
  EXPECT_EQ(rendered.requests, (Lines{"GET /api/v1/hosts/web-01", "POST /api/v1/preview/render"}));
  // With --base the changes list is empty even though a.toml was edited. With --version the target
  // names host, kind and version instead of an agent id.
  EXPECT_EQ(body(render, 1), R"({"base_revision":3,"changes":[],)"
                             R"("target":{"agent_kind":"vector","agent_version":"1.30.0","host":"web-01"}})");

  Fixture explain;
  explain.working_copy("/w", R"({"revision": 3})", {}, {{"a.toml", "a"}});
  explain.transport->reply(HttpMethod::Get, "/api/v1/hosts/web-01", 200, kTwoKinds);
  explain.transport->reply(HttpMethod::Post, "/api/v1/preview/explain", 200, "{}");
  const Outcome explained =
      explain.run(kExplainCommand, {"explain", "web-01", "inputs.cpu.options.percpu", "--kind", "telegraf"});
  EXPECT_EQ(explained.status, 0) << explained.error;
  // With --kind telegraf and no --version, the host's only telegraf agent, t1, is picked from the
  // two agents listed. The edited a.toml is sent as a change.
  EXPECT_EQ(body(explain, 1), R"({"base_revision":3,"changes":[{"content":"a","path":"a.toml"}],)"
                              R"("path":"inputs.cpu.options.percpu","target":{"agent_id":"t1"}})");

  Fixture impact("/elsewhere");
  impact.transport->reply(HttpMethod::Post, "/api/v1/preview/impact", 200, "{}");
  // Repeated --by values are joined with commas into one group_by string; with no --by the body is
  // an empty object.
  EXPECT_EQ(impact.run(kImpactCommand, {"impact", "--by", "owner,stage", "--by", "version"}).status, 0);
  EXPECT_EQ(impact.run(kImpactCommand, {"impact"}).status, 0);
  EXPECT_EQ(body(impact, 0), R"({"group_by":"owner,stage,version"})");
  EXPECT_EQ(body(impact, 1), "{}");

  // Only the diagnostics of the files given are listed; the others are counted.
  Fixture validate;
  validate.working_copy("/w", R"({"revision": 2})", {}, {{"b.toml", "b"}, {"a/x.toml", "x"}});
  validate.transport->reply(HttpMethod::Post, "/api/v1/preview/validate", 200,
                            R"({"ok": true, "diagnostics": [
                                 {"level": "spec", "severity": "error", "code": "e1", "message": "m", "file": "c.toml"},
                                 {"level": "spec", "severity": "error", "code": "e2", "message": "m", "file": "b.toml"},
                                 {"level": "spec", "severity": "error", "code": "e3", "message": "m",
                                  "file": "a/x.toml"}]})");
  // The arguments b.toml and a select files, and a matches a/x.toml as a directory. The diagnostic
  // for c.toml is not listed but is counted in the summary as 1 error in other files.
  const Outcome validated = validate.run(kValidateCommand, {"validate", "b.toml", "a"});
  EXPECT_EQ(validated.status, 0) << validated.error;
  EXPECT_EQ(validated.out,
            "error [spec] b.toml: m (e2)\nerror [spec] a/x.toml: m (e3)\n"
            "ok: 0 file(s) changed, 0 artifact(s) rendered; 1 error(s) in other files\n");
}

// A server that answers every request of the change-set lines below.
void serve_change_sets(Fixture& f) {
  f.transport->reply(HttpMethod::Get, "/api/v1/me", 200, R"({"id": "u1"})");
  f.transport->reply(HttpMethod::Get, "/api/v1/change-sets/7", 200, R"({"number": 7})");
  f.transport->reply(HttpMethod::Get, "/api/v1/change-sets/12", 200, R"({"number": 12})");
  f.transport->reply(HttpMethod::Post, "/api/v1/change-sets", 201, R"({"id": "n1", "number": 8, "files_changed": 1})");
  f.transport->reply(HttpMethod::Post, "/api/v1/change-sets/n1/validate", 202, R"({"id": "op"})");
  for (const char* path :
       {"/api/v1/change-sets/7/merge", "/api/v1/change-sets/7/close", "/api/v1/change-sets/12/reviews"}) {
    f.transport->reply(HttpMethod::Post, path, 200, "{}");
  }
  // The list query carries u1, the id returned by /api/v1/me, so list --mine must ask /me before
  // it lists.
  f.transport->reply(HttpMethod::Get, "/api/v1/change-sets?state=merged&author=u1&needs_review_by_me=true&limit=1000",
                     200, R"({"items": []})");
}

TEST(WorkcopyArgs, Changeset) {
  struct Case {
    std::vector<std::string> words;
    Lines requests;
    std::string body;  // of the last request
  };
  // Every case runs on a copy whose change set is number 7, so merge without a number acts on 7
  // and reads it first. A repeated --as collects all its teams, and an empty -m still sends
  // "comment": "".
  const std::vector<Case> cases = {
      {{"close", "7"}, {"POST /api/v1/change-sets/7/close"}, "{}"},
      {{"merge", "--rollout"},
       {"GET /api/v1/change-sets/7", "POST /api/v1/change-sets/7/merge"},
       R"({"digest":null,"start_rollout":true})"},
      {{"review", "12", "approve", "--as", "team-a", "team-b"},
       {"GET /api/v1/change-sets/12", "POST /api/v1/change-sets/12/reviews"},
       R"({"acting_teams":["team-a","team-b"],"decision":"approve","digest":null})"},
      {{"review", "12", "comment", "--as", "a", "-m", "", "--as", "b"},
       {"GET /api/v1/change-sets/12", "POST /api/v1/change-sets/12/reviews"},
       R"({"acting_teams":["a","b"],"comment":"","decision":"comment","digest":null})"},
      {{"list", "--mine", "--needs-review", "--state", "merged"},
       {"GET /api/v1/me", "GET /api/v1/change-sets?state=merged&author=u1&needs_review_by_me=true&limit=1000"},
       "(none)"},
      {{"revert", "41", "-m", "Undo"},
       {"POST /api/v1/change-sets"},
       R"({"external_ref":null,"revert_revision":41,"title":"Undo"})"},
  };
  for (const Case& c : cases) {
    // A working copy whose change set is number 7.
    Fixture f;
    f.working_copy("/w", R"({"revision": 12, "change_set": {"id": "c7", "number": 7}})", {}, {});
    serve_change_sets(f);
    f.t.ctx.no_wait = true;
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), "changeset");
    const Outcome outcome = f.run(kChangesetCommand, words);
    const std::string line = ::testing::PrintToString(c.words);
    EXPECT_EQ(outcome.status, 0) << line << " " << outcome.error;
    EXPECT_EQ(outcome.requests, c.requests) << line;
    // The body compared is that of the last expected request; every case lists at least one
    // request, so the index is valid.
    EXPECT_EQ(body(f, c.requests.size() - 1), c.body) << line;
  }

  // The title and the reference of a new change set (--no-wait: created, then validated).
  struct Submit {
    std::vector<std::string> words;
    std::string body;
  };
  // A submit sends the copy's base revision and its changed files. external_ref is null unless
  // --ref is given.
  const std::vector<Submit> submits = {
      {{"changeset", "submit", "-m", "Raise the interval"},
       R"({"base_revision":12,"changes":[{"content":"a","path":"a.toml"}],"external_ref":null,)"
       R"("title":"Raise the interval"})"},
      {{"changeset", "submit", "--message", "t", "--ref", "CHG-1"},
       R"({"base_revision":12,"changes":[{"content":"a","path":"a.toml"}],"external_ref":"CHG-1","title":"t"})"},
  };
  for (const Submit& c : submits) {
    Fixture f;
    f.working_copy("/w", R"({"revision": 12})", {}, {{"a.toml", "a"}});
    serve_change_sets(f);
    f.t.ctx.no_wait = true;
    EXPECT_EQ(f.run(kChangesetCommand, c.words).status, 0);
    EXPECT_EQ(body(f, 0), c.body);
  }

  // A CS left out is the working copy's: outside one there is none.
  Fixture outside("/elsewhere");
  for (const char* sub : {"validate", "show"}) {
    // validate and show, given no number outside a working copy, end as usage errors with this
    // text.
    EXPECT_EQ(usage_error(outside.run(kChangesetCommand, {"changeset", sub})),
              "no change set given and the working copy has none")
        << sub;
  }
}

TEST(WorkcopyArgs, Refusals) {
  struct Case {
    const CommandRecord* record;
    std::vector<std::string> args;
    std::string first_line;
  };
  // Putting --as before the number leaves the required positionals missing, because --as takes
  // every following word, as "team-a team-b" shows in the review case above. --kind and the review
  // decision are matched case-sensitively, so Vector and Approve are refused.
  const std::vector<Case> cases = {
      {&kRestoreCommand, {"restore", "--revision", "7"}, "error: the following required arguments were not provided:"},
      {&kRestoreCommand, {"restore", "a.toml"}, "error: the following required arguments were not provided:"},
      {&kLogCommand, {"log", "a.toml", "b.toml"}, "error: unexpected argument 'b.toml' found"},
      {&kLogCommand,
       {"log", "--limit", "ten"},
       "error: invalid value 'ten' for '--limit <LIMIT>': invalid digit found in string"},
      {&kSpecCommand,
       {"spec", "pull", "--revision", "99999999999999999999"},
       "error: invalid value '99999999999999999999' for '--revision <REVISION>': number too large to fit in target "
       "type"},
      {&kRenderCommand, {"render", "web-01", "--kind", "Vector"}, "error: invalid value 'Vector' for '--kind <KIND>'"},
      {&kExplainCommand, {"explain", "web-01"}, "error: the following required arguments were not provided:"},
      {&kStatusCommand, {"status", "x"}, "error: unexpected argument 'x' found"},
      {&kChangesetCommand, {"changeset", "submit"}, "error: the following required arguments were not provided:"},
      {&kChangesetCommand, {"changeset", "review", "12", "Approve"}, "error: invalid value 'Approve' for '<DECISION>'"},
      {&kChangesetCommand,
       {"changeset", "review", "--as", "team-a", "12", "approve"},
       "error: the following required arguments were not provided:"},
      {&kChangesetCommand,
       {"changeset", "review", "12", "approve", "--ref", "x"},
       "error: unexpected argument '--ref' found"},
      {&kChangesetCommand,
       {"changeset", "revert", "x1", "-m", "t"},
       "error: invalid value 'x1' for '<REV>': invalid digit found in string"},
      {&kChangesetCommand, {"changeset", "show", "1", "2"}, "error: unexpected argument '2' found"},
  };
  for (const Case& c : cases) {
    // parse_error parses without running a handler. Only the first line of its text is compared,
    // because the rest is usage.
    std::string text = parse_error(*c.record, c.args).text();
    EXPECT_EQ(text.substr(0, text.find('\n')), c.first_line) << ::testing::PrintToString(c.args) << "\n" << text;
  }
  // A group without its subcommand answers with its help.
  EXPECT_NE(parse_error(kSpecCommand, {"spec"}).text().find("Usage: quillctl spec"), std::string::npos);
  EXPECT_NE(parse_error(kChangesetCommand, {"changeset"}).text().find("Usage: quillctl changeset"), std::string::npos);
}

}  // namespace
}  // namespace qm::commands
