// `quillctl journey import-chrome` runs as a program on Chrome Recorder
// exports: the worked example of a checkout, and every real recording of the
// shared corpus. The command works on local files only: the test server
// configured for it sees no request.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "api/testing/program_runs.h"
#include "platform/testing/fakes.h"
#include "spec/loader.h"

namespace qm::commands {
namespace {

namespace fs = std::filesystem;
using api::testing::ProgramHome;
using api::testing::RunOptions;
using api::testing::RunResult;
using api::testing::TestServer;
using platform::testing::read_file;
using platform::testing::TempDir;

// The shared corpus of real recordings, located through the QM_SHARED_DIR path set by the build.
const fs::path kCorpus = fs::path(QM_SHARED_DIR) / "corpora" / "chrome-recorder";

// The worked example, shared with the library's tests: a viewport, a first
// page, a click and a fill on a textbox, a password, Enter leading to another
// page, and a scroll; and the journey it becomes.
const std::string kCheckoutRecording = read_file(fs::path(QM_TESTDATA_DIR) / "journey" / "checkout-recording.json");

// The exact file the checkout recording must produce. It is compared byte for byte with the
// written file.
const std::string kCheckoutJourney = read_file(fs::path(QM_TESTDATA_DIR) / "journey" / "checkout-journey.toml");

// This carries the "warning: " prefix because the corpus test compares whole output lines against
// it.
const std::string kSelectorWarning =
    "warning: selector defaults to matchLabels role=synthetic-runner: adjust it to the runners that should run this "
    "journey";

// Splits on '\n' without producing an empty last element. "a\n" gives {"a"}: the end is found at
// 1, "a" is pushed, and start becomes 2, which ends the loop. An empty line in the middle is kept:
// "a\n\nb" gives {"a", "", "b"}.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Each run goes through the program with its own home directory and a test server, so the tests
// can check that no request was sent.
class ImportChromeProgram : public ::testing::Test {
 protected:
  // Only the working directory is changed from the home's default options. The relative FILE
  // argument and the target both depend on it.
  RunResult run_in(const fs::path& working_dir, const std::vector<std::string>& args) {
    RunOptions options = home.options(server);
    options.working_dir = working_dir;
    return home.run(server, args, std::move(options)).result;
  }
  // Writes a file below the home directory.
  void write(const std::string& relative, const std::string& contents) { home.write(relative, contents); }

