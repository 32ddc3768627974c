/*
 * Tests run_import_chrome against an in-memory file system whose current directory is /w, with the
 * recording at /w/rec.json. The tests compare the printed lines and the JSON object with the exact
 * warning texts, in their order. They check what the written spec contains, and that passwords
 * never reach file or screen. They also check where the file goes inside and outside a working
 * copy, that failures write and print nothing, and that a symbolic link on the target path is
 * refused.
 */
#include "commands/journey/import_chrome_command.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/testing/command_runs.h"
#include "commands/testing/test_context.h"
#include "core/error.h"
#include "core/json.h"
#include "platform/testing/memory_file_system.h"

namespace qm::commands {
namespace {

using core::Json;
using platform::testing::MemoryFileSystem;
using testing::TestContext;

// A page, a click on a button and a name typed into a textbox.
const std::string kRecording = R"({
  "title": "Sign in",
  "steps": [
    {"type": "navigate", "url": "https://shop.example/login"},
    {"type": "change", "value": "ann", "selectors": [["aria/Email[role=\"textbox\"]"]]},
    {"type": "click", "selectors": [["aria/Sign in[role=\"button\"]"]]}
  ]
})";

// These texts are compared verbatim, so any change to the library's wording must be repeated here.
const std::string kOwnerWarning = "metadata.owner is \"unowned\": set the owning team";
const std::string kNoAssertionsNote =
    "the recording has no assertions: a waitFor on the last page's main heading was added; name it and add "
    "assertions";
const std::string kHostsNote =
    "allowHosts lists the recorded pages' hosts (shop.example): add the hosts their scripts, styles and APIs load "
    "from; a run lists the requests it blocked in its output";
const std::string kSelectorNote =
    "selector defaults to matchLabels role=synthetic-runner: adjust it to the runners that should run this journey";
const std::string kTypedWarning =
    "line 4: typed value (3 characters) for { role: \"textbox\", name: \"Email\" } is a literal in the spec";

// This gives the journey name "login" with no owner, selector or interval, so every default and
// its warning shows up.
journey::ImportChrome import_args(std::string file = "rec.json") {
  return journey::ImportChrome{"login", std::move(file), std::nullopt, std::nullopt, std::nullopt};
}

using testing::error_of;

// No .quillmesh directory exists under /w, so these runs are outside a working copy and the file
// goes below /w itself.
class ImportChrome : public ::testing::Test {
 protected:
  ImportChrome() {
    t.ctx.system.files = &files;
    t.ctx.working_dir = "/w";
    files.add_directory("/w");
    files.add_file("/w/rec.json", kRecording);
  }
  // A missing file reads as "(missing)", so a failed find prints readable text instead of an empty
  // string.
  std::string written(const std::string& path) const { return files.contents(path).value_or("(missing)"); }

  MemoryFileSystem files;
  TestContext t;
};

