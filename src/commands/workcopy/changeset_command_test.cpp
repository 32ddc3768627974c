// The changeset subcommands other than submit, and the show view.
#include <gtest/gtest.h>

#include "commands/workcopy/changeset_views.h"
#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/workcopy_test_support.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using testing::error_of;
using testing::Outcome;
using workcopy_testing::Fixture;
using workcopy_testing::request_body;
using workcopy_testing::usage_error;

// Puts "changeset" in front of the arguments so that each test passes only the subcommand and its
// options, as typed after `changeset`, and runs them through kChangesetCommand on the fixture.
Outcome changeset(Fixture& f, std::vector<std::string> args) {
  args.insert(args.begin(), "changeset");
  return f.run(kChangesetCommand, args);
}

// Four runs of validate: waiting on the operation, a verdict that fails, --no-wait, and an
// operation that failed to run.
TEST(ChangesetValidate, WaitsAndJudges) {
  Fixture f("/elsewhere");
  f.transport->reply(HttpMethod::Post, "/api/v1/change-sets/12/validate", 202, R"({"id": "op", "state": "queued"})");
  // The POST answers a queued operation, so the command polls the operation until it reports
  // succeeded, then fetches the change set to judge it.
  f.transport->reply(HttpMethod::Get, "/api/v1/operations/op", 200, R"({"id": "op", "state": "succeeded"})");
  f.transport->reply(HttpMethod::Get, "/api/v1/change-sets/12", 200,
                     R"({"number": 12, "validation": {"ok": true, "diagnostics": [
                          {"level": "spec", "severity": "warning", "code": "w", "message": "m"}]},
                         "validated": true})");
  EXPECT_EQ(changeset(f, {"validate", "12"}).status, 0);
  // Validate sends an empty JSON object as its body.
  EXPECT_EQ(request_body(f, 0), "{}");
  // Diagnostics print first, as "severity [level] message (code)", then the verdict line.
  EXPECT_EQ(f.out(), "warning [spec] m (w)\nCS-12: validation passed\n");

  // The POST reply already says succeeded, so no operation is polled; the change set has
  // validation.ok true but no "validated": true, and the command exits 3.
  Fixture failed("/elsewhere");
  failed.transport->reply(HttpMethod::Post, "/api/v1/change-sets/12/validate", 202,
                          R"({"id": "op", "state": "succeeded"})");
  failed.transport->reply(HttpMethod::Get, "/api/v1/change-sets/12", 200,
                          R"({"number": 12, "validation": {"ok": true}})");
  failed.t.ctx.json = true;
  EXPECT_EQ(changeset(failed, {"validate", "12"}).status, 3);
  // In JSON mode a failed verdict prints the fetched change set as it came.
  EXPECT_EQ(failed.out(), "{\n  \"number\": 12,\n  \"validation\": {\n    \"ok\": true\n  }\n}\n");

  // With no_wait only the POST is sent, and only the operation id is printed.
  Fixture no_wait("/elsewhere");
  no_wait.transport->reply(HttpMethod::Post, "/api/v1/change-sets/12/validate", 202, R"({"id": "op-3"})");
  no_wait.t.ctx.no_wait = true;
  EXPECT_EQ(changeset(no_wait, {"validate", "12"}).status, 0);
  EXPECT_EQ(no_wait.out(), "op-3\n");
  EXPECT_EQ(no_wait.requests(), std::vector<std::string>{"POST /api/v1/change-sets/12/validate"});

  // A failed operation becomes an error built from "validation failed to run: " and its
  // error.detail.
  Fixture broken("/elsewhere");
  broken.transport->reply(HttpMethod::Post, "/api/v1/change-sets/12/validate", 202,
                          R"({"id": "op", "state": "failed", "error": {"detail": "timeout"}})");
  EXPECT_EQ(changeset(broken, {"validate", "12"}).error, "validation failed to run: timeout");
}

