// validate, render, explain and impact: request bodies, outputs and exit statuses.
#include "commands/workcopy/preview_commands.h"

#include <gtest/gtest.h>

#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/workcopy_test_support.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using testing::error_of;
using testing::outcome_of;
using testing::run_words;
using workcopy_testing::Fixture;
using workcopy_testing::usage_error;

// Gives the body of the request sent at that index. A request without a body gives "(none)", and
// an index past the last request gives "(no request)", so a missing request fails the string
// comparison instead of reading out of range.
std::string body_of(const Fixture& f, std::size_t index) {
  const auto& requests = f.transport->requests();
  return index < requests.size() ? requests[index].body.value_or("(none)") : "(no request)";
}

TEST(OverlayRequestBody, OutsideInsideAndBaseOnly) {
  Fixture outside("/elsewhere");
  EXPECT_EQ(core::to_compact_json(overlay_request_body(outside.t.ctx, false)), "{}");

  Fixture inside("/w/layers");
  inside.working_copy("/w", R"({"revision": 12})", {{"a.toml", "a"}, {"b.toml", "b"}},
                      {{"b.toml", "B"}, {"c.toml", "c"}});
  EXPECT_EQ(core::to_compact_json(overlay_request_body(inside.t.ctx, false)),
            R"({"base_revision":12,"changes":[{"content":null,"path":"a.toml"},{"content":"B","path":"b.toml"},)"
            R"({"content":"c","path":"c.toml"}]})");
  EXPECT_EQ(core::to_compact_json(overlay_request_body(inside.t.ctx, true)), R"({"base_revision":12,"changes":[]})");
}

// A plain string and an empty object read as nothing. An object with level, severity, code and
// message reads even with an extra member.
TEST(TryDiagnosticFromValue, ReadsOrGivesNothing) {
  EXPECT_FALSE(try_diagnostic_from_value(Json("text")));
  EXPECT_FALSE(try_diagnostic_from_value(Json::object()));
  std::optional<core::Diagnostic> read = try_diagnostic_from_value(
      Json{{"level", "spec"}, {"severity", "warning"}, {"code", "c"}, {"message", "m"}, {"extra", 1}});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->code, "c");
}

// Shared reply holding errors in two files, a warning, a file-less info line, a non-object entry,
// and a number among the agent versions.
const char* kValidateReply =
    R"({"ok": true, "diagnostics": [
          {"level": "spec", "severity": "error", "code": "e1", "message": "bad", "file": "layers/a.toml", "line": 3},
          {"level": "spec", "severity": "error", "code": "e2", "message": "elsewhere", "file": "routes/r.toml"},
          {"level": "spec", "severity": "warning", "code": "w1", "message": "hmm", "file": "routes/r.toml"},
          {"level": "schema", "severity": "info", "code": "i1", "message": "general"},
          "not a diagnostic"],
        "checked": {"files": 3, "artifacts": 12, "agent_versions": ["1.30.0", 5, "1.29.2"]}})";

