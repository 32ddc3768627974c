// `changeset submit`: the request sequences of a new and of an open change
// set, the base record, and the ways it stops.
#include "commands/workcopy/changeset_submit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/workcopy_test_support.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using testing::Outcome;
using workcopy_testing::create_kept_error;
using workcopy_testing::Fixture;
using workcopy_testing::request_body;
using workcopy_testing::usage_error;

constexpr const char* kWarning =
    R"({"level": "spec", "severity": "warning", "code": "w1", "message": "careful", "file": "a.toml"})";

// Puts "changeset submit" before the given flags and runs them through the fixture, so each case
// passes only its options and reads back the status, error and captured output from the returned
// Outcome.
Outcome submit(Fixture& f, std::vector<std::string> args) {
  args.insert(args.begin(), {"changeset", "submit"});
  return f.run(kChangesetCommand, args);
}

// A working copy on r12 whose base has a.toml and b.toml, and which now holds only a.toml with new
// text, makes a new change set with one edit and one deletion, then goes through validate, one
// poll, fetch and submit.
TEST(ChangesetSubmit, ANewChangeSet) {
  Fixture f;
  f.working_copy("/w", R"({"revision": 12})", {{"a.toml", "A1"}, {"b.toml", "B"}}, {{"a.toml", "A2"}});
  // The create reply's files_changed of 2 is what the "CS-41: 2 file(s)" progress line on stderr
  // shows.
  f.transport->reply(HttpMethod::Post, "/api/v1/change-sets", 201,
                     R"({"id": "cs-1", "number": 41, "state": "draft", "files_changed": 2})");
  f.transport->reply(HttpMethod::Post, "/api/v1/change-sets/cs-1/validate", 202,
                     R"({"id": "op-1", "kind": "validation", "state": "running"})");
  f.transport->reply(HttpMethod::Get, "/api/v1/operations/op-1", 200, R"({"id": "op-1", "state": "succeeded"})");
  f.transport->reply(HttpMethod::Get, "/api/v1/change-sets/cs-1", 200,
                     R"({"id": "cs-1", "number": 41, "validation": {"ok": true}, "validated": true, "digest": "d1"})");
  f.transport->reply(
      HttpMethod::Post, "/api/v1/change-sets/cs-1/submit", 200,
      std::string(R"({"number": 41, "state": "in_review", "validation": {"diagnostics": [)") + kWarning + "]}}");
  EXPECT_EQ(submit(f, {"-m", "Raise the interval"}).status, 0);
  EXPECT_EQ(f.requests(),
            (std::vector<std::string>{"POST /api/v1/change-sets", "POST /api/v1/change-sets/cs-1/validate",
                                      "GET /api/v1/operations/op-1", "GET /api/v1/change-sets/cs-1",
                                      "POST /api/v1/change-sets/cs-1/submit"}));
  // Keys come out in sorted order and changes in path order; b.toml, gone from the working copy,
  // is sent with content null, and external_ref is null because no --ref was given.
  EXPECT_EQ(request_body(f, 0),
            R"({"base_revision":12,"changes":[{"content":"A2","path":"a.toml"},)"
            R"({"content":null,"path":"b.toml"}],"external_ref":null,"title":"Raise the interval"})");
  EXPECT_EQ(request_body(f, 1), "{}");
  // The submit carries the digest "d1" from the change set fetched after validation, not anything
  // from the create reply.
  EXPECT_EQ(request_body(f, 4), R"({"digest":"d1"})");
  // The validate reply said "running", so the run sleeps once for 2000 ms before the single poll
  // finds the operation succeeded.
  EXPECT_EQ(f.t.sleeper.waits, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(2000)});
  EXPECT_EQ(f.err(), "CS-41: 2 file(s)\nvalidation running\n");
  EXPECT_EQ(f.out(), "warning [spec] a.toml: careful (w1)\nCS-41 in_review\nhttps://qm.test/change-sets/41\n");
  // The record keeps the state from the submit reply, "in_review", because it is written again
  // after the submit.
  EXPECT_EQ(f.files.contents("/w/.quillmesh/base.json"),
            "{\n  \"revision\": 12,\n  \"change_set\": {\n    \"id\": \"cs-1\",\n    \"number\": 41,\n"
            "    \"state\": \"in_review\"\n  }\n}\n");
}