TEST(ChangesetReference, FromTheWorkingCopyWhenLeftOut) {
  Fixture outside("/elsewhere");
  // Each of these subcommands, run outside any working copy with no reference, stops with the same
  // usage error and sends nothing.
  for (const char* sub : {"validate", "show", "merge", "close"}) {
    EXPECT_EQ(usage_error(changeset(outside, {sub})), "no change set given and the working copy has none");
  }
  // A working copy whose base record has no change_set gives the same error as having no working
  // copy.
  Fixture without("/w");
  without.working_copy("/w", R"({"revision": 1})", {}, {});
  EXPECT_EQ(usage_error(changeset(without, {"show"})), "no change set given and the working copy has none");
  EXPECT_TRUE(outside.requests().empty());

  // Run from /w/sub, the working copy at /w is still found, and its recorded number 7 (not its id
  // "abc") goes into the path.
  Fixture with("/w/sub");
  with.working_copy("/w", R"({"revision": 1, "change_set": {"id": "abc", "number": 7}})", {}, {});
  with.files.add_directory("/w/sub");
  with.transport->reply(HttpMethod::Post, "/api/v1/change-sets/7/close", 200, "{}");
  EXPECT_EQ(changeset(with, {"close"}).status, 0);
  EXPECT_EQ(with.out(), "closed 7\n");

  // A base record that does not parse fails with the file's path in front of the parser's message.
  Fixture broken("/w");
  broken.working_copy("/w", "{", {}, {});
  EXPECT_EQ(changeset(broken, {"show"}).error,
            "reading /w/.quillmesh/base.json: EOF while parsing an object at line 1 column 1");

  // A typed reference is one path segment, and never one that leaves the collection.
  Fixture spaced("/elsewhere");
  spaced.t.ctx.json = true;
  // The space and the slash are percent-encoded so "a b/c" stays one segment; the JSON output
  // echoes the reference as typed.
  spaced.transport->reply(HttpMethod::Post, "/api/v1/change-sets/a%20b%2Fc/close", 200, "{}");
  EXPECT_EQ(changeset(spaced, {"close", "a b/c"}).status, 0);
  EXPECT_EQ(spaced.out(), "{\n  \"closed\": \"a b/c\"\n}\n");
  // "." and ".." are refused as usage errors before any request, for review as well as close.
  EXPECT_EQ(usage_error(changeset(spaced, {"close", ".."})), "\"..\" cannot be used as a name or id");
  EXPECT_EQ(usage_error(changeset(spaced, {"review", ".", "approve"})), "\".\" cannot be used as a name or id");
}

TEST(ChangesetRevert, CreatesADraft) {
  Fixture f("/elsewhere");
  f.transport->reply(HttpMethod::Post, "/api/v1/change-sets", 201, R"({"number": 50, "files_changed": 3})");
  EXPECT_EQ(changeset(f, {"revert", "41", "-m", "Undo"}).status, 0);
  // The body's keys come out sorted; external_ref is null when not given, and the revision "41" is
  // sent as a number.
  EXPECT_EQ(request_body(f, 0), R"({"external_ref":null,"revert_revision":41,"title":"Undo"})");
  EXPECT_EQ(f.out(), "CS-50 draft reverting r41: 3 file(s)\nhttps://qm.test/change-sets/50\n");
}

TEST(ChangesetList, FiltersAsQuery) {
  Fixture f("/elsewhere");
  // --state and --needs-review become query parameters, and limit=1000 is added to every list
  // request shown here.
  f.transport->reply(HttpMethod::Get, "/api/v1/change-sets?state=open&needs_review_by_me=true&limit=1000", 200,
                     R"({"items": [{"number": 4, "state": "open", "approved": false, "validated": true,
                                    "author": "ada", "base_revision": 12, "title": "Raise"}]})");
  EXPECT_EQ(changeset(f, {"list", "--state", "open", "--needs-review"}).status, 0);
  // Columns are padded to their widest cell, booleans shown as yes/no and the base as r plus the
  // revision.
  EXPECT_EQ(f.out(),
            "CHANGE SET  STATE  APPROVED  VALIDATED  AUTHOR  BASE  TITLE\n"
            "CS-4        open   no        yes        ada     r12   Raise\n");

  Fixture mine("/elsewhere");
  // --mine first asks /api/v1/me for the user's id, then filters by author with that id
  // form-encoded ("u 1" becomes "u+1").
  mine.transport->reply(HttpMethod::Get, "/api/v1/me", 200, R"({"id": "u 1"})");
  mine.transport->reply(HttpMethod::Get, "/api/v1/change-sets?author=u+1&limit=1000", 200, R"({"items": []})");
  EXPECT_EQ(changeset(mine, {"list", "--mine"}).status, 0);
  EXPECT_EQ(mine.requests(),
            (std::vector<std::string>{"GET /api/v1/me", "GET /api/v1/change-sets?author=u+1&limit=1000"}));

  Fixture anonymous("/elsewhere");
  // An id that is not a string leaves out the author filter, and the list is fetched unfiltered.
  anonymous.transport->reply(HttpMethod::Get, "/api/v1/me", 200, R"({"id": 5})");
  anonymous.transport->reply(HttpMethod::Get, "/api/v1/change-sets?limit=1000", 200, R"({"items": []})");
  EXPECT_EQ(changeset(anonymous, {"list", "--mine"}).status, 0);
  EXPECT_EQ(anonymous.requests(), (std::vector<std::string>{"GET /api/v1/me", "GET /api/v1/change-sets?limit=1000"}));
}