TEST(Validate, RequestOutputAndStatus) {
  Fixture outside("/elsewhere");
  outside.transport->reply(HttpMethod::Post, "/api/v1/preview/validate", 200, R"({"ok": true})");
  EXPECT_EQ(run_words(kValidateCommand, {"validate"}, outside.t.ctx), 0);
  EXPECT_EQ(body_of(outside, 0), R"({"levels":["syntax","spec","schema"]})");
  EXPECT_EQ(outside.out(), "ok: 0 file(s) changed, 0 artifact(s) rendered\n");

  Fixture f;
  f.working_copy("/w", R"({"revision": 2})", {}, {{"layers/a.toml", "a"}, {"layers2/b.toml", "b"}});
  f.transport->reply(HttpMethod::Post, "/api/v1/preview/validate", 200, kValidateReply);
  // "layers" and "layers/" name the same folder, so the output is filtered once by that folder.
  // "layers2/b.toml" does not fall under "layers" even though its name starts with that string.
  EXPECT_EQ(run_words(kValidateCommand, {"validate", "layers", "layers/"}, f.t.ctx), 0);
  // The paths narrow only what is printed: the request still carries every change, including
  // layers2/b.toml.
  EXPECT_EQ(body_of(f, 0), R"({"base_revision":2,"changes":[{"content":"a","path":"layers/a.toml"},)"
                           R"({"content":"b","path":"layers2/b.toml"}],"levels":["syntax","spec","schema"]})");
  // Only diagnostics in files under the folder, plus the one with no file, are printed. The error
  // in routes/r.toml is counted as an error in other files, and the warning there is dropped. The
  // non-string version 5 is skipped.
  EXPECT_EQ(f.out(),
            "error [spec] layers/a.toml:3: bad (e1)\n"
            "info [schema] general (i1)\n"
            "ok: 3 file(s) changed, 12 artifact(s) rendered for 1.30.0, 1.29.2; 1 error(s) in other files\n");

  Fixture all;
  all.working_copy("/w", R"({"revision": 2})", {}, {});
  all.transport->reply(HttpMethod::Post, "/api/v1/preview/validate", 200, kValidateReply);
  all.t.ctx.json = true;
  // In JSON mode the reply is printed pretty with sorted keys, so "checked" comes first.
  EXPECT_EQ(run_words(kValidateCommand, {"validate", "."}, all.t.ctx), 0);
  EXPECT_EQ(all.out().substr(0, 14), "{\n  \"checked\":");
}

// The file is changed without the cache being told; the body carrying "c" shows that the working
// file itself is read.
TEST(Validate, ReadsEveryFileWhateverTheFileCacheHolds) {
  Fixture f;
  f.working_copy("/w", R"({"revision": 2})", {{"a.toml", "a"}}, {{"a.toml", "a"}});
  f.edit_behind_the_cache("/w", "a.toml", "c");
  f.transport->reply(HttpMethod::Post, "/api/v1/preview/validate", 200, R"({"ok": true})");
  EXPECT_EQ(run_words(kValidateCommand, {"validate"}, f.t.ctx), 0);
  EXPECT_EQ(body_of(f, 0), R"({"base_revision":2,"changes":[{"content":"c","path":"a.toml"}],)"
                           R"("levels":["syntax","spec","schema"]})");
}

// Only a boolean true in "ok" gives status 0. A string "true" or an empty reply gives 3. A
// fractional or overflowing count prints as 0.
TEST(Validate, TheVerdictIsTheReplysOkAlone) {
  struct Case {
    const char* reply;
    int status;
    const char* out;
  };
  const std::vector<Case> cases = {
      {R"({"ok": false})", 3, "failed: 0 file(s) changed, 0 artifact(s) rendered\n"},
      {R"({"ok": "true"})", 3, "failed: 0 file(s) changed, 0 artifact(s) rendered\n"},
      {"", 3, "failed: 0 file(s) changed, 0 artifact(s) rendered\n"},
      {R"({"ok": true, "checked": {"files": 1.5, "artifacts": 99999999999999999999}})", 0,
       "ok: 0 file(s) changed, 0 artifact(s) rendered\n"},
  };
  for (const Case& c : cases) {
    // Both modes must give the same status; only text mode has its output checked.
    for (bool json : {false, true}) {
      Fixture f("/elsewhere");
      f.transport->reply(HttpMethod::Post, "/api/v1/preview/validate", 200, c.reply);
      f.t.ctx.json = json;
      EXPECT_EQ(run_words(kValidateCommand, {"validate"}, f.t.ctx), c.status) << c.reply;
      if (!json) {
        EXPECT_EQ(f.out(), c.out) << c.reply;
      }
    }
  }
}

