/*
 * Checks the texts of journey_run.h against exact strings: the exit status, the whole run view and
 * the bare one, the escaping of server text, the `journey try` reply and the evidence file names.
 * The table tests stream each case's name into the failure message, so a failing row names itself.
 */
#include "commands/journey/journey_run.h"

#include <gtest/gtest.h>

#include "core/json.h"

namespace qm::commands {
namespace {

using core::Json;

// Only the exact string "passed" gives 0; "Passed", a boolean, a missing member and an array
// holding "passed" all give 3.
TEST(RunResultExitCode, OnlyTheTextPassedPasses) {
  struct Case {
    const char* name;
    Json reply;
    int status;
  };
  const Case cases[] = {
      {"passed", Json{{"result", "passed"}}, 0},
      {"failed", Json{{"result", "failed"}}, 3},
      {"upper case", Json{{"result", "Passed"}}, 3},
      {"not a string", Json{{"result", true}}, 3},
      {"missing", Json::object(), 3},
      {"no object", Json::array({"passed"}), 3},
  };
  for (const Case& c : cases) EXPECT_EQ(run_result_exit_code(c.reply), c.status) << c.name;
}

TEST(RenderJourneyRun, AWholeRunWithStepsAndEvidence) {
  // Step 2 has "outcome" instead of "result" and still shows as failed. Step 3 has no name, so its
  // name is empty, and its "error" wins over its "message". The empty step 4 shows only "-".
  Json run = {{"id", "r-7"},
              {"journey", "login"},
              {"runner", "web-1"},
              {"result", "failed"},
              {"message", "timeout"},
              {"revision", 12},
              {"started_at", "2024-05-01T10:00:00.123456Z"},
              {"duration_ms", 1200},
              {"steps",
               {{{"result", "passed"}, {"name", "open"}, {"duration_ms", 300}},
                {{"outcome", "failed"}, {"name", "sign in"}, {"duration_ms", 900}, {"message", "no button"}},
                {{"result", "skipped"}, {"error", "e"}, {"message", "m"}},
                Json::object()}},
              {"evidence",
               {{{"idx", 0}, {"step", 2}, {"kind", "screenshot"}, {"media_type", "image/png"}, {"size", 5120}},
                {{"idx", 1}, {"kind", "snapshot"}}}}};
  // The start time loses its fractional seconds. The evidence columns are padded to their widest
  // cell, with "-" for the second entry's missing step, type and size.
  EXPECT_EQ(render_journey_run(run),
            "run:      r-7\n"
            "journey:  login\n"
            "runner:   web-1\n"
            "result:   failed: timeout\n"
            "revision: 12\n"
            "started:  2024-05-01T10:00:00Z\n"
            "duration: 1200 ms\n"
            "\n"
            "steps:\n"
            "  passed open (300 ms)\n"
            "  failed sign in (900 ms): no button\n"
            "  skipped : e\n"
            "  - \n"
            "\n"
            "evidence:\n"
            "  IDX  STEP  KIND        TYPE       SIZE\n"
            "  0    2     screenshot  image/png  5120\n"
            "  1    -     snapshot    -          -\n");
}

TEST(RenderJourneyRun, ARunWithoutStepsOrEvidenceIsItsSevenFields) {
  // A duration of 1.5 is not an integer and shows "-". The empty steps array leaves out the steps
  // block, so only the seven field lines remain.
  EXPECT_EQ(
      render_journey_run(Json{{"id", "r-1"}, {"result", "passed"}, {"duration_ms", 1.5}, {"steps", Json::array()}}),
      "run:      r-1\n"
      "journey:  -\n"
      "runner:   -\n"
      "result:   passed\n"
      "revision: -\n"
      "started:  -\n"
      "duration: -\n");
}

TEST(RenderJourneyRun, ServerTextCannotDriveTheTerminal) {
  // The id carries an ESC ... BEL title sequence and the step name a newline. Both come out as \x
  // escapes, so the name cannot start a forged line.
  Json run = {{"id", "r\x1b]0;x\x07"}, {"steps", {{{"result", "failed"}, {"name", "a\nforged line"}}}}};
  std::string text = render_journey_run(run);
  EXPECT_NE(text.find("run:      r\\x1b]0;x\\x07\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  failed a\\x0aforged line\n"), std::string::npos) << text;
}

TEST(RenderTryReply, HeaderStepsMessageAndOutput) {
  // The runner is an object whose "name" is shown, and the empty message still adds an empty line.
  // Step 4, with a numeric name and a fractional line, shows only "-".
  Json reply = {{"journey", "login"},
                {"result", "failed"},
                {"duration_ms", 1532},
                {"runner", {{"name", "lab-1"}}},
                {"steps",
                 {{{"result", "passed"}, {"name", "open"}, {"line", 3}},
                  {{"result", "failed"}, {"name", "sign in"}, {"line", 7}, {"error", "no button named \"Sign in\""}},
                  {{"result", "passed"}, {"line", 9}},
                  {{"name", 5}, {"line", 2.5}}}},
                {"message", ""},
                {"output", "abc\n\n"}};
  EXPECT_EQ(render_try_reply(reply),
            "login: failed in 1532 ms on lab-1\n"
            "  01 passed open (line 3)\n"
            "  02 failed sign in (line 7): no button named \"Sign in\"\n"
            "  03 passed  (line 9)\n"
            "  04 - \n"
            "\n"
            "--- output\n"
            "abc\n");
}

TEST(RenderTryReply, MissingMembersAndTheStepNumbersPastNine) {
  Json steps = Json::array();
  for (int i = 0; i < 10; ++i) steps.push_back(Json{{"result", "passed"}});
  // Step numbers are padded to two digits, and the empty output drops the output block. A duration
  // given as the text "12" counts as 0 ms.
  EXPECT_EQ(render_try_reply(Json{{"steps", steps}, {"output", ""}, {"duration_ms", "12"}}),
            "-: - in 0 ms on -\n"
            "  01 passed \n  02 passed \n  03 passed \n  04 passed \n  05 passed \n"
            "  06 passed \n  07 passed \n  08 passed \n  09 passed \n  10 passed \n");
  // Unicode white space at the end of the output goes too (U+3000, U+00A0).
  EXPECT_EQ(render_try_reply(Json{{"output", "x y\xe3\x80\x80\xc2\xa0\t"}}), "-: - in 0 ms on -\n--- output\nx y\n");
}

TEST(RunEvidenceFileName, IdxKindAndTheExtensionOfTheMediaType) {
  struct Case {
    const char* name;
    Json entry;
    std::string file;
  };
  // Media types must match exactly, so "IMAGE/PNG" gives bin. The largest unsigned 64-bit value
  // and the text "7" both give idx 0, while -4 keeps its sign.
  const Case cases[] = {
      {"screenshot", Json{{"idx", 3}, {"kind", "screenshot"}, {"media_type", "image/png"}}, "3-screenshot.png"},
      {"jpeg", Json{{"idx", 1}, {"kind", "shot"}, {"media_type", "image/jpeg"}}, "1-shot.jpg"},
      {"html", Json{{"idx", 4}, {"kind", "snapshot"}, {"media_type", "text/html"}}, "4-snapshot.html"},
      {"no kind, plain text", Json{{"idx", 2}, {"media_type", "text/plain"}}, "2-evidence.txt"},
      {"json", Json{{"idx", 5}, {"kind", "run"}, {"media_type", "application/json"}}, "5-run.json"},
      {"gif", Json{{"idx", 2}, {"kind", "x"}, {"media_type", "image/gif"}}, "2-x.bin"},
      {"media type differs in case", Json{{"idx", 2}, {"kind", "x"}, {"media_type", "IMAGE/PNG"}}, "2-x.bin"},
      {"no idx", Json{{"kind", "x"}}, "0-x.bin"},
      {"negative idx", Json{{"idx", -4}, {"kind", "x"}}, "-4-x.bin"},
      {"idx beyond 64 signed bits", Json{{"idx", 18446744073709551615u}, {"kind", "x"}}, "0-x.bin"},
      {"idx as text", Json{{"idx", "7"}, {"kind", 7}}, "0-evidence.bin"},
      {"kind with separators", Json{{"idx", 1}, {"kind", "../../etc/x\\y"}}, "1-.._.._etc_x_y.bin"},
      {"kind with NUL and controls", Json{{"idx", 1}, {"kind", std::string("a\0b\nc\x1b\x7f\xc2\x9b", 9)}},
       "1-a_b_c___.bin"},
      {"kind with other Unicode", Json{{"idx", 1}, {"kind", "caf\xc3\xa9 \xe2\x9c\x93"}},
       "1-caf\xc3\xa9 \xe2\x9c\x93.bin"},
      {"kind . and ..", Json{{"idx", 1}, {"kind", ".."}, {"media_type", "text/plain"}}, "1-...txt"},
  };
  // The NUL case needs the explicit length 9 because its literal holds a NUL. ESC, DEL and the
  // two-byte U+009B each become one "_", giving "a_b_c___". ".." passes through unchanged, because
  // the "1-" prefix already keeps it from being a path step.
  for (const Case& c : cases) EXPECT_EQ(run_evidence_file_name(c.entry), c.file) << c.name;
}

}  // namespace
}  // namespace qm::commands
