// Every Chrome Recorder export of the shared corpus (real recordings that
// nobody here wrote) through the import: each gives its spec text, with the
// warnings it deserves, or the one failure it deserves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "journey/chrome_import.h"
#include "journey/testing/chrome_notes.h"
#include "spec/loader.h"

namespace qm::journey {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const fs::path kCorpus = fs::path(QM_SHARED_DIR) / "corpora" / "chrome-recorder";

// The three notes that close each successful import, in the order import_chrome_recording pushes
// them when no selector is given: the no-assertions note, the hosts note, the selector note.
Lines closing_notes(const std::string& host) { return {kNoAssertionsNote, hosts_note(host), kSelectorNote}; }

// Per-step warnings are pushed during conversion, so they come before the closing notes.
Lines with_closing(Lines notes, const std::string& host) {
  for (std::string& note : closing_notes(host)) notes.push_back(std::move(note));
  return notes;
}

// One recording's outcome: an import error message, or the warnings and typed-value count of a
// successful import.
struct Expected {
  const char* file;
  std::string error;  // empty when the import succeeds
  Lines warnings;
  std::size_t typed_values = 0;
};

// Binary mode hands the bytes to Json::parse unchanged.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ChromeCorpusTest, EveryRecordingImports) {
  // Keyed by each file's path relative to kCorpus, with forward slashes.
  const std::vector<Expected> expected = {
      {"catchpoint-webpagetest-recorder-to-script/sample-recordings/WebPageTest Config.json", "",
       closing_notes("www.webpagetest.org"), 2},
      {"catchpoint-webpagetest-recorder-to-script/sample-recordings/simple-recording-new-format.json", "",
       closing_notes("timkadlec.com"), 0},
      {"catchpoint-webpagetest-recorder-to-script/sample-recordings/simple-recording.json", "",
       closing_notes("timkadlec.com"), 0},
      {"jecfish-coffee-cart/public/coffee-checkout-user-flow.json", "", closing_notes("coffee-cart.netlify.app"), 3},
      {"puppeteer-replay/examples/replay-from-file-using-puppeteer/recording.json", "", closing_notes("wikipedia.org"),
       0},
      {"puppeteer-replay/test/resources/folder-test/replay-fail.json", "", closing_notes("www.wikipedia.org"), 0},
      {"puppeteer-replay/test/resources/folder-test/replay.json", "", closing_notes("www.wikipedia.org"), 0},
      {"puppeteer-replay/test/resources/replay-fail.json", "", closing_notes("www.wikipedia.org"), 0},
      {"puppeteer-replay/test/resources/replay.json", "", closing_notes("www.wikipedia.org"), 0},
      {"push-based-user-flow/packages/cli/test-data/pupeteer-replay.json",
       "invalid recording: the recording has no navigate step",
       {},
       0},
      {"push-based-user-flow/packages/cli/test-data/userflow-replay.json",
       "invalid recording: the recording has no navigate step",
       {},
       0},
      {"push-based-user-flow/packages/user-flow-replay-example/recordings/order-coffee-1.replay.json", "",
       closing_notes("coffee-cart.netlify.app"), 2},
      {"push-based-user-flow/packages/user-flow-replay-example/recordings/order-coffee-2.replay.json", "",
       with_closing({"step 2: startTimespan is not converted", "step 4: endTimespan is not converted",
                     "step 5: snapshot is not converted", "step 6: startTimespan is not converted",
                     "step 11: endTimespan is not converted", "step 12: snapshot is not converted",
                     "step 13: startTimespan is not converted", "step 15: endTimespan is not converted",
                     "step 16: snapshot is not converted"},
                    "coffee-cart.netlify.app"),
       2},
  };

  // Walks the corpus only to count its JSON files. Only the count is compared with the table, so a
  // recording added or removed without its expectation fails here.
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kCorpus)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") {
      found.push_back(entry.path().lexically_relative(kCorpus).generic_string());
    }
  }
  // ASSERT stops the test here, before any expectation is checked against a corpus that no longer
  // matches.
  ASSERT_EQ(found.size(), expected.size()) << "the corpus changed: every recording needs its expectation here";

  for (const Expected& e : expected) {
    // Names the file in every failure reported inside this loop.
    SCOPED_TRACE(e.file);
    const core::Json recording = core::Json::parse(read(kCorpus / e.file));
    // Neither interval nor selector is given, so each successful import ends with the default
    // selector note that closing_notes expects.
    ChromeImportOptions options{"corpus", "web", std::nullopt, std::nullopt};
    // A success also checks that no error was expected; a ChromeImportError is checked by its full
    // message. Any other exception fails the test through gtest.
    try {
      ImportedJourney imported = import_chrome_recording(options, recording);
      EXPECT_EQ(e.error, "");
      EXPECT_EQ(imported.warnings, e.warnings);
      EXPECT_EQ(imported.typed_values.size(), e.typed_values);
      EXPECT_EQ(imported.dropped_passwords, 0u);
      // The canonical text must load again as a spec file at its own path.
      EXPECT_TRUE(spec::load_spec_file(imported.path, imported.text).ok());
    } catch (const ChromeImportError& error) {
      EXPECT_EQ(error.message(), e.error);
    }
  }
}

}  // namespace
}  // namespace qm::journey