// The recorded change set is reused because its state is "Merged" with a capital letter. The
// lookup shows base r10 against the working copy's r12, so the run rebases. The same path's GET
// replies are queued in order: the lookup, the fetch after the updates, and the fetch after
// validation.
TEST(ChangesetSubmit, AnOpenChangeSetIsBroughtUpToDate) {
  Fixture f;
  f.working_copy("/w", R"({"revision": 12, "change_set": {"id": "cs-1", "number": 41, "state": "validated"}})",
                 {{"a.toml", "A1"}, {"c.toml", "C"}}, {{"a.toml", "A2"}, {"c.toml", "C"}});
  f.transport->reply(HttpMethod::Get, "/api/v1/change-sets/cs-1", 200,
                     R"({"id": "cs-1", "number": 41, "state": "Merged", "base_revision": 10, "title": "T",
                         "external_ref": "CHG-1"})");
  f.transport->reply(HttpMethod::Get, "/api/v1/change-sets/cs-1", 200,
                     R"({"id": "cs-1", "number": 41, "state": "draft", "files_changed": 3})");
  f.transport->reply(HttpMethod::Get, "/api/v1/change-sets/cs-1", 200,
                     R"({"id": "cs-1", "number": 41, "validation": {"ok": true}, "validated": false})");
  // The validate reply below already reads "succeeded", so no operation poll appears in the
  // expected requests.
  f.transport->reply(HttpMethod::Post, "/api/v1/change-sets/cs-1/rebase", 200, "{}");
  f.transport->reply(HttpMethod::Get, "/api/v1/change-sets/cs-1/files?include_content=false", 200,
                     R"({"items": [{"path": "a.toml"}, {"path": "c.toml"}, {"path": "d.toml"}]})");
  f.transport->reply(HttpMethod::Patch, "/api/v1/change-sets/cs-1/files", 200, "{}");
  f.transport->reply(HttpMethod::Patch, "/api/v1/change-sets/cs-1", 200, "{}");
  f.transport->reply(HttpMethod::Post, "/api/v1/change-sets/cs-1/validate", 202,
                     R"({"id": "op-1", "state": "succeeded"})");
  // Status 3 because the last fetch has validation ok but validated false, and no submit follows.
  EXPECT_EQ(submit(f, {"-m", "T", "--ref", "CHG-2"}).status, 3);
  EXPECT_EQ(f.requests(),
            (std::vector<std::string>{"GET /api/v1/change-sets/cs-1", "POST /api/v1/change-sets/cs-1/rebase",
                                      "GET /api/v1/change-sets/cs-1/files?include_content=false",
                                      "PATCH /api/v1/change-sets/cs-1/files", "PATCH /api/v1/change-sets/cs-1",
                                      "GET /api/v1/change-sets/cs-1", "POST /api/v1/change-sets/cs-1/validate",
                                      "GET /api/v1/change-sets/cs-1"}));
  // The bases differ (10 against 12), so the change set is rebased onto the working copy's
  // revision 12.
  EXPECT_EQ(request_body(f, 1), R"({"onto":12})");
  // a.toml carries its new text, and c.toml is set back to its base text "C" because the change
  // set holds it but the working copy does not change it. d.toml, held by the change set and
  // absent from the base, is removed with null.
  EXPECT_EQ(request_body(f, 3), R"({"changes":[{"content":"A2","path":"a.toml"},{"content":"C","path":"c.toml"},)"
                                R"({"content":null,"path":"d.toml"}]})");
  // The title "T" already matches, so only the reference goes into the update.
  EXPECT_EQ(request_body(f, 4), R"({"external_ref":"CHG-2"})");
  EXPECT_EQ(f.out(), "CS-41: validation failed\n");
  // Recorded as fetched, before validation.
  EXPECT_EQ(f.files.contents("/w/.quillmesh/base.json"),
            "{\n  \"revision\": 12,\n  \"change_set\": {\n    \"id\": \"cs-1\",\n    \"number\": 41,\n"
            "    \"state\": \"draft\"\n  }\n}\n");
}

