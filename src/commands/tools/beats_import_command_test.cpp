/*
 * Tests the beats import handler inside a temporary directory. They cover the text and JSON
 * reports, a config with no output, the write order when one target cannot be written, and the
 * checks that end a run before anything is written.
 */
#include "commands/tools/beats_import_command.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "commands/testing/command_runs.h"
#include "core/error.h"
#include "core/json.h"

namespace qm::commands {
namespace {

namespace fs = std::filesystem;
using core::Json;
using testing::Outcome;
using testing::read_file;
using testing::TempDir;
using testing::TestContext;

// One filestream input with id app, and an api_key given as an environment reference, which the
// import turns into a secret and a warning.
constexpr std::string_view kFilebeat =
    "filebeat.inputs:\n  - type: filestream\n    id: app\n    paths: [/var/log/app.log]\n"
    "output.elasticsearch:\n  hosts: [es:9200]\n  api_key: ${ES_KEY}\n";

class BeatsImportCommandTest : public ::testing::Test {
 protected:
  // The working copy is wc, with its .quillmesh/base.json, and the source sits in a sibling
  // directory, in.
  void SetUp() override {
    tmp.write("wc/.quillmesh/base.json", "{\"revision\": 1}\n");
    tmp.write("in/filebeat.yml", kFilebeat);
  }

  // Each call gets a fresh TestContext, so every run starts with empty streams and no recorded
  // requests.
  Outcome run(ImportVectorArgs args, importers::BeatKind kind = importers::BeatKind::Filebeat, bool json = false) {
    TestContext t;
    t.ctx.working_dir = tmp.path() / "wc";
    t.ctx.json = json;
    return testing::outcome_of(t, [&] { return run_beats_import(std::move(args), kind, t.ctx); });
  }

  // The path is resolved against the working directory, so the default reaches
  // tmp/in/filebeat.yml.
  ImportVectorArgs args(std::string path = "../in/filebeat.yml") {
    ImportVectorArgs out;
    out.path = std::move(path);
    return out;
  }

  TempDir tmp;
};

TEST_F(BeatsImportCommandTest, TextForm) {
  const Outcome outcome = run(args());
  EXPECT_EQ(outcome.status, 0) << outcome.error;
  EXPECT_EQ(outcome.out,
            "filebeat.yml \u2192 layers/imported/filebeat.toml (1 input(s))\n"
            "  + routes/imported-filebeat.toml\n"
            "  + secrets/imported_filebeat_api_key.toml\n"
            "  warning: filebeat.yml: output.elasticsearch.api_key (a keystore or environment reference) is now "
            "Secret imported_filebeat_api_key: set its value\n");
  EXPECT_NE(read_file(tmp.path() / "wc/layers/imported/filebeat.toml").find("inputs.app"), std::string::npos);
  EXPECT_NE(read_file(tmp.path() / "wc/routes/imported-filebeat.toml").find("secretRef"), std::string::npos);
  // The secret file is written without the ES_KEY reference, leaving the value for the operator to
  // fill.
  EXPECT_EQ(read_file(tmp.path() / "wc/secrets/imported_filebeat_api_key.toml").find("ES_KEY"), std::string::npos);
}

TEST_F(BeatsImportCommandTest, JsonForm) {
  const Outcome outcome = run(args(), importers::BeatKind::Filebeat, true);
  EXPECT_EQ(core::parse_json(outcome.out),
            (Json{{"source", "filebeat.yml"},
                  {"path", "layers/imported/filebeat.toml"},
                  {"files", {"routes/imported-filebeat.toml", "secrets/imported_filebeat_api_key.toml"}},
                  {"instances", {"inputs.app"}},
                  {"secrets", {"imported_filebeat_api_key"}},
                  {"warnings",
                   {"filebeat.yml: output.elasticsearch.api_key (a keystore or environment reference) is now Secret "
                    "imported_filebeat_api_key: set its value"}}}));
}

TEST_F(BeatsImportCommandTest, ALayerWithoutRoutes) {
  // A tcp input and no output section give no extra files: only the layer and a warning to attach
  // a route.
  tmp.write("in/filebeat.yml", "filebeat.inputs: [{type: tcp, id: t}]\n");
  const Outcome json = run(args(), importers::BeatKind::Filebeat, true);
  EXPECT_EQ(core::parse_json(json.out).value()["files"], Json::array());
  const Outcome text = run(args());
  EXPECT_EQ(text.out,
            "filebeat.yml \u2192 layers/imported/filebeat.toml (1 input(s))\n"
            "  warning: filebeat.yml: no output imported; attach a route to the layer\n");
}

TEST_F(BeatsImportCommandTest, TheLayerIsWrittenFirst) {
  // A directory where the route file would go makes that write fail after the layer has been
  // written.
  fs::create_directories(tmp.path() / "wc/routes/imported-filebeat.toml");
  const Outcome outcome = run(args());
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.error.substr(0, 8), "writing ");
  EXPECT_TRUE(fs::exists(tmp.path() / "wc/layers/imported/filebeat.toml"));
  // Files after the failing one are not written, and nothing reaches stdout.
  EXPECT_FALSE(fs::exists(tmp.path() / "wc/secrets"));
}

TEST_F(BeatsImportCommandTest, ChecksBeforeReading) {
  ImportVectorArgs bad = args("missing.yml");
  // An unparseable selector is a usage error raised before the missing file is read.
  bad.selector = "a in (";
  EXPECT_TRUE(run(bad).usage);
  EXPECT_EQ(run(args("missing.yml"), importers::BeatKind::Winlogbeat).error,
            "reading " + (tmp.path() / "wc/missing.yml").string() + ": No such file or directory (os error 2)");
  // A winlogbeat import of a filebeat config fails, naming the resolved path.
  EXPECT_EQ(run(args(), importers::BeatKind::Winlogbeat).error,
            "no winlogbeat config in " + (tmp.path() / "wc/../in/filebeat.yml").string());
  // None of the three failing runs wrote a layer.
  EXPECT_FALSE(fs::exists(tmp.path() / "wc/layers"));
}

}  // namespace
}  // namespace qm::commands
