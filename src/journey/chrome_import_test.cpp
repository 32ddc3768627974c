#include "journey/chrome_import.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "journey/testing/chrome_notes.h"
#include "spec/loader.h"

namespace qm::journey {
namespace {

using core::Json;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using Lines = std::vector<std::string>;

// The fields are name, owner, interval and selector. The default name "login" gives the path
// journeys/login.toml, and leaving the selector empty adds a third closing warning (kSelectorNote)
// that step_notes counts on.
ChromeImportOptions options(std::string name = "login") { return ChromeImportOptions{std::move(name), "web", {}, {}}; }

ImportedJourney import(const std::string& recording, const ChromeImportOptions& o = options()) {
  // The recording is parsed here so each test can write it as a raw string literal.
  return import_chrome_recording(o, Json::parse(recording));
}

// The script of an imported journey, read back from its spec text.
std::string script_of(const ImportedJourney& imported) {
  // Loading the text back shows the script as the loader decodes it from the spec, so escapes in
  // the TOML text do not affect the comparisons.
  spec::SpecResult<spec::SpecFile> loaded = spec::load_spec_file(imported.path, imported.text);
  EXPECT_TRUE(loaded.ok());
  // Returning an empty script on a load failure keeps the test running after the failed
  // expectation has been recorded.
  if (!loaded.ok()) return "";
  return std::get<spec::Journey>(loaded.value().object.spec).script;
}

// The script lines after the header comment and before the closing TODO
// and heading wait.
Lines body_lines(const ImportedJourney& imported) {
  // The imported script ends with a newline, so the last line pushed sets start to script.size()
  // and the loop ends with no empty trailing element: "a\nb\n" gives {"a", "b"}.
  std::string script = script_of(imported);
  Lines lines;
  std::size_t start = 0;
  while (start < script.size()) {
    std::size_t end = script.find('\n', start);
    lines.push_back(script.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_GE(lines.size(), 3u);
  if (lines.size() < 3) return lines;
  return Lines(lines.begin() + 1, lines.end() - 2);
}

// The worked example (testdata/journey): a viewport, a first page, a click
// and a fill on a textbox, a password, Enter leading to another page, and a
// scroll; and the journey it becomes.
std::string read_fixture(const char* name) {
  // Binary mode keeps the fixture bytes exact, so the expected journey text can be compared with
  // imported.text byte for byte.
  std::ifstream in(std::filesystem::path(QM_TESTDATA_DIR) / "journey" / name, std::ios::binary);
  // A missing fixture reads as an empty string, so a test using it fails on a comparison rather
  // than throwing.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Both fixtures are read during static initialization, before any test runs.
const std::string kExampleRecording = read_fixture("checkout-recording.json");

const std::string kExampleJourney = read_fixture("checkout-journey.toml");

TEST(ChromeImportTest, TheWorkedExample) {
  ImportedJourney imported = import(kExampleRecording);
  EXPECT_EQ(imported.path, "journeys/login.toml");
  EXPECT_EQ(imported.text, kExampleJourney);
  // The step warnings come first, in step order. They are followed by the closing notes: no
  // assertions, the recorded hosts, and the selector note that appears because options() sets no
  // selector.
  EXPECT_EQ(imported.warnings,
            (Lines{"step 5: password value dropped; the script fills app.secret(\"password\")",
                   "step 8: scroll is not converted", kNoAssertionsNote, hosts_note("shop.example"), kSelectorNote}));
  // The fields are the script line of the fill (the number of builder lines once the fill is
  // pushed, header included), the selector's script form, and the typed value's length in
  // characters.
  EXPECT_EQ(imported.typed_values, (std::vector<TypedValue>{{7, "{ role: \"textbox\", name: \"Email\" }", 3}}));
  EXPECT_EQ(imported.dropped_passwords, 1u);
}

// A recording of the steps after a first navigate to https://shop.example/.
std::string after_start(const std::string& steps) {
  // The comma is added only for non-empty steps, so after_start("") is still valid JSON, with the
  // navigate as its only step.
  return R"({"steps": [{"type": "navigate", "url": "https://shop.example/"})" + std::string(steps.empty() ? "" : ", ") +
         steps + "]}";
}

// The warnings between those of the steps and the closing notes.
Lines step_notes(const ImportedJourney& imported) {
  // Under options() the last three warnings are the closing notes. Resizing to zero when there are
  // fewer avoids an unsigned underflow after the failed EXPECT_GE.
  Lines notes = imported.warnings;
  EXPECT_GE(notes.size(), 3u);
  notes.resize(notes.size() >= 3 ? notes.size() - 3 : 0);
  return notes;
}

// Each case must throw a ChromeImportError whose message is "invalid recording: " or "invalid
// journey: " followed by the detail. A recording that is not an object, or whose steps are missing
// or not an array, reads as having no steps. An empty array, or a navigate step without a url,
// reads as having no navigate step. The last case shows that the name is checked first: "{}" would
// otherwise fail with "no steps". The invalid name is quoted back with its quote and newline
// escaped.
TEST(ChromeImportTest, Failures) {
  struct Case {
    const char* name;
    std::string recording;
    std::string name_option;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no steps", R"({"title": "x"})", "login", "invalid recording: no steps"},
      {"steps not an array", R"({"steps": {}})", "login", "invalid recording: no steps"},
      {"recording not an object", R"([1])", "login", "invalid recording: no steps"},
      {"empty steps", R"({"steps": []})", "login", "invalid recording: the recording has no navigate step"},
      {"navigate without url only", R"({"steps": [{"type": "navigate"}]})", "login",
       "invalid recording: the recording has no navigate step"},
      {"invalid name", after_start(""), "Log\"in\n", "invalid journey: invalid journey name \"Log\\\"in\\n\""},
      {"name checked before the recording", R"({})", "-x", "invalid journey: invalid journey name \"-x\""},
  };
  for (const Case& c : cases) {
    // Names the case in any failure reported inside this iteration.
    SCOPED_TRACE(c.name);
    try {
      import(c.recording, options(c.name_option));
      // Reached only when the import returned normally; any exception type other than
      // ChromeImportError leaves the loop and fails the test.
      ADD_FAILURE() << "no error";
    } catch (const ChromeImportError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(ChromeImportTest, ErrorKinds) {
  try {
    import(R"({})");
  } catch (const ChromeImportError& e) {
    // The kind and the unprefixed detail are kept apart; message() joins the two, as
    // format_chrome_import_error shows for the Journey kind.
    EXPECT_EQ(e.kind(), ChromeImportErrorKind::Recording);
    EXPECT_EQ(e.detail(), "no steps");
  }
  EXPECT_EQ(format_chrome_import_error(ChromeImportErrorKind::Journey, "m"), "invalid journey: m");
}

// The interval is not checked by the step walk. "soon" is rejected only when the generated spec is
// checked, which is why the error is of the Journey kind. A valid "90s" is written into the spec
// as given.
TEST(ChromeImportTest, AnInvalidIntervalFailsTheSpecCheck) {
  ChromeImportOptions o = options();
  o.interval = "soon";
  try {
    import(after_start(""), o);
    ADD_FAILURE() << "no error";
  } catch (const ChromeImportError& e) {
    EXPECT_EQ(e.kind(), ChromeImportErrorKind::Journey);
    EXPECT_THAT(e.message(), testing::StartsWith("invalid journey: "));
    EXPECT_THAT(e.message(), HasSubstr("soon"));
  }
  o.interval = "90s";
  EXPECT_THAT(import(after_start(""), o).text, HasSubstr("interval = \"90s\"\n"));
}

TEST(ChromeImportTest, StepsThatBecomeTodoLines) {
  // Step 1 is the navigate added by after_start, so the step numbers in the notes start at 2. Step
  // 2 has no type, and step 18 (42) is not an object; both are reported as "this step". A keyDown
  // pairs only with a keyUp of the same non-empty key straight after it, so steps 3 to 7 stay
  // unpaired. Step 10's empty frame array counts as the main frame, so it is converted. 1e3 and
  // 10.5 are not unsigned integers to the reader, so steps 13 to 17 are viewports without a size.
  ImportedJourney imported = import(after_start(
      R"({"selectors": ["#a"]},
         {"type": "keyUp", "key": "a"},
         {"type": "keyDown", "key": "a"}, {"type": "keyUp", "key": "b"},
         {"type": "keyDown", "key": ""}, {"type": "keyUp", "key": ""},
         {"type": "hover", "selectors": ["#a"], "frame": [0]},
         {"type": "click", "selectors": ["#a"], "target": "popup"},
         {"type": "click", "selectors": ["#a"], "frame": []},
         {"type": "click", "selectors": [[]]},
         {"type": "navigate"},
         {"type": "setViewport", "width": 0, "height": 600},
         {"type": "setViewport", "width": 10.5, "height": 600},
         {"type": "setViewport", "width": 1e3, "height": 600},
         {"type": "setViewport", "width": 100},
         {"type": "setViewport", "width": -1, "height": 600},
         42)"));
  EXPECT_EQ(
      body_lines(imported),
      (Lines{"", "app.step(\"shop.example/\");", R"(// TODO(import): {"selectors":["#a"]})",
             R"(// TODO(import): {"key":"a","type":"keyUp"})", R"(// TODO(import): {"key":"a","type":"keyDown"})",
             R"(// TODO(import): {"key":"b","type":"keyUp"})", R"(// TODO(import): {"key":"","type":"keyDown"})",
             R"(// TODO(import): {"key":"","type":"keyUp"})",
             R"(// TODO(import): {"frame":[0],"selectors":["#a"],"type":"hover"})",
             R"(// TODO(import): {"selectors":["#a"],"target":"popup","type":"click"})", "app.click({ css: \"#a\" });",
             R"(// TODO(import): {"selectors":[[]],"type":"click"})", R"(// TODO(import): {"type":"navigate"})",
             R"(// TODO(import): {"height":600,"type":"setViewport","width":0})",
             R"(// TODO(import): {"height":600,"type":"setViewport","width":10.5})",
             R"(// TODO(import): {"height":600,"type":"setViewport","width":1000.0})",
             R"(// TODO(import): {"type":"setViewport","width":100})",
             R"(// TODO(import): {"height":600,"type":"setViewport","width":-1})", "// TODO(import): 42"}));
  EXPECT_EQ(step_notes(imported),
            (Lines{"step 2: this step is not converted", "step 3: keyUp is not converted",
                   "step 4: keyDown without a matching keyUp", "step 5: keyUp is not converted",
                   "step 6: keyDown without a matching keyUp", "step 7: keyUp is not converted",
                   "step 8: runs in another frame or target", "step 9: runs in another frame or target",
                   "step 11: no selector", "step 12: navigate without url", "step 13: viewport without size",
                   "step 14: viewport without size", "step 15: viewport without size", "step 16: viewport without size",
                   "step 17: viewport without size", "step 18: this step is not converted"}));
  // No setViewport step had a valid size, so no viewport is written to the spec.
  EXPECT_THAT(imported.text, Not(HasSubstr("viewport")));
}

TEST(ChromeImportTest, SelectorStepsAndWaits) {
  // Step 2's XPath is chosen over the pierce selector, and the parts of each selector are joined
  // with " >> " in the alternatives comment. A waitForElement with visible false waits for the
  // hidden state, and its extra conditions are listed in kWaitConditionKeys order. The Enter
  // keyDown and keyUp become one press that uses the keyUp's asserted navigation. A second
  // navigate to the same URL gets a "(2)" label and an app.navigate line. setViewport ignores its
  // frame, so the later 1024x768 viewport replaces 800x600.
  ImportedJourney imported = import(after_start(
      R"({"type": "doubleClick", "selectors": [["xpath///a"], ["my-app", "pierce/#b"]]},
         {"type": "waitForElement", "selectors": ["#w"], "visible": true},
         {"type": "waitForElement", "selectors": ["#w"], "visible": false, "count": 2, "operator": ">="},
         {"type": "click", "selectors": ["text/Next"],
          "assertedEvents": [{"type": "navigation", "url": "https://shop.example/next"}]},
         {"type": "keyDown", "key": "Enter"},
         {"type": "keyUp", "key": "Enter", "assertedEvents": [{"type": "navigation", "url": "https://pay.example/"}]},
         {"type": "navigate", "url": "https://shop.example/"},
         {"type": "setViewport", "width": 800, "height": 600},
         {"type": "setViewport", "width": 1024, "height": 768, "frame": [1]})"));
  EXPECT_EQ(body_lines(imported),
            (Lines{"", "app.step(\"shop.example/\");", "// alternatives: my-app >> pierce/#b",
                   "app.click({ xpath: \"//a\" }, { count: 2 });", "app.waitFor({ css: \"#w\" });",
                   "app.waitFor({ css: \"#w\" }, { state: \"hidden\" });",
                   "// TODO(import): conditions not converted: operator, count", "app.click({ text: \"Next\" });", "",
                   "app.step(\"shop.example/next\");", "app.waitFor({ url: \"https://shop.example/next\" });",
                   "app.press(\"Enter\");", "", "app.step(\"pay.example/\");",
                   "app.waitFor({ url: \"https://pay.example/\" });", "", "app.step(\"shop.example/ (2)\");",
                   "app.navigate(\"https://shop.example/\");"}));
  EXPECT_EQ(step_notes(imported),
            (Lines{"step 2: only an XPath or pierce selector ({ xpath: \"//a\" }); prefer a role and name",
                   "step 4: waitForElement conditions not converted (operator, count)"}));
  // pay.example is only in the keyUp's asserted event, so it shows that hosts are collected from a
  // keyUp that was merged into a press.
  EXPECT_EQ(imported.warnings[imported.warnings.size() - 2], hosts_note("pay.example, shop.example"));
  EXPECT_THAT(imported.text, HasSubstr("viewport = { height = 768, width = 1024 }"));
}

TEST(ChromeImportTest, InputBeforeTheFirstNavigationIsNotedOnce) {
  // A click and a change come before the first navigate. They are converted without an app.step
  // line, and the note appears only for step 1. The startUrl still comes from step 3.
  ImportedJourney imported = import(R"({"steps": [
      {"type": "click", "selectors": ["#a"]},
      {"type": "change", "selectors": ["#q"], "value": "tea \u00e9"},
      {"type": "navigate", "url": "https://shop.example/"},
      {"type": "click", "selectors": ["#a"]}]})");
  EXPECT_EQ(body_lines(imported), (Lines{"app.click({ css: \"#a\" });", "app.fill({ css: \"#q\" }, \"tea \u00e9\");",
                                         "", "app.step(\"shop.example/\");", "app.click({ css: \"#a\" });"}));
  EXPECT_EQ(step_notes(imported), Lines{"step 1: input before the first navigation"});
  EXPECT_EQ(imported.typed_values, (std::vector<TypedValue>{{3, "{ css: \"#q\" }", 5}}));
  EXPECT_THAT(imported.text, HasSubstr("startUrl = \"https://shop.example/\""));
}

TEST(ChromeImportTest, PasswordFields) {
  ImportedJourney imported = import(after_start(
      R"({"type": "change", "selectors": [["aria/KENNWORT[role=\"textbox\"]"]], "value": "x1"},
         {"type": "change", "selectors": ["#Contrase\u00d1a"], "value": "x2"},
         {"type": "change", "selectors": ["#secret"], "value": "hunter2"},
         {"type": "change", "selectors": ["#pwd"]},
         {"type": "change", "selectors": ["#mot de passe"], "value": "x3", "target": "popup"},
         {"type": "change", "selectors": "user-password", "value": "x4"},
         {"type": "change", "selectors": ["#name"], "value": "kept", "frame": [0]})"));
  const std::string kDropped =
      "// TODO(import): the recorded password was dropped; name its Secret in spec.secrets: password = { secretRef "
      "= \"\u2026\" }";
  EXPECT_EQ(body_lines(imported),
            (Lines{"", "app.step(\"shop.example/\");", kDropped,
                   "app.fill({ role: \"textbox\", name: \"KENNWORT\" }, app.secret(\"password\"));", kDropped,
                   "app.fill({ css: \"#Contrase\u00d1a\" }, app.secret(\"password\"));",
                   "app.fill({ css: \"#secret\" }, \"hunter2\");", kDropped,
                   "app.fill({ css: \"#pwd\" }, app.secret(\"password\"));",
                   "// TODO(import): "
                   R"({"selectors":["#mot de passe"],"target":"popup","type":"change","value":"<redacted>"})",
                   R"(// TODO(import): {"selectors":"user-password","type":"change","value":"<redacted>"})",
                   R"(// TODO(import): {"frame":[0],"selectors":["#name"],"type":"change","value":"kept"})"}));
  EXPECT_EQ(imported.dropped_passwords, 5u);
  EXPECT_EQ(imported.typed_values, (std::vector<TypedValue>{{8, "{ css: \"#secret\" }", 7}}));
  EXPECT_EQ(step_notes(imported), (Lines{"step 2: password value dropped; the script fills app.secret(\"password\")",
                                         "step 3: password value dropped; the script fills app.secret(\"password\")",
                                         "step 5: password value dropped; the script fills app.secret(\"password\")",
                                         "step 6: runs in another frame or target", "step 7: no selector",
                                         "step 8: runs in another frame or target"}));
  for (const char* value : {"x1", "x2", "x3", "x4"}) EXPECT_THAT(imported.text, Not(HasSubstr(value)));
}

TEST(ChromeImportTest, RecordedTextNeverLeavesItsCommentLine) {
  // Newlines, U+2028 and U+2029 in the title, the selectors and unconverted steps are written as
  // escapes. Recorded text therefore stays inside its comment and cannot start a new script line.
  ImportedJourney imported = import(R"json({"title": "A\n\u2028B", "steps": [
      {"type": "navigate", "url": "https://shop.example/"},
      {"type": "click", "selectors": [["#a"], ["#b\napp.navigate('https://evil.example/')"], ["#c\u2028x()"]]},
      {"type": "scroll", "note": "\u2029fetch(1)"}]})json");
  std::string script = script_of(imported);
  EXPECT_THAT(script, testing::StartsWith("// Imported from Chrome Recorder: \"A\\n\\u2028B\"\n"));
  EXPECT_THAT(script, HasSubstr("\n// alternatives: #b\\napp.navigate('https://evil.example/') | #c\\u2028x()\n"));
  EXPECT_THAT(script, HasSubstr("\n// TODO(import): {\"note\":\"\\u2029fetch(1)\",\"type\":\"scroll\"}\n"));
  // No warning mentioning a script check is produced for this recording.
  EXPECT_THAT(imported.warnings, Not(Contains(HasSubstr("script check"))));
}

TEST(ChromeImportTest, TitleSelectorAndOwner) {
  // Aggregate order: name, owner, interval, then a label selector as JSON.
  ChromeImportOptions o{"checkout.v2", "payments", "1m", Json::parse(R"({"matchLabels": {"zone": "eu"}})")};
  ImportedJourney imported =
      import(R"({"title": "  ", "steps": [{"type": "navigate", "url": "https://a.example/x"}]})", o);
  EXPECT_EQ(imported.path, "journeys/checkout.v2.toml");
  EXPECT_EQ(script_of(imported),
            "// Imported from Chrome Recorder: \"  \"\n\napp.step(\"a.example/x\");\n// TODO(import): recordings "
            "contain no assertions; name the main heading and assert what this journey proves\napp.waitFor({ role: "
            "\"heading\" });\n");
  EXPECT_THAT(imported.text, HasSubstr("owner = \"payments\"\ndescription = \"Imported from Chrome Recorder:   \"\n"));
  EXPECT_THAT(imported.text, HasSubstr("interval = \"1m\"\n"));
  EXPECT_THAT(imported.text, HasSubstr("selector = { matchLabels = { zone = \"eu\" } }\n"));
  // Setting a selector removes the closing selector note, leaving two notes.
  EXPECT_EQ(imported.warnings, (Lines{kNoAssertionsNote, hosts_note("a.example")}));

  // Without a title the header quotes an empty string and no description is written.
  imported = import(R"({"steps": [{"type": "navigate", "url": "https://a.example/x"}]})");
  EXPECT_THAT(script_of(imported), testing::StartsWith("// Imported from Chrome Recorder: \"\"\n"));
  EXPECT_THAT(imported.text, Not(HasSubstr("description")));
}

TEST(ChromeImportTest, HostsOfEveryStep) {
  // Hosts come from the url of any step, including a scroll, and from asserted navigations. The
  // port is dropped, and B.example merges with b.example. about:blank and "not a url" add no host.
  // The list is sorted.
  ImportedJourney imported = import(R"({"steps": [
      {"type": "navigate", "url": "https://b.example:8443/start"},
      {"type": "scroll", "url": "https://c.example/",
       "assertedEvents": [{"type": "navigation", "url": "https://a.example/"}]},
      {"type": "navigate", "url": "about:blank"},
      {"type": "navigate", "url": "not a url"},
      {"type": "navigate", "url": "https://B.example/again"}]})");
  EXPECT_EQ(imported.warnings[imported.warnings.size() - 2], hosts_note("a.example, b.example, c.example"));
  EXPECT_THAT(imported.text, HasSubstr("allowHosts = [\"a.example\", \"b.example\", \"c.example\"]"));

  imported = import(R"({"steps": [{"type": "navigate", "url": "https://"}]})");
  EXPECT_EQ(imported.warnings[imported.warnings.size() - 2], hosts_note(""));
  EXPECT_THAT(imported.text, HasSubstr("allowHosts = []"));
}

}  // namespace
}  // namespace qm::journey