// When bases, title and files all match and the working copy has no changes, the lookup is
// followed by only the file list and a fetch. The run then ends with a usage error, after the
// record is written with the fetched state.
TEST(ChangesetSubmit, NoRebaseNoFilesNoUpdateWhenNothingDiffers) {
  Fixture f;
  f.working_copy("/w", R"({"revision": 12, "change_set": {"id": "cs-1", "number": 41}})", {}, {});
  f.transport->reply(HttpMethod::Get, "/api/v1/change-sets/cs-1", 200,
                     R"({"id": "cs-1", "number": 41, "state": "open", "base_revision": 12, "title": "T",
                         "files_changed": 0})");
  // An "items" that is no array is read as an empty file list rather than failing the run.
  f.transport->reply(HttpMethod::Get, "/api/v1/change-sets/cs-1/files?include_content=false", 200, R"({"items": 3})");
  // Even with --json, stdout stays empty when the run ends in the usage error.
  f.t.ctx.json = true;
  EXPECT_EQ(usage_error(submit(f, {"-m", "T"})), "nothing to submit: CS-41 has no changes against r12");
  EXPECT_EQ(f.requests(), (std::vector<std::string>{"GET /api/v1/change-sets/cs-1",
                                                    "GET /api/v1/change-sets/cs-1/files?include_content=false",
                                                    "GET /api/v1/change-sets/cs-1"}));
  EXPECT_EQ(f.err(), "CS-41: 0 file(s)\n");
  EXPECT_EQ(f.out(), "");
  EXPECT_EQ(f.files.contents("/w/.quillmesh/base.json"),
            "{\n  \"revision\": 12,\n  \"change_set\": {\n    \"id\": \"cs-1\",\n    \"number\": 41,\n"
            "    \"state\": \"open\"\n  }\n}\n");
}

// Working files equal to the base mean nothing to send, so the run fails before any request is
// made.
TEST(ChangesetSubmit, NothingToSubmit) {
  Fixture f;
  f.working_copy("/w", R"({"revision": 12})", {{"a.toml", "a"}}, {{"a.toml", "a"}});
  EXPECT_EQ(usage_error(submit(f, {"-m", "T"})), "nothing to submit: the working copy has no changes");
  EXPECT_TRUE(f.requests().empty());

  // A closed change set is not reused; the old reference stays when nothing is created.
  const std::string recorded = R"({"revision": 12, "change_set": {"id": "cs-1", "number": 41}})";
  // A change set reported closed (200) or unknown (404) is not reused. Since nothing is created,
  // the record keeps its old reference byte for byte.
  for (int status : {200, 404}) {
    Fixture closed;
    closed.working_copy("/w", recorded, {{"a.toml", "a"}}, {{"a.toml", "a"}});
    closed.transport->reply(HttpMethod::Get, "/api/v1/change-sets/cs-1", status, R"({"state": "closed"})");
    EXPECT_EQ(usage_error(submit(closed, {"-m", "T"})), "nothing to submit: the working copy has no changes");
    EXPECT_EQ(closed.files.contents("/w/.quillmesh/base.json"), recorded);
  }
  // A fixture rooted in a folder with no working copy gets the "not in a working copy" error.
  Fixture outside("/elsewhere");
  EXPECT_EQ(submit(outside, {"-m", "T"}).error, "not in a working copy (run `quillctl spec pull` first)");
}