  ProgramHome home;
  TestServer server;
};

// The working copy root is spec, and the run starts in spec/layers. So FILE resolves below layers
// while the journey lands in spec/journeys.
TEST_F(ImportChromeProgram, TheCheckoutIntoAWorkingCopyFromASubdirectory) {
  const fs::path root = home.path() / "spec";
  write("spec/.quillmesh/base.json", R"({"revision": 7})");
  write("spec/layers/recordings/checkout.json", kCheckoutRecording);
  RunResult result =
      run_in(root / "layers", {"journey", "import-chrome", "login", "recordings/checkout.json", "--owner", "web"});
  ASSERT_EQ(result.status, 0) << result.err;
  const fs::path target = root / "journeys" / "login.toml";
  // With --owner given, no owner warning appears. The step numbers refer to the recording's steps,
  // and the line number refers to the generated spec.
  EXPECT_EQ(result.out,
            "wrote " + target.string() + "\n" +
                "dropped 1 password value(s): use secret references\n"
                "warning: step 5: password value dropped; the script fills app.secret(\"password\")\n"
                "warning: step 8: scroll is not converted\n"
                "warning: the recording has no assertions: a waitFor on the last page's main heading was added; "
                "name it and add assertions\n"
                "warning: allowHosts lists the recorded pages' hosts (shop.example): add the hosts their scripts, "
                "styles and APIs load from; a run lists the requests it blocked in its output\n" +
                kSelectorWarning + "\n" +
                "warning: line 7: typed value (3 characters) for { role: \"textbox\", name: \"Email\" } is a literal "
                "in the spec\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(target), kCheckoutJourney);
  EXPECT_TRUE(server.requests().empty());
}

// Every case runs from the home directory, outside a working copy. Usage errors (a bad selector, a
// missing FILE) exit with 2, and the rest exit with 1.
TEST_F(ImportChromeProgram, UsageAndRecordingErrorsWriteNothing) {
  write("checkout.json", kCheckoutRecording);
  write("notes.json", "not json");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"an unbalanced selector",
       {"journey", "import-chrome", "login", "checkout.json", "--selector", "role in (a"},
       2,
       "error: invalid selector: "},
      {"a recording that is no JSON", {"journey", "import-chrome", "login", "notes.json"}, 1, "error: notes.json: "},
      {"a missing recording",
       {"journey", "import-chrome", "login", "gone.json"},
       1,
       "error: " + (home.path() / "gone.json").string() + ": No such file or directory (os error 2)\n"},
      {"a name that names no Journey",
       {"journey", "import-chrome", "Log In", "checkout.json"},
       1,
       "error: invalid journey: invalid journey name \"Log In\"\n"},
      {"a missing FILE", {"journey", "import-chrome", "login"}, 2, "error: "},
  };
  for (const Case& c : cases) {
    RunResult result = run_in(home.path(), c.args);
    EXPECT_EQ(result.status, c.status) << c.name << ": " << result.err;
    EXPECT_TRUE(result.err.starts_with(c.err)) << c.name << ": " << result.err;
    // A failed run prints nothing to standard output. The check after the loop confirms that no
    // journeys directory was created.
    EXPECT_EQ(result.out, "") << c.name;
  }
  EXPECT_FALSE(fs::exists(home.path() / "journeys"));
}

// Every real recording imports into a Journey file that loads, or fails
// with the one error it deserves (two are user-flow files without a page).
TEST_F(ImportChromeProgram, EveryRecordingOfTheCorpus) {
  // The one error expected from the recordings that never open a page.
  const std::string kNoNavigate = "error: invalid recording: the recording has no navigate step\n";
  std::size_t count = 0;
  // Every regular .json file below the corpus is imported. The final count pins the corpus at 13,
  // so added or removed recordings fail the test.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kCorpus)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
    ++count;
    const std::string name = entry.path().lexically_relative(kCorpus).generic_string();
    SCOPED_TRACE(name);
    // A fresh directory per recording keeps each run outside any working copy and keeps earlier
    // outputs from being found.
    TempDir dir;
    RunResult result = run_in(dir.path(), {"journey", "import-chrome", "corpus", entry.path().string()});
    // These recordings have no navigate step. They must fail with exactly that error and create no
    // journeys directory.
    if (name.starts_with("push-based-user-flow/packages/cli/")) {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, kNoNavigate);
      EXPECT_FALSE(fs::exists(dir.path() / "journeys"));
      continue;
    }
    ASSERT_EQ(result.status, 0) << result.err;
    const fs::path target = dir.path() / "journeys" / "corpus.toml";
    const std::vector<std::string> lines = lines_of(result.out);
    // Each successful import prints at least five lines: the wrote line and then warnings only.
    // The owner placeholder always comes first, and the selector note appears somewhere.
    ASSERT_GE(lines.size(), 5u) << result.out;
    EXPECT_EQ(lines[0], "wrote " + target.string());
    EXPECT_EQ(lines[1], "warning: metadata.owner is \"unowned\": set the owning team");
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with("warning: ")) << lines[i];
    EXPECT_NE(std::find(lines.begin(), lines.end(), kSelectorWarning), lines.end());
    // The written file must load as a spec, not merely exist.
    EXPECT_TRUE(spec::load_spec_file("journeys/corpus.toml", read_file(target)).ok());
  }
  EXPECT_EQ(count, 13u);
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace qm::commands