// Every path is checked before any request. A path outside a working copy is a usage error. A file
// present only in the base is reported after its "./" is stripped, before the later "zz" is looked
// at. "../x" raises a plain error, not a usage error.
TEST(Validate, PathsAreCheckedBeforeTheRequest) {
  Fixture outside("/elsewhere");
  EXPECT_EQ(usage_error(outside.run(kValidateCommand, {"validate", "a.toml"})), "paths need a working copy");
  Fixture f;
  f.working_copy("/w", R"({"revision": 2})", {{"layers/gone.toml", "g"}}, {{"layers/a.toml", "a"}});
  EXPECT_EQ(usage_error(f.run(kValidateCommand, {"validate", "./layers/gone.toml", "zz"})),
            "layers/gone.toml does not exist in the working copy");
  EXPECT_EQ(error_of([&] {
              run_words(kValidateCommand, {"validate", "../x"}, f.t.ctx);
            }),
            "../x is outside the working copy /w");
  // No request is sent by either fixture.
  EXPECT_TRUE(f.requests().empty());
  EXPECT_TRUE(outside.requests().empty());
}

// The host lookup path for "web-01", which render and explain send before their preview request.
const char* kHost = "/api/v1/hosts/web-01";

// The usage error that picking the target of HOST without a kind ends with.
std::string pick_usage_error(Fixture& f, const std::string& host) {
  // The call is wrapped so that outcome_of catches the usage error it throws; the 0 is returned
  // only if nothing is thrown.
  return usage_error(outcome_of(f.t, [&] {
    pick_target_agent(f.t.ctx, host, std::nullopt, std::nullopt);
    return 0;
  }));
}