// With --no-wait the run stops after validate, in both text and JSON output.
TEST(ChangesetSubmit, WithoutWaiting) {
  for (bool json : {false, true}) {
    Fixture f;
    f.working_copy("/w", R"({"revision": 3})", {}, {{"a.toml", "a"}});
    f.transport->reply(HttpMethod::Post, "/api/v1/change-sets", 201, R"({"id": "c", "number": 5})");
    f.transport->reply(HttpMethod::Post, "/api/v1/change-sets/c/validate", 202, R"({"id": "op-9"})");
    f.t.ctx.no_wait = true;
    f.t.ctx.json = json;
    EXPECT_EQ(submit(f, {"-m", "T", "--ref", "R"}).status, 0);
    EXPECT_EQ(f.requests(),
              (std::vector<std::string>{"POST /api/v1/change-sets", "POST /api/v1/change-sets/c/validate"}));
    EXPECT_EQ(request_body(f, 0),
              R"({"base_revision":3,"changes":[{"content":"a","path":"a.toml"}],"external_ref":"R",)"
              R"("title":"T"})");
    // The create reply has no files_changed, so the count prints as "null".
    EXPECT_EQ(f.err(), "CS-5: null file(s)\n");
    // JSON output pairs the change set with the validation operation. Text output names the
    // operation and the change set's link.
    EXPECT_EQ(f.out(),
              json ? "{\n  \"change_set\": {\n    \"id\": \"c\",\n    \"number\": 5\n  },\n"
                     "  \"operation\": {\n    \"id\": \"op-9\"\n  }\n}\n"
                   : "CS-5: validating, operation op-9; submit again to submit\nhttps://qm.test/change-sets/5\n");
  }
}

// The fixture changes a.toml to "c" without updating the file cache. The body still carries "c",
// so the submit reads the files themselves.
TEST(ChangesetSubmit, ReadsEveryFileWhateverTheFileCacheHolds) {
  // What is submitted is never taken from the cache that status keeps.
  Fixture f;
  f.working_copy("/w", R"({"revision": 3})", {{"a.toml", "a"}}, {{"a.toml", "a"}, {"b.toml", "b"}});
  f.edit_behind_the_cache("/w", "a.toml", "c");
  f.transport->reply(HttpMethod::Post, "/api/v1/change-sets", 201, R"({"id": "c", "number": 5})");
  f.transport->reply(HttpMethod::Post, "/api/v1/change-sets/c/validate", 202, R"({"id": "op-9"})");
  f.t.ctx.no_wait = true;
  EXPECT_EQ(submit(f, {"-m", "T"}).status, 0);
  EXPECT_EQ(request_body(f, 0), R"({"base_revision":3,"changes":[{"content":"c","path":"a.toml"},)"
                                R"({"content":"b","path":"b.toml"}],"external_ref":null,"title":"T"})");
}

