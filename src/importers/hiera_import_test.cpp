/*
 * Tests import_hiera_data against an in-memory file system holding a four-level hiera.yaml under
 * /env and three data files under /env/data. Each test may first overwrite hiera.yaml or a data
 * file, then checks the layer paths in the order returned, the precedence bands, the selectors,
 * the warnings and notes, or the exact error text. The fixture is shared by every case of a table,
 * so a case must replace every file it depends on.
 */
#include "importers/hiera_import.h"

#include <gtest/gtest.h>

#include "importers/test_support.h"
#include "platform/testing/memory_file_system.h"
#include "spec/loader.h"

namespace qm::importers {
namespace {

using platform::testing::MemoryFileSystem;
using testing::error_of;

// Four levels, so n = 4: Per-node data is level 0, Per datacenter level 2 and Common level 3. The
// JSON level (data_hash json_data) is skipped with a note but still holds its place in the
// numbering. Per datacenter has both a paths pattern and a glob, and both match dc/ams.yaml. The
// defaults datadir puts every data file under /env/data.
constexpr const char* kHierarchy =
    "version: 5\n"
    "defaults:\n"
    "  datadir: data\n"
    "hierarchy:\n"
    "  - name: Per-node data\n"
    "    path: nodes/%{trusted.certname}.yaml\n"
    "  - name: JSON level\n"
    "    data_hash: json_data\n"
    "    path: x.json\n"
    "  - name: Per datacenter\n"
    "    paths: ['dc/%{::datacenter}.yaml']\n"
    "    globs: ['dc/*.yaml']\n"
    "  - name: Common\n"
    "    path: common.yaml\n";

class HieraImportTest : public ::testing::Test {
 protected:
  // web01.yaml sets an unknown telegraf::foo, which draws a warning, and other::key, which is
  // passed over without one. ams.yaml's interval becomes the settings.agent instance. common.yaml
  // also sets telegraf::inputs, so inputs is set at two levels and draws the first-found note.
  void SetUp() override {
    files.add_file("/env/hiera.yaml", kHierarchy);
    files.add_file("/env/data/nodes/web01.yaml",
                   "telegraf::inputs:\n  cpu:\n    - percpu: true\ntelegraf::foo: 1\nother::key: x\n");
    files.add_file("/env/data/dc/ams.yaml", "telegraf::interval: 10s\ntelegraf::outputs:\n  file: [{}]\n");
    files.add_file("/env/data/common.yaml", "telegraf::inputs:\n  mem: [{}]\ntelegraf::global_tags:\n  env: prod\n");
  }

  // The layer paths in the order import_hiera_data returns them: by level, then pattern, then data
  // file.
  std::vector<std::string> paths(const HieraImport& imported) {
    std::vector<std::string> out;
    for (const ImportedFile& file : imported.files) out.push_back(file.path);
    return out;
  }

