// `quillctl import` run as a program over real configurations of the shared
// corpus, in a working copy of its own, with no server.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "api/testing/subprocess.h"
#include "commands/testing/test_context.h"
#include "core/json.h"
#include "spec/loader.h"

namespace qm::commands {
namespace {

namespace fs = std::filesystem;
using api::testing::RunResult;
using platform::testing::read_file;
using platform::testing::TempDir;

// The corpus of real agent configurations lies below QM_SHARED_DIR, a path fixed at build time.
const fs::path kCorpora = fs::path(QM_SHARED_DIR) / "corpora";

class ImportProgram : public ::testing::Test {
 protected:
  // Marks wc as a working copy; the program is run inside it, with no server involved.
  void SetUp() override { tmp.write("wc/.quillmesh/base.json", "{\"revision\": 3}\n"); }

  RunResult run(std::vector<std::string> args) {
    api::testing::RunOptions options;
    // HOME and XDG_CONFIG_HOME point into the temporary folder, so any user configuration the
    // program looks up comes from there rather than from the machine running the tests.
    options.env = {{"HOME", tmp.path().string()}, {"XDG_CONFIG_HOME", (tmp.path() / "config").string()}};
    options.working_dir = tmp.path() / "wc";
    // A run still going after 60 seconds fails the test instead of holding the suite.
    options.deadline_seconds = 60;
    return api::testing::run_quillctl(args, options);
  }

  TempDir tmp;
};

TEST_F(ImportProgram, TelegrafDefaultConfiguration) {
  const RunResult result = run({"import", "telegraf", (kCorpora / "telegraf/influxdata-telegraf/etc").string()});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // Only the first 49 bytes are compared, since the instance count follows the corpus: 14 for
  // "telegraf.conf ", 3 for the UTF-8 arrow, 31 for the path with its spaces and 1 for "(".
  EXPECT_EQ(result.out.substr(0, 49), "telegraf.conf \u2192 layers/imported/telegraf.toml (");
  const std::string layer = read_file(tmp.path() / "wc/layers/imported/telegraf.toml");
  // The written layer must also load through the spec loader, not merely exist.
  EXPECT_TRUE(spec::load_spec_file("layers/imported/telegraf.toml", layer).ok()) << layer;
}

TEST_F(ImportProgram, FilebeatWithIncludedInputs) {
  const RunResult result =
      run({"-o", "json", "import", "filebeat", (kCorpora / "beats/rafi0101-logstash-pipelines/filebeat").string()});
  EXPECT_EQ(result.status, 0) << result.err;
  // With "-o json" before the subcommand, the output is read as one document with its path,
  // instances and files.
  const std::optional<core::Json> document = core::parse_json(result.out);
  ASSERT_TRUE(document) << result.out;
  EXPECT_EQ((*document)["path"], "layers/imported/filebeat.toml");
  EXPECT_EQ((*document)["instances"].size(), 5u);
  // Each file the document lists must exist below the working copy.
  for (const core::Json& path : (*document)["files"]) {
    EXPECT_TRUE(fs::exists(tmp.path() / "wc" / path.get<std::string>())) << path;
  }
}

// A FIFO that no writer will open, as hiera.yaml or as a data file: the
// run never waits on it (the deadline turns a wait into a failed test).
// hiera.yaml is refused, naming it; a data file is passed over, as is
// everything in the data folder that is no regular file.
TEST_F(ImportProgram, AFifoInAHierarchyNeverHoldsTheRun) {
  const fs::path env = tmp.path() / "env";
  struct Case {
    std::string fifo;
    int status;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"hiera.yaml", 1, "", "error: reading " + (env / "hiera.yaml").string() + ": not a regular file\n"},
      {"data/common.yaml", 0, "data/web.yaml \u2192 layers/hiera/common/web.toml (1 instance(s))\n", ""},
  };
  for (const Case& c : cases) {
    fs::remove_all(env);
    tmp.write("env/hiera.yaml", "version: 5\nhierarchy:\n  - {name: Common, paths: [web.yaml, common.yaml]}\n");
    tmp.write("env/data/web.yaml", "telegraf::inputs:\n  cpu: [{}]\n");
    // The case's file is replaced by a FIFO; mkfifo needs the name to be free, hence the remove.
    fs::remove(env / c.fifo);
    ASSERT_EQ(::mkfifo((env / c.fifo).c_str(), 0600), 0);
    const RunResult result = run({"import", "hiera", env.string()});
    EXPECT_EQ(result.status, c.status) << c.fifo;
    EXPECT_EQ(result.out, c.out) << c.fifo;
    EXPECT_EQ(result.err, c.err) << c.fifo;
  }
}

TEST_F(ImportProgram, UsageAndErrors) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_start;
  };
  // Every case must leave standard output empty; the usage cases end with 2 and the unreadable
  // input with 1.
  const std::vector<Case> cases = {
      {{"import"}, 2, ""},
      {{"import", "hiera", "x", "--selector", "a=b"}, 2, "error: unexpected argument '--selector'"},
      {{"import", "filebeat", "x", "--local", "y"}, 2, "error: unexpected argument '--local'"},
      {{"import", "vector", "x", "--selector", "a in ("}, 2, "error: invalid selector: "},
      {{"import", "hiera", "x", "--fact", "role"}, 2, "error: --fact role: expected VAR=LABEL\n"},
      {{"import", "vector", "nowhere"}, 1, "error: reading "},
  };
  for (const Case& c : cases) {
    const RunResult result = run(c.args);
    EXPECT_EQ(result.status, c.status) << c.args.size() << result.err;
    // Only the start of the error is compared, since what follows names paths or system reasons.
    EXPECT_EQ(result.err.substr(0, c.err_start.size()), c.err_start) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace qm::commands