TEST(PickTargetAgent, OneAgentOrTheHostAndKind) {
  struct Case {
    const char* name;
    std::string host_reply;
    std::optional<core::AgentKind> kind;
    std::optional<std::string> version;
    std::string target;
  };
  const std::string two_kinds =
      R"({"name": "web-01.prod", "agents": [{"id": "t1", "kind": "telegraf"}, {"id": "v1", "kind": "vector"}]})";
  // A single agent of the given kind gives its id. Two agents of the kind fall back to the host
  // form, with the host taken from the reply's "name", not the argument. A version forces the host
  // form, with the kind taken from the host's only kind. An agent without an id gives agent_id
  // null, and kind 3 is not counted as a second kind. A reply without agents gives the host form
  // for the given kind.
  const std::vector<Case> cases = {
      {"one agent of the kind", two_kinds, core::AgentKind::Vector, std::nullopt, R"({"agent_id":"v1"})"},
      {"two agents of the kind",
       R"({"name": "web-01.prod", "agents": [{"id": "t1", "kind": "telegraf"}, {"id": "t2", "kind": "telegraf"}]})",
       core::AgentKind::Telegraf, std::nullopt,
       R"({"agent_kind":"telegraf","agent_version":null,"host":"web-01.prod"})"},
      {"a version", R"({"name": "web-01.prod", "agents": [{"id": "t1", "kind": "telegraf"}]})", std::nullopt, "1.30.0",
       R"({"agent_kind":"telegraf","agent_version":"1.30.0","host":"web-01.prod"})"},
      {"the only kind", R"({"agents": [{"kind": "telegraf"}, {"kind": 3}]})", std::nullopt, std::nullopt,
       R"({"agent_id":null})"},
      {"no agent of the kind", R"({"name": "n"})", core::AgentKind::Vector, std::nullopt,
       R"({"agent_kind":"vector","agent_version":null,"host":"n"})"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.transport->reply(HttpMethod::Get, kHost, 200, c.host_reply);
    EXPECT_EQ(core::to_compact_json(pick_target_agent(f.t.ctx, "web-01", c.kind, c.version)), c.target) << c.name;
  }

  Fixture several;
  several.transport->reply(HttpMethod::Get, kHost, 200, two_kinds);
  EXPECT_EQ(pick_usage_error(several, "web-01"), "host web-01 has several agent kinds; give --kind");
  Fixture none;
  none.transport->reply(HttpMethod::Get, kHost, 200, R"({"agents": []})");
  EXPECT_EQ(pick_usage_error(none, "web-01"), "host web-01 has no agents; give --kind");
  // With no reply set the lookup fails with a 404. The host name is percent-encoded in the path,
  // and ".." is refused as a usage error.
  Fixture unknown;
  EXPECT_EQ(error_of([&] { pick_target_agent(unknown.t.ctx, "web 01/x", std::nullopt, std::nullopt); }),
            "404 Not Found (not_found)");
  EXPECT_EQ(unknown.requests(), std::vector<std::string>{"GET /api/v1/hosts/web%2001%2Fx"});
  EXPECT_EQ(pick_usage_error(unknown, ".."), "\"..\" cannot be used as a name or id");
}

TEST(Render, ContentOnStandardOutputDiagnosticsOnStandardError) {
  struct Case {
    std::string reply;
    int status;
  };
  const std::string error = R"({"level": "spec", "severity": "error", "code": "e", "message": "broken"})";
  // The exit status is 3 only for an error diagnostic together with a null artifact_hash. The same
  // error with a hash gives 0, as do a warning and an empty reply.
  const std::vector<Case> cases = {
      {R"({"content": "[agent]\ninterval = \"10s\"", "artifact_hash": null, "diagnostics": [)" + error + "]}", 3},
      {R"({"content": "x", "artifact_hash": "sha256:1", "diagnostics": [)" + error + "]}", 0},
      {R"({"content": "x", "diagnostics": [{"level": "spec", "severity": "warning", "code": "w", "message": "m"}]})",
       0},
      {"{}", 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.transport->reply(HttpMethod::Get, kHost, 200, R"({"agents": [{"id": "t1", "kind": "telegraf"}]})");
    f.transport->reply(HttpMethod::Post, "/api/v1/preview/render", 200, c.reply);
    EXPECT_EQ(run_words(kRenderCommand, {"render", "web-01", "--base"}, f.t.ctx), c.status) << c.reply;
    // Index 1, because request 0 is the host lookup. With --base and no working copy the body
    // holds only the target.
    EXPECT_EQ(body_of(f, 1), R"({"target":{"agent_id":"t1"}})");
  }

  Fixture f;
  f.working_copy("/w", R"({"revision": 3})", {}, {{"a.toml", "a"}});
  f.transport->reply(HttpMethod::Get, kHost, 200, R"({"name": "web-01", "agents": []})");
  f.transport->reply(HttpMethod::Post, "/api/v1/preview/render", 200,
                     R"({"content": "[agent]\n", "diagnostics": [{"level": "spec", "severity": "error", "code": "e",
                         "message": "broken", "file": "a.toml"}]})");
  // --kind vector with an empty agent list gives the host form carrying --version. The error
  // diagnostic alone makes the status 3.
  EXPECT_EQ(run_words(kRenderCommand, {"render", "web-01", "--kind", "vector", "--version", "0.38"}, f.t.ctx), 3);
  EXPECT_EQ(body_of(f, 1), R"({"base_revision":3,"changes":[{"content":"a","path":"a.toml"}],)"
                           R"("target":{"agent_kind":"vector","agent_version":"0.38","host":"web-01"}})");
  // The rendered content goes to standard output, and the diagnostics go to standard error.
  EXPECT_EQ(f.out(), "[agent]\n");
  EXPECT_EQ(f.err(), "error [spec] a.toml: broken (e)\n");

  Fixture several;
  several.transport->reply(HttpMethod::Get, kHost, 200,
                           R"({"agents": [{"id": "t1", "kind": "telegraf"}, {"id": "v1", "kind": "vector"}]})");
  EXPECT_EQ(usage_error(several.run(kRenderCommand, {"render", "web-01"})),
            "host web-01 has several agent kinds; give --kind");
  // When the kind is ambiguous the run stops after the lookup, so no preview request is sent.
  EXPECT_EQ(several.requests(), std::vector<std::string>{"GET /api/v1/hosts/web-01"});
}