// The order is the owner placeholder first, then the library's three notes, then the typed value.
// Standard error stays empty.
TEST_F(ImportChrome, TableModeWritesTheFileAndPrintsTheWarningsInOrder) {
  EXPECT_EQ(run_import_chrome(import_args(), t.ctx), 0);
  EXPECT_EQ(t.out->text,
            "wrote /w/journeys/login.toml\n"
            "warning: " +
                kOwnerWarning +
                "\n"
                "warning: " +
                kNoAssertionsNote +
                "\n"
                "warning: " +
                kHostsNote +
                "\n"
                "warning: " +
                kSelectorNote +
                "\n"
                "warning: " +
                kTypedWarning + "\n");
  EXPECT_EQ(t.err->text, "");
  const std::string text = written("/w/journeys/login.toml");
  EXPECT_NE(text.find("owner = \"unowned\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("app.fill({ role: \"textbox\", name: \"Email\" }, \"ann\");\n"), std::string::npos) << text;
}

// Giving --owner and --selector removes both the owner warning and the selector note. The "in"
// clause of the selector shows up as matchExpressions in the spec.
TEST_F(ImportChrome, JsonModePrintsOneObjectWithTheSameWarnings) {
  t.ctx.json = true;
  journey::ImportChrome args = import_args();
  args.owner = "web";
  args.selector = "role=synthetic-runner,zone in (eu)";
  args.interval = "10m";
  EXPECT_EQ(run_import_chrome(args, t.ctx), 0);
  EXPECT_EQ(
      core::parse_json_or_throw(t.out->text),
      (Json{{"path", "journeys/login.toml"},
            {"file", "/w/journeys/login.toml"},
            {"warnings", {kNoAssertionsNote, kHostsNote, kTypedWarning}},
            {"dropped_passwords", 0},
            {"typed_values", {{{"line", 4}, {"selector", "{ role: \"textbox\", name: \"Email\" }"}, {"length", 3}}}}}));
  // Printed objects keep their members in byte order.
  EXPECT_TRUE(t.out->text.starts_with("{\n  \"dropped_passwords\": 0,\n  \"file\": ")) << t.out->text;
  const std::string text = written("/w/journeys/login.toml");
  EXPECT_NE(text.find("owner = \"web\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("interval = \"10m\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("matchExpressions"), std::string::npos) << text;
  EXPECT_NE(text.find("role = \"synthetic-runner\""), std::string::npos) << text;
}

// The password of a converted fill becomes a secret; that of a step left as
// a TODO line is redacted there: both count, neither reaches file or screen.
TEST_F(ImportChrome, DroppedPasswordsAreCountedAndNeverWritten) {
  // The first password fill is converted, so its value becomes a secret. The second runs in a
  // frame and is left unconverted. Both count toward the total of 2.
  files.add_file("/w/rec.json", R"({"steps": [
    {"type": "navigate", "url": "https://shop.example/login"},
    {"type": "change", "value": "hunter2", "selectors": [["aria/Kennwort"]]},
    {"type": "change", "value": "s3cret", "selectors": [["#PASSWD"]], "frame": [1]}
  ]})");
  EXPECT_EQ(run_import_chrome(import_args(), t.ctx), 0);
  const std::string out = t.out->text;
  EXPECT_TRUE(
      out.starts_with("wrote /w/journeys/login.toml\n"
                      "dropped 2 password value(s): use secret references\n"
                      "warning: " +
                      kOwnerWarning +
                      "\n"
                      "warning: step 2: password value dropped; the script fills app.secret(\"password\")\n"
                      "warning: step 3: runs in another frame or target\n"))
      << out;
  const std::string text = written("/w/journeys/login.toml");
  for (const char* secret : {"hunter2", "s3cret"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_EQ(out.find(secret), std::string::npos) << secret;
  }
}

// Each case gets a fresh file system, so one case's written file cannot satisfy the next. The
// recording sits at /rec.json, outside every tested directory.
TEST_F(ImportChrome, TheFileGoesBelowTheWorkingCopyRoot) {
  struct Case {
    const char* name;
    std::string working_copy;  // "" for none
    std::string current;
    std::string target;
  };
  const Case cases[] = {
      {"at the root", "/w", "/w", "/w/journeys/login.toml"},
      {"from a subdirectory", "/w", "/w/layers/web", "/w/journeys/login.toml"},
      {"outside a working copy", "", "/x/drafts", "/x/drafts/journeys/login.toml"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fresh;
    t.ctx.system.files = &fresh;
    // A base.json under .quillmesh marks the root of a working copy. An empty working_copy string
    // leaves the directory without one.
    if (!c.working_copy.empty()) fresh.add_file(c.working_copy + "/.quillmesh/base.json", R"({"revision": 4})");
    fresh.add_directory(c.current);
    fresh.add_file("/rec.json", kRecording);
    t.ctx.working_dir = c.current;
    // The output is cleared so that starts_with checks only this case's "wrote" line.
    t.out->text.clear();
    EXPECT_EQ(run_import_chrome(import_args("/rec.json"), t.ctx), 0) << c.name;
    EXPECT_TRUE(t.out->text.starts_with("wrote " + c.target + "\n")) << c.name << ": " << t.out->text;
    EXPECT_TRUE(fresh.contents(c.target).has_value()) << c.name;
  }
}

// The old content is replaced, not appended to. The generated text starts with its apiVersion
// line.
TEST_F(ImportChrome, AnExistingFileIsReplaced) {
  files.add_file("/w/journeys/login.toml", "old");
  EXPECT_EQ(run_import_chrome(import_args(), t.ctx), 0);
  EXPECT_TRUE(written("/w/journeys/login.toml").starts_with("apiVersion = \"v1alpha1\"\n"));
}

// Messages are matched by prefix because the selector and interval messages continue with the
// parser's own text. The usage flag separates the selector failure (exit status 2) from the rest.
TEST_F(ImportChrome, FailuresWriteNothing) {
  files.add_file("/w/text.json", "steps: none");
  files.add_file("/w/steps.json", R"({"title": "x"})");
  struct Case {
    const char* name;
    journey::ImportChrome args;
    std::string message;
    bool usage;
  };
  // This copies the default arguments and changes one field, so each case differs from a good run
  // in one way only.
  auto with = [](std::function<void(journey::ImportChrome&)> change) {
    journey::ImportChrome args = import_args();
    change(args);
    return args;
  };
  const Case cases[] = {
      {"missing file", import_args("nope/rec.json"), "/w/nope/rec.json: No such file or directory (os error 2)", false},
      {"not JSON, named as typed", import_args("./text.json"), "./text.json: expected value at line 1 column 1", false},
      {"an unbalanced selector", with([](auto& a) { a.selector = "zone in (eu"; }), "invalid selector: ", true},
      {"no steps", import_args("steps.json"), "invalid recording: no steps", false},
      {"a name that names no Journey", with([](auto& a) { a.name = "../x"; }),
       "invalid journey: invalid journey name \"../x\"", false},
      {"an interval that is no duration", with([](auto& a) { a.interval = "soon"; }), "invalid journey: ", false},
  };
  for (const Case& c : cases) {
    testing::Outcome outcome = testing::outcome_of(t, [&] { return run_import_chrome(c.args, t.ctx); });
    EXPECT_TRUE(outcome.error.starts_with(c.message)) << c.name << ": " << outcome.error;
    EXPECT_EQ(outcome.usage, c.usage) << c.name;
  }
  // After every failure, no journey file exists and nothing was printed.
  EXPECT_FALSE(files.contents("/w/journeys/login.toml").has_value());
  EXPECT_EQ(t.out->text, "");
}

// Inside a working copy, the link /w/journeys is refused before any write, so nothing is created
// in the linked directory.
TEST_F(ImportChrome, ALinkedJourneysDirectoryIsNotFollowed) {
  files.add_file("/w/.quillmesh/base.json", R"({"revision": 4})");
  files.add_directory("/elsewhere");
  files.add_symlink("/w/journeys", "/elsewhere");
  EXPECT_EQ(error_of([&] { run_import_chrome(import_args(), t.ctx); }), "/w/journeys is a symbolic link");
  EXPECT_FALSE(files.contents("/elsewhere/login.toml").has_value());
}

// A step type carrying escape sequences reaches the warning escaped, as \x1b and \x07, and is not
// sent raw to the terminal.
TEST_F(ImportChrome, ControlCharactersFromTheRecordingAreShownEscaped) {
  files.add_file("/w/rec.json", R"({"steps": [
    {"type": "navigate", "url": "https://shop.example/"},
    {"type": "\u001b]0;owned\u0007"}
  ]})");
  EXPECT_EQ(run_import_chrome(import_args(), t.ctx), 0);
  EXPECT_NE(t.out->text.find("warning: step 2: \\x1b]0;owned\\x07 is not converted\n"), std::string::npos)
      << t.out->text;
}

}  // namespace
}  // namespace qm::commands