  MemoryFileSystem files;
};

// Bands follow (n - i) * 100 with n = 4: Per-node data gives (4 - 0) * 100 = 400, Per datacenter
// (4 - 2) * 100 = 200 and Common (4 - 3) * 100 = 100. trusted.certname maps to host.name,
// ::datacenter with no fact mapping gives datacenter, and common.yaml captures no variable, so its
// selector is empty.
TEST_F(HieraImportTest, ALayerPerDataFileAndABandPerLevel) {
  const HieraImport imported = import_hiera_data(files, "/env", {});
  ASSERT_EQ(imported.files.size(), 3u);
  EXPECT_EQ(paths(imported),
            (std::vector<std::string>{"layers/hiera/per-node-data/web01.toml", "layers/hiera/per-datacenter/ams.toml",
                                      "layers/hiera/common/common.toml"}));
  const ImportedFile& node = imported.files[0];
  EXPECT_EQ(node.source, "data/nodes/web01.yaml");
  EXPECT_EQ(node.instances, std::vector<std::string>{"inputs.cpu"});
  EXPECT_EQ(node.warnings,
            std::vector<std::string>{"telegraf::foo is not a Telegraf setting the import knows; not imported"});
  EXPECT_NE(node.content.find("name = \"hiera-per-node-data-web01\""), std::string::npos) << node.content;
  EXPECT_NE(node.content.find("precedence = 400\n"), std::string::npos);
  EXPECT_NE(node.content.find("selector = { matchLabels = { \"host.name\" = \"web01\" } }"), std::string::npos);

  // The datacenter file's telegraf::interval appears as settings.agent next to its output.
  EXPECT_EQ(imported.files[1].instances, (std::vector<std::string>{"outputs.file", "settings.agent"}));
  EXPECT_NE(imported.files[1].content.find("precedence = 200\n"), std::string::npos);
  EXPECT_NE(imported.files[1].content.find("matchLabels = { datacenter = \"ams\" }"), std::string::npos);
  EXPECT_NE(imported.files[2].content.find("precedence = 100\n"), std::string::npos);
  EXPECT_NE(imported.files[2].content.find("selector = {}\n"), std::string::npos);
  // Every generated layer must load as a spec file in its own right, not just contain the expected
  // fragments.
  for (const ImportedFile& file : imported.files) {
    EXPECT_TRUE(spec::load_spec_file(file.path, file.content).ok()) << file.content;
  }
  // Only web01.yaml and common.yaml set telegraf::inputs, hence "2 levels". The datacenter file
  // sets no inputs.
  EXPECT_EQ(imported.notes,
            (std::vector<std::string>{
                "level JSON level: only yaml_data with path, paths, glob or globs is imported; skipped",
                "telegraf::inputs is set at 2 levels with first-found lookup: in Puppet the most specific one replaces "
                "the others, as layers they add up; remove instances a more specific level drops with ensure = "
                "\"absent\""}));
}

// "::datacenter" is looked up in facts as written and gives the label key dc. The trailing "/" of
// the prefix is dropped, so no doubled slash appears in the path.
TEST_F(HieraImportTest, FactsNameTheLabels) {
  HieraImportOptions options;
  options.facts = {{"::datacenter", "dc"}};
  options.owner = "ops";
  options.prefix = "layers/h/";
  const HieraImport imported = import_hiera_data(files, "/env", options);
  EXPECT_EQ(imported.files[1].path, "layers/h/per-datacenter/ams.toml");
  EXPECT_NE(imported.files[1].content.find("matchLabels = { dc = \"ams\" }"), std::string::npos);
  EXPECT_NE(imported.files[1].content.find("owner = \"ops\""), std::string::npos);
}

// With a deep merge strategy declared in lookup_options, the inputs at two levels add up in Puppet
// as well. So only the JSON level's note remains.
TEST_F(HieraImportTest, MergedKeysAddUpWithoutANote) {
  files.add_file("/env/data/common.yaml",
                 "lookup_options:\n  telegraf::inputs:\n    merge:\n      strategy: deep\n"
                 "telegraf::inputs:\n  mem: [{}]\n");
  EXPECT_EQ(import_hiera_data(files, "/env", {}).notes,
            std::vector<std::string>{
                "level JSON level: only yaml_data with path, paths, glob or globs is imported; skipped"});
}

// A lookup() interpolation has no label key unless --fact names one, so role/web.yaml is skipped
// with a note. Its telegraf::inputs still counts toward the "2 levels" note alongside common.yaml.
TEST_F(HieraImportTest, VariablesWithoutALabelKeySkipTheirFile) {
  files.add_file("/env/hiera.yaml",
                 "version: 5\nhierarchy:\n  - name: Roles\n    path: \"role/%{lookup('role')}.yaml\"\n"
                 "  - name: Common\n    path: common.yaml\n");
  files.add_file("/env/data/role/web.yaml", "telegraf::inputs:\n  cpu: [{}]\n");
  const HieraImport imported = import_hiera_data(files, "/env", {});
  EXPECT_EQ(paths(imported), std::vector<std::string>{"layers/hiera/common/common.toml"});
  EXPECT_EQ(imported.notes,
            (std::vector<std::string>{"data/role/web.yaml: %{lookup('role')} has no label key (use --fact "
                                      "lookup('role')=LABEL); skipped",
                                      "telegraf::inputs is set at 2 levels with first-found lookup: in Puppet the "
                                      "most specific one replaces the others, as layers they add up; remove "
                                      "instances a more specific level drops with ensure = \"absent\""}));
}

// dc/ams.yaml is matched by both the path pattern and the glob of the one level, yet yields one
// layer. The level name "DC" gives the subdirectory dc.
TEST_F(HieraImportTest, AFileMatchedTwiceInALevelIsImportedOnce) {
  files.add_file("/env/hiera.yaml",
                 "version: 5\nhierarchy:\n  - name: DC\n    path: dc/%{::datacenter}.yaml\n    globs: ['dc/*.yaml']\n");
  const HieraImport imported = import_hiera_data(files, "/env", {});
  ASSERT_EQ(imported.files.size(), 1u);
  EXPECT_EQ(imported.files[0].path, "layers/hiera/dc/ams.toml");
}

// The names "Common" and "common!" both give the subdirectory common, and both data files are
// named common.yaml, so both map to one path. The second level has its own datadir "more". Its
// file gets the "-2" suffix and carries the warning naming both sources.
TEST_F(HieraImportTest, TwoDataFilesOfOnePathAreKeptApart) {
  files.add_file("/env/hiera.yaml",
                 "version: 5\nhierarchy:\n  - name: Common\n    path: common.yaml\n"
                 "  - name: common!\n    datadir: more\n    path: common.yaml\n");
  files.add_file("/env/more/common.yaml", "telegraf::inputs:\n  disk: [{}]\n");
  const HieraImport imported = import_hiera_data(files, "/env", {});
  EXPECT_EQ(paths(imported),
            (std::vector<std::string>{"layers/hiera/common/common.toml", "layers/hiera/common/common-2.toml"}));
  EXPECT_EQ(
      imported.files[1].warnings,
      std::vector<std::string>{"more/common.yaml and data/common.yaml both map to layers/hiera/common/common.toml; "
                               "the one from more/common.yaml is written to layers/hiera/common/common-2.toml"});
}

// A file whose only telegraf key is unknown, and a file whose top level is a list, both contribute
// nothing. With no other data file, the error names the full hiera.yaml path.
TEST_F(HieraImportTest, DataFilesThatGiveNothing) {
  files.add_file("/env/hiera.yaml", "version: 5\nhierarchy:\n  - name: Common\n    path: common.yaml\n");
  files.add_file("/env/data/common.yaml", "telegraf::foo: 1\n");
  EXPECT_EQ(error_of([&] { import_hiera_data(files, "/env", {}); }),
            "no data file of /env/hiera.yaml sets telegraf::*");
  files.add_file("/env/data/common.yaml", "- a list\n");
  EXPECT_EQ(error_of([&] { import_hiera_data(files, "/env", {}); }),
            "no data file of /env/hiera.yaml sets telegraf::*");
}

// The version must be the integer 5: the text '5', the float 5.0 and a top-level sequence are all
// refused with the same message. The YAML parser's position is kept in the error. A null value
// fails in the TOML step without the source prefix. An empty global_tags fails with it.
TEST_F(HieraImportTest, Failures) {
  struct Case {
    const char* name;
    const char* hierarchy;
    const char* common;
    const char* error;
  };
  const Case cases[] = {
      {"version as text", "version: '5'\nhierarchy: [{path: common.yaml}]\n", "",
       "hiera.yaml: only Hiera 5 hierarchies are imported"},
      {"version as float", "version: 5.0\n", "", "hiera.yaml: only Hiera 5 hierarchies are imported"},
      {"not a mapping", "- 5\n", "", "hiera.yaml: only Hiera 5 hierarchies are imported"},
      {"no hierarchy", "version: 5\n", "", "hiera.yaml: no hierarchy"},
      {"empty hierarchy", "version: 5\nhierarchy: []\n", "", "hiera.yaml: no hierarchy"},
      {"hiera.yaml not YAML", "version: [5\n", "",
       "hiera.yaml: not valid YAML: line 2, column 1: end of sequence flow not found"},
      {"data not YAML", "version: 5\nhierarchy: [{path: common.yaml}]\n", "a: [\n",
       "data/common.yaml: not valid YAML: line 2, column 1: end of sequence flow not found"},
      {"a null", "version: 5\nhierarchy: [{path: common.yaml}]\n", "telegraf::inputs:\n  cpu:\n",
       "not representable as TOML: null has no TOML form"},
      {"empty tags", "version: 5\nhierarchy: [{path: common.yaml}]\n", "telegraf::global_tags: {}\n",
       "data/common.yaml: no plugins, [agent] or [global_tags]"},
  };
  // Both files are rewritten per case, since the previous case's files are still in place.
  for (const Case& c : cases) {
    files.add_file("/env/hiera.yaml", c.hierarchy);
    files.add_file("/env/data/common.yaml", c.common);
    EXPECT_EQ(error_of([&] { import_hiera_data(files, "/env", {}); }), c.error) << c.name;
  }
  // A directory without hiera.yaml fails in reading, with the full path and the system message.
  EXPECT_EQ(error_of([&] { import_hiera_data(files, "/nowhere", {}); }),
            "reading /nowhere/hiera.yaml: No such file or directory (os error 2)");
}

// Credential warnings name the plugin, the key and whether the value is an environment reference
// or written in the file. The value itself never appears in the warning.
TEST_F(HieraImportTest, CredentialsAreNamedNotShown) {
  files.add_file("/env/hiera.yaml", "version: 5\nhierarchy:\n  - name: Common\n    path: common.yaml\n");
  files.add_file("/env/data/common.yaml",
                 "telegraf::outputs:\n  influxdb:\n    - urls: [x]\n      password: hunter2\n"
                 "      http_token: \"${TOKEN}\"\n");
  const HieraImport imported = import_hiera_data(files, "/env", {});
  ASSERT_EQ(imported.files.size(), 1u);
  EXPECT_EQ(imported.files[0].warnings,
            (std::vector<std::string>{
                "outputs.influxdb: http_token is a credential (an environment reference); move it into a Secret",
                "outputs.influxdb: password is a credential (a value in the file); move it into a Secret"}));
}

// Level b uses uri and is skipped, but it still counts: n = 4, so a gets 400, c (level 2) gets 200
// and d gets 100. If skipped levels were dropped from the count, a would get 300.
TEST_F(HieraImportTest, FourLevelsGiveFourBands) {
  files.add_file("/env/hiera.yaml",
                 "version: 5\nhierarchy:\n  - {name: a, path: a.yaml}\n  - {name: b, uri: x}\n"
                 "  - {name: c, path: c.yaml}\n  - {name: d, path: d.yaml}\n");
  for (const char* file : {"/env/data/a.yaml", "/env/data/c.yaml", "/env/data/d.yaml"}) {
    files.add_file(file, "telegraf::interval: 1s\n");
  }
  const HieraImport imported = import_hiera_data(files, "/env", {});
  ASSERT_EQ(imported.files.size(), 3u);
  EXPECT_NE(imported.files[0].content.find("precedence = 400\n"), std::string::npos);
  EXPECT_NE(imported.files[1].content.find("precedence = 200\n"), std::string::npos);
  EXPECT_NE(imported.files[2].content.find("precedence = 100\n"), std::string::npos);
}

}  // namespace
}  // namespace qm::importers