// Covers a validation operation that ended "failed" and a validate reply with no operation id.
TEST(ChangesetSubmit, ValidationThatFailsToRun) {
  struct Case {
    const char* operation;
    const char* error;
  };
  // A string detail is used as it is, with a newline escaped as \x0a. A non-string detail gives
  // the whole error as compact JSON, and a missing error gives "null".
  const std::vector<Case> cases = {
      {R"({"id": "op", "state": "failed", "error": {"detail": "timeout"}})", "validation failed to run: timeout"},
      // The error's lines are its own: the server's detail stays on one.
      {R"({"id": "op", "state": "failed", "error": {"detail": "a\nerror: forged"}})",
       "validation failed to run: a\\x0aerror: forged"},
      {R"({"id": "op", "state": "failed", "error": {"code": 7}})", "validation failed to run: {\"code\":7}"},
      {R"({"id": "op", "state": "failed"})", "validation failed to run: null"},
      {R"({"state": "running"})", "no operation id in {\"state\":\"running\"}"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.working_copy("/w", R"({"revision": 3})", {}, {{"a.toml", "a"}});
    f.transport->reply(HttpMethod::Post, "/api/v1/change-sets", 201,
                       R"({"id": "c", "number": 5, "files_changed": 0.5})");
    f.transport->reply(HttpMethod::Post, "/api/v1/change-sets/c/validate", 202, c.operation);
    EXPECT_EQ(submit(f, {"-m", "T"}).error, c.error);
    EXPECT_EQ(f.err(), "CS-5: 0.5 file(s)\n");
  }
}

// A create reply must be an object with a non-empty string id and an integer number. Otherwise the
// run fails before recording anything, and the error carries the kept-create line.
TEST(ChangesetSubmit, AReplyThatIsNoChangeSetIsNeverRecorded) {
  const std::string recorded = R"({"revision": 3})";
  struct Case {
    const char* reply;
    const char* error;
  };
  // An empty body reads as null, and a number too large, a string or a fraction is refused as much
  // as a missing one.
  const std::vector<Case> cases = {
      {"{}", "no change set in {}"},
      {"[]", "no change set in []"},
      {"", "no change set in null"},
      {R"({"id": "", "number": 5})", R"(no change set in {"id":"","number":5})"},
      {R"({"id": 7, "number": 5})", R"(no change set in {"id":7,"number":5})"},
      {R"({"id": "c"})", R"(no change set in {"id":"c"})"},
      {R"({"id": "c", "number": "5"})", R"(no change set in {"id":"c","number":"5"})"},
      {R"({"id": "c", "number": 5.5})", R"(no change set in {"id":"c","number":5.5})"},
      {R"({"id": "c", "number": 18446744073709551615})",
       R"(no change set in {"id":"c","number":18446744073709551615})"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.working_copy("/w", recorded, {}, {{"a.toml", "a"}});
    f.transport->reply(HttpMethod::Post, "/api/v1/change-sets", 201, c.reply);
    EXPECT_EQ(submit(f, {"-m", "T"}).error, create_kept_error(c.error)) << c.reply;
    EXPECT_EQ(f.requests(), std::vector<std::string>{"POST /api/v1/change-sets"}) << c.reply;
    EXPECT_EQ(f.files.contents("/w/.quillmesh/base.json"), recorded) << c.reply;
  }

  // An HTML page with status 200 fails (whichever layer refuses it first)
  // and leaves the record as it was, the create kept.
  Fixture html;
  html.working_copy("/w", recorded, {}, {{"a.toml", "a"}});
  html.transport->reply(HttpMethod::Post, "/api/v1/change-sets", 200, "<html><body>Sign in</body></html>",
                        {{"content-type", "text/html"}});
  EXPECT_TRUE(submit(html, {"-m", "T"}).error.ends_with(create_kept_error("")));
  EXPECT_EQ(html.requests(), std::vector<std::string>{"POST /api/v1/change-sets"});
  EXPECT_EQ(html.files.contents("/w/.quillmesh/base.json"), recorded);

  // The change set fetched after an update is held to the same rule.
  const std::string open = R"({"revision": 3, "change_set": {"id": "cs-1", "number": 41}})";
  Fixture fetched;
  fetched.working_copy("/w", open, {}, {});
  fetched.transport->reply(HttpMethod::Get, "/api/v1/change-sets/cs-1", 200,
                           R"({"id": "cs-1", "number": 41, "state": "open", "base_revision": 3, "title": "T"})");
  // The second GET of the same path answers the fetch after the updates, and its empty id fails
  // the run.
  fetched.transport->reply(HttpMethod::Get, "/api/v1/change-sets/cs-1", 200, R"({"id": "", "number": 0})");
  fetched.transport->reply(HttpMethod::Get, "/api/v1/change-sets/cs-1/files?include_content=false", 200, "{}");
  EXPECT_EQ(submit(fetched, {"-m", "T"}).error, R"(no change set in {"id":"","number":0})");
  EXPECT_EQ(fetched.files.contents("/w/.quillmesh/base.json"), open);
}

// A recorded change set with an empty id is ignored: a new one is created and replaces it in the
// record.
TEST(ChangesetSubmit, ARecordedChangeSetWithoutAnIdCountsAsNone) {
  // What an earlier run recorded from a reply that was no change set.
  Fixture f;
  f.working_copy("/w", R"({"revision": 3, "change_set": {"id": "", "number": 0}})", {}, {{"a.toml", "a"}});
  f.transport->reply(HttpMethod::Post, "/api/v1/change-sets", 201, R"({"id": "c", "number": 5, "files_changed": 1})");
  f.transport->reply(HttpMethod::Post, "/api/v1/change-sets/c/validate", 202, R"({"id": "op-9"})");
  f.t.ctx.no_wait = true;
  EXPECT_EQ(submit(f, {"-m", "T"}).status, 0);
  EXPECT_EQ(f.requests(),
            (std::vector<std::string>{"POST /api/v1/change-sets", "POST /api/v1/change-sets/c/validate"}));
  EXPECT_EQ(f.files.contents("/w/.quillmesh/base.json"),
            "{\n  \"revision\": 3,\n  \"change_set\": {\n    \"id\": \"c\",\n    \"number\": 5\n  }\n}\n");

  // With an empty-id record and no changes, not even a lookup is sent before the usage error.
  Fixture empty;
  empty.working_copy("/w", R"({"revision": 3, "change_set": {"id": "", "number": 0}})", {}, {});
  EXPECT_EQ(usage_error(submit(empty, {"-m", "T"})), "nothing to submit: the working copy has no changes");
  EXPECT_TRUE(empty.requests().empty());
}

// A change set made on the server that the run cannot then record would be
// made again by the next submit: what recording it needs (the files lock,
// a `.quillmesh` that takes the record) is had before anything is sent
// that makes or changes one, and without it the run fails having sent
// nothing of the kind.
TEST(ChangesetSubmit, WhatRecordingTheChangeSetNeedsIsHadBeforeItIsMade) {
  // Each case spoils one thing the record needs and expects its error, for both a new and an open
  // change set.
  struct Case {
    const char* name;
    std::function<void(Fixture&)> spoil;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a folder at the files lock", [](Fixture& f) { f.files.add_directory("/w/.quillmesh/files.lock"); },
       "locking /w/.quillmesh/files.lock: Is a directory (os error 21)"},
      {"a FIFO at the files lock", [](Fixture& f) { f.files.add_special("/w/.quillmesh/files.lock"); },
       "locking /w/.quillmesh/files.lock: not a regular file"},
      {"a link at the files lock",
       [](Fixture& f) { f.files.add_symlink("/w/.quillmesh/files.lock", "/elsewhere/files.lock"); },
       "/w/.quillmesh/files.lock is a symbolic link"},
      {"an immutable .quillmesh",
       [](Fixture& f) {
         // Every operation under .quillmesh except taking the lock returns EPERM, so the lock is
         // had but base.json cannot be written. A return of 0 lets the operation through.
         f.files.refuse = [](std::string_view what, const std::string& path) {
           return what != "lock" && path.starts_with("/w/.quillmesh/") ? EPERM : 0;
         };
       },
       "writing /w/.quillmesh/base.json: Operation not permitted (os error 1)"},
  };
  // For an open change set the lookup is still sent, but nothing that makes or changes one.
  for (bool open : {false, true}) {
    for (const Case& c : cases) {
      Fixture f;
      const std::string recorded =
          open ? R"({"revision": 3, "change_set": {"id": "cs-1", "number": 41}})" : R"({"revision": 3})";
      f.working_copy("/w", recorded, {}, {{"a.toml", "a"}});
      // The lookup's base r2 differs from r3, so an open run would go on to rebase if the checks
      // did not stop it first.
      f.transport->reply(HttpMethod::Get, "/api/v1/change-sets/cs-1", 200,
                         R"({"id": "cs-1", "number": 41, "state": "open", "base_revision": 2, "title": "T"})");
      // The link's target folder exists, so the third case is refused for being a link, not for
      // pointing at nothing.
      f.files.add_directory("/elsewhere");
      c.spoil(f);
      EXPECT_EQ(submit(f, {"-m", "T"}).error, c.error) << c.name;
      EXPECT_EQ(f.requests(),
                open ? std::vector<std::string>{"GET /api/v1/change-sets/cs-1"} : std::vector<std::string>{})
          << c.name;
      // The refusal is lifted so the record can be read back and compared with what was there
      // before the run.
      f.files.refuse = nullptr;
      EXPECT_EQ(f.files.contents("/w/.quillmesh/base.json"), recorded) << c.name;
    }
  }
}

}  // namespace
}  // namespace qm::commands