TEST(ChangesetReview, TheCurrentDigest) {
  Fixture f("/elsewhere");
  // Review first fetches the change set (request 0) so that its digest goes into the review POST
  // (request 1).
  f.transport->reply(HttpMethod::Get, "/api/v1/change-sets/12", 200, R"({"number": 12, "digest": "d9"})");
  f.transport->reply(HttpMethod::Post, "/api/v1/change-sets/12/reviews", 200,
                     R"({"decision": "approve", "acting_teams": ["a", "b"]})");
  EXPECT_EQ(changeset(f, {"review", "12", "approve", "-m", "", "--as", "a", "b"}).status, 0);
  // --as takes every following word as a team; an empty -m still sends "comment": "".
  EXPECT_EQ(request_body(f, 1), R"({"acting_teams":["a","b"],"comment":"","decision":"approve","digest":"d9"})");
  EXPECT_EQ(f.out(), "approve CS-12 as a,b\n");

  Fixture plain("/elsewhere");
  plain.transport->reply(HttpMethod::Get, "/api/v1/change-sets/12", 200, R"({"number": 12})");
  plain.transport->reply(HttpMethod::Post, "/api/v1/change-sets/12/reviews", 200, "{}");
  EXPECT_EQ(changeset(plain, {"review", "12", "reject"}).status, 0);
  EXPECT_EQ(request_body(plain, 1), R"({"decision":"reject","digest":null})");
  // Without -m or --as those keys are left out and a missing digest is sent as null; a reply with
  // no decision prints an empty word and "-" for teams.
  EXPECT_EQ(plain.out(), " CS-12 as -\n");
}

TEST(ChangesetMerge, WithTheCurrentDigest) {
  Fixture f("/elsewhere");
  f.transport->reply(HttpMethod::Get, "/api/v1/change-sets/5", 200, R"({"number": 5})");
  f.transport->reply(HttpMethod::Post, "/api/v1/change-sets/5/merge", 200,
                     R"({"revision": 9, "rollouts": [{"number": 3, "agent_kind": "telegraf", "state": "running"}]})");
  EXPECT_EQ(changeset(f, {"merge", "5"}).status, 0);
  // Merge sends the change set's digest, null here, and start_rollout false unless --rollout is
  // given.
  EXPECT_EQ(request_body(f, 1), R"({"digest":null,"start_rollout":false})");
  // Each rollout in the merge reply gets its own line after the merged revision.
  EXPECT_EQ(f.out(), "merged CS-5 as r9\nrollout RO-3 (telegraf) running\n");

  Fixture rollout("/elsewhere");
  rollout.transport->reply(HttpMethod::Get, "/api/v1/change-sets/5", 200, R"({"digest": "x"})");
  rollout.transport->reply(HttpMethod::Post, "/api/v1/change-sets/5/merge", 409, R"({"title": "Conflict"})");
  // An error reply is reported as its status followed by its title.
  EXPECT_EQ(changeset(rollout, {"merge", "5", "--rollout"}).error, "409 Conflict");
  EXPECT_EQ(request_body(rollout, 1), R"({"digest":"x","start_rollout":true})");
}