TEST(Render, ControlCharactersOfTheContentAreShownEscaped) {
  Fixture f;
  f.transport->reply(HttpMethod::Get, kHost, 200, R"({"agents": [{"id": "t1", "kind": "telegraf"}]})");
  f.transport->reply(HttpMethod::Post, "/api/v1/preview/render", 200, R"({"content": "a\u001b]0;x\u0007\tb\n"})");
  EXPECT_EQ(run_words(kRenderCommand, {"render", "web-01"}, f.t.ctx), 0);
  // ESC and BEL are printed as \x1b and \x07, while tab and newline pass through unchanged. JSON
  // mode keeps the raw characters, escaped only as JSON.
  EXPECT_EQ(f.out(), "a\\x1b]0;x\\x07\tb\n");
  f.t.ctx.json = true;
  EXPECT_EQ(run_words(kRenderCommand, {"render", "web-01"}, f.t.ctx), 0);
  EXPECT_NE(f.out().find(R"("content": "a\u001b]0;x\u0007\tb\n")"), std::string::npos) << f.out();

  // A configuration with CR LF line ends is shown as it is; a lone carriage return is escaped.
  Fixture crlf;
  crlf.transport->reply(HttpMethod::Get, kHost, 200, R"({"agents": [{"id": "t1", "kind": "telegraf"}]})");
  crlf.transport->reply(HttpMethod::Post, "/api/v1/preview/render", 200, R"({"content": "[a]\r\nb = 1\rc\r\n"})");
  EXPECT_EQ(run_words(kRenderCommand, {"render", "web-01"}, crlf.t.ctx), 0);
  // CR LF pairs stay as they are; the lone carriage return becomes \x0d.
  EXPECT_EQ(crlf.out(), "[a]\r\nb = 1\\x0dc\r\n");
}

TEST(Explain, BodyAndText) {
  Fixture f("/elsewhere");
  f.transport->reply(HttpMethod::Get, kHost, 200, R"({"agents": [{"id": "t1", "kind": "telegraf"}]})");
  f.transport->reply(HttpMethod::Post, "/api/v1/preview/explain", 200,
                     R"({"entries": [{"path": "inputs.cpu.options.percpu", "value": true,
                                      "winner": {"precedence": 40, "file": "layers/web.toml", "directive": "set",
                                                 "value": true}},
                                     {"path": "inputs.mem", "value": null}]})");
  EXPECT_EQ(run_words(kExplainCommand, {"explain", "web-01", "inputs.cpu", "--base"}, f.t.ctx), 0);
  // The explain body adds the requested path to the target.
  EXPECT_EQ(body_of(f, 1), R"({"path":"inputs.cpu","target":{"agent_id":"t1"}})");
  // Each entry prints "path = value". A winner adds an indented line with an arrow, the file, the
  // precedence in parentheses and the winner's value. A null value prints "(removed)".
  EXPECT_EQ(f.out(),
            "inputs.cpu.options.percpu = true\n  \u2190 layers/web.toml  (40) true\n"
            "inputs.mem = (removed)\n");
}

TEST(Impact, GroupsAndRequirements) {
  Fixture f("/elsewhere");
  f.transport->reply(HttpMethod::Post, "/api/v1/preview/impact", 200,
                     R"({"agents_changed": 4, "groups": [{"key": {"owner": "web", "stage": "prod"}, "count": 3},
                                                         {"key": {"owner": "db"}, "agents": 1}],
                         "requirements": [{"rule": "prod", "team": "sre", "four_eyes": true, "reason": "prod hosts"}]})");
  EXPECT_EQ(run_words(kImpactCommand, {"impact", "--by", "owner,stage"}, f.t.ctx), 0);
  EXPECT_EQ(body_of(f, 0), R"({"group_by":"owner,stage"})");
  // Columns follow --by in upper case and are padded to the widest cell plus two spaces. A key
  // missing from a group shows "-". The count is read from "count" or "agents". Each requirement
  // prints as rule, team, an optional "four eyes" and the reason.
  EXPECT_EQ(f.out(),
            "agents changed: 4\n\nOWNER  STAGE  AGENTS\nweb    prod   3\ndb     -      1\n\n"
            "requirements:\n  prod team sre, four eyes: prod hosts\n");

  Fixture bare("/elsewhere");
  bare.transport->reply(HttpMethod::Post, "/api/v1/preview/impact", 200, "{}");
  EXPECT_EQ(run_words(kImpactCommand, {"impact"}, bare.t.ctx), 0);
  // Without --by the body is empty, and an empty reply prints nothing at all.
  EXPECT_EQ(body_of(bare, 0), "{}");
  EXPECT_EQ(bare.out(), "");
}

}  // namespace
}  // namespace qm::commands