TEST(ChangesetShow, FieldsAndBlocks) {
  Fixture f("/elsewhere");
  f.transport->reply(HttpMethod::Get, "/api/v1/change-sets/4", 200,
                     R"({"number": 4, "title": "Raise", "state": "open", "author": "ada", "base_revision": 12,
                         "files_changed": 2, "validated": true, "approved": false,
                         "validation": {"ok": true, "diagnostics": [
                           {"level": "spec", "severity": "warning", "code": "w", "message": "m", "file": "a.toml"}]},
                         "impact": {"agents_changed": 3, "groups": [{"key": {"stage": "prod"}, "count": 3}]},
                         "requirements": [
                           {"rule": "prod", "team": "sre", "pattern": "p", "reason": "prod hosts", "satisfied": true,
                            "satisfied_by": [1, "ana", null, "bo"]},
                           {"rule": "any", "pattern": "web-*", "reason": "web", "satisfied_by": []}]})");
  // Show fetches the reviews after the change set, so each fixture answers both GETs.
  f.transport->reply(HttpMethod::Get, "/api/v1/change-sets/4/reviews", 200,
                     R"({"items": [{"reviewer": "bo", "decision": "comment", "current": true,
                                    "created_at": "2024-05-01T10:00:00.5Z", "comment": "ok"}]})");
  EXPECT_EQ(changeset(f, {"show", "4"}).status, 0);
  // Missing fields print "-"; non-string satisfied_by entries (1, null) are skipped; a requirement
  // with no team shows only its pattern, and with no approvers has no "approved by" part;
  // fractional seconds are dropped from the review time.
  EXPECT_EQ(f.out(),
            "change set:   CS-4 Raise\n"
            "state:        open\n"
            "external ref: -\n"
            "author:       ada\n"
            "base:         r12\n"
            "files:        2\n"
            "validated:    yes\n"
            "approved:     no\n"
            "link:         https://qm.test/change-sets/4\n"
            "\nvalidation:\n"
            "  warning [spec] a.toml: m (w)\n"
            "\nimpact:\n"
            "  agents changed: 3\n"
            "  \n"
            "  STAGE  AGENTS\n"
            "  prod   3\n"
            "\nrequirements:\n"
            "  [x] prod (sre): prod hosts \u2014 approved by ana, bo\n"
            "  [ ] any (web-*): web\n"
            "\nreviews:\n"
            "  REVIEWER  DECISION  CURRENT  AS  AT                    COMMENT\n"
            "  bo        comment   yes      -   2024-05-01T10:00:00Z  ok\n");

  Fixture json("/elsewhere");
  json.transport->reply(HttpMethod::Get, "/api/v1/change-sets/4", 200, R"({"number": 4})");
  json.transport->reply(HttpMethod::Get, "/api/v1/change-sets/4/reviews", 200, R"({"items": []})");
  json.t.ctx.json = true;
  EXPECT_EQ(changeset(json, {"show", "4"}).status, 0);
  // In JSON mode both replies are printed unchanged, under change_set and reviews.
  EXPECT_EQ(json.out(),
            "{\n  \"change_set\": {\n    \"number\": 4\n  },\n  \"reviews\": {\n    \"items\": []\n  }\n}\n");
}

TEST(RenderChangeSetShow, TheFieldsBlockAlone) {
  // With an empty change set the missing number prints as "null" in both CS-null and rnull, an
  // empty title leaves a trailing space, and the other fields print "-".
  EXPECT_EQ(render_change_set_show(Json::object(), Json::object(), "/change-sets/null"),
            "change set:   CS-null \n"
            "state:        -\n"
            "external ref: -\n"
            "author:       -\n"
            "base:         rnull\n"
            "files:        -\n"
            "validated:    -\n"
            "approved:     -\n"
            "link:         /change-sets/null\n");
  // An empty impact object still opens its block.
  const std::string text = render_change_set_show(Json{{"impact", Json::object()}, {"requirements", Json::array()}},
                                                  Json{{"items", Json::array()}}, "l");
  // Empty requirements and an empty review list add no block, so the text ends right after the
  // impact heading.
  EXPECT_EQ(text.substr(text.find("link:")), "link:         l\n\nimpact:\n");
}

TEST(RenderChangeSetShow, ServerTextIsShownEscaped) {
  // Control characters from the server, C0 and C1 alike, are printed as \x followed by two
  // lowercase hex digits of the code point, so a newline becomes \x0a and U+009B becomes \x9b.
  const std::string text = render_change_set_show(
      Json::parse(R"({"title": "a\u001b]0;b", "requirements": [{"rule": "r\u0007", "reason": "x\ny",
                       "satisfied_by": ["e\u009bvil"]}],
                       "validation": {"diagnostics": [{"level": "spec", "severity": "error", "code": "c",
                                                       "message": "m\r"}]}})"),
      Json::object(), "l");
  EXPECT_EQ(text.substr(0, text.find('\n')), "change set:   CS-null a\\x1b]0;b");
  EXPECT_EQ(text.substr(text.find("\nvalidation:")),
            "\nvalidation:\n  error [spec] m\\x0d (c)\n"
            "\nrequirements:\n  [ ] r\\x07: x\\x0ay \u2014 approved by e\\x9bvil\n");
}

TEST(ChangeSetPath, OneEncodedSegment) {
  // change_set_path percent-encodes the whole reference into one segment after
  // /api/v1/change-sets/.
  EXPECT_EQ(change_set_path("a b/c"), "/api/v1/change-sets/a%20b%2Fc");
  EXPECT_EQ(change_set_path("7"), "/api/v1/change-sets/7");
  // Called directly, it throws with "as a change set" wording, unlike the command's "as a name or
  // id" usage error; the empty string is refused too.
  EXPECT_EQ(error_of([] { change_set_path(".."); }), "\"..\" cannot be used as a change set");
  EXPECT_EQ(error_of([] { change_set_path(""); }), "\"\" cannot be used as a change set");
}

}  // namespace
}  // namespace qm::commands
