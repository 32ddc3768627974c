/*
 * Tests drive the Telegraf importer from TOML text or an in-memory file system and compare whole
 * results: instance keys, warnings, paths, rendered content, and error messages taken through
 * error_of. The first test fixes a layer's exact canonical text and reloads it through the spec
 * loader; table tests cover each warning; directory tests cover which files are picked, their
 * order and path clashes.
 */
#include "importers/telegraf_import.h"

#include <gtest/gtest.h>

#include "importers/test_support.h"
#include "platform/testing/memory_file_system.h"
#include "spec/loader.h"

namespace qm::importers {
namespace {

using core::Json;
using platform::testing::MemoryFileSystem;
using testing::error_of;

// Reads the text as telegraf.conf, so the path is layers/imported/telegraf.toml and the layer
// imported-telegraf unless options change them.
ImportedFile convert(std::string_view text, const ImportOptions& options = {}) {
  return import_telegraf_file("telegraf.conf", text, options);
}

TEST(TelegrafImport, OneFileAsACanonicalLayer) {
  ImportOptions options;
  options.owner = "ops";
  options.selector = Json{{"matchLabels", {{"env", "prod"}}}};
  options.precedence = 250;
  // Two [[inputs.cpu]] tables, one aliased, put an unaliased key beside an aliased one; rack = 5
  // shows a numeric tag turned into text.
  const ImportedFile file = convert(
      "[global_tags]\n"
      "dc = \"ams\"\n"
      "rack = 5\n"
      "[agent]\n"
      "interval = \"10s\"\n"
      "[[inputs.cpu]]\n"
      "percpu = true\n"
      "[[inputs.cpu]]\n"
      "alias = \"web\"\n"
      "totalcpu = false\n"
      "[[outputs.influxdb]]\n"
      "urls = [\"http://influx:8086\"]\n",
      options);
  EXPECT_EQ(file.source, "telegraf.conf");
  EXPECT_EQ(file.path, "layers/imported/telegraf.toml");
  // Keys come out ascending, not in file order, with [agent] last as settings.agent.
  EXPECT_EQ(file.instances,
            (std::vector<std::string>{"inputs.cpu", "inputs.cpu.web", "outputs.influxdb", "settings.agent"}));
  // A clean file yields no warnings, not even from the spec model.
  EXPECT_EQ(file.warnings, std::vector<std::string>{});
  EXPECT_EQ(file.content,
            "apiVersion = \"v1alpha1\"\n"
            "kind = \"Layer\"\n"
            "\n"
            "[metadata]\n"
            "name = \"imported-telegraf\"\n"
            "owner = \"ops\"\n"
            "description = \"Imported from telegraf.conf\"\n"
            "\n"
            "[spec]\n"
            "precedence = 250\n"
            "agentKind = \"telegraf\"\n"
            "selector = { matchLabels = { env = \"prod\" } }\n"
            "\n"
            "[spec.tags]\n"
            "dc = \"ams\"\n"
            "rack = \"5\"\n"
            "\n"
            "[spec.instances.\"inputs.cpu\".options]\n"
            "percpu = true\n"
            "\n"
            "[spec.instances.\"inputs.cpu.web\".options]\n"
            "totalcpu = false\n"
            "\n"
            "[spec.instances.\"outputs.influxdb\".options]\n"
            "urls = [\"http://influx:8086\"]\n"
            "\n"
            "[spec.instances.\"settings.agent\".options]\n"
            "interval = \"10s\"\n");
  // The produced content must load back as a valid spec file.
  EXPECT_TRUE(spec::load_spec_file(file.path, file.content).ok());
}

TEST(TelegrafImport, TablesAndTheirWarnings) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> instances;
    std::vector<std::string> warnings;
  };
  // Each row gives a file's text and its expected keys and warnings in order; "alias of
  // punctuation" shows an empty slug falling back to the plain key and the counter -2 without a
  // warning.
  const Case cases[] = {
      {"global tags alone", "[global_tags]\nx = true\n", {}, {}},
      {"agent alone", "[agent]\n", {"settings.agent"}, {}},
      {"agent that is no table",
       "agent = 5\n[agent_x]\n[inputs.mem]\n",
       {"inputs.mem"},
       {"top-level agent is not imported", "top-level agent_x is not imported"}},
      {"section that is no table",
       "inputs = 3\n[outputs.file]\n",
       {"outputs.file"},
       {"top-level inputs is not imported"}},
      {"plugin that is no table",
       "[inputs]\ncpu = 5\nmem = [1, 2]\n[inputs.disk]\n",
       {"inputs.disk"},
       {"inputs.cpu is not a table; skipped"}},
      {"plugin name",
       "[[inputs.CPU]]\n[[inputs.mem]]\n",
       {"inputs.mem"},
       {"inputs.CPU: plugin name not supported; skipped"}},
      {"alias that is no text", "[[inputs.cpu]]\nalias = 3\n", {"inputs.cpu"}, {}},
      {"two without alias", "[[inputs.cpu]]\n[[inputs.cpu]]\n", {"inputs.cpu", "inputs.cpu.2"}, {}},
      {"alias taken",
       "[[inputs.cpu]]\nalias = \"web\"\n[[inputs.cpu]]\nalias = \"web\"\n",
       {"inputs.cpu.web", "inputs.cpu.web-2"},
       {"inputs.cpu.web-2: alias web was taken; renamed"}},
      {"alias of punctuation",
       "[[inputs.cpu]]\nalias = \"!!\"\n[[inputs.cpu]]\nalias = \"!!\"\n",
       {"inputs.cpu", "inputs.cpu.-2"},
       {}},
      {"secret stores", "[[secretstores.os]]\nid = \"s\"\n", {"secretstores.os"}, {}},
  };
  for (const Case& c : cases) {
    const ImportedFile file = convert(c.text);
    EXPECT_EQ(file.instances, c.instances) << c.name;
    EXPECT_EQ(file.warnings, c.warnings) << c.name;
  }
}

TEST(TelegrafImport, TagsAloneGiveEmptyInstances) {
  // Tags without instances must still load, with each tag written as text.
  const ImportedFile file = convert("[global_tags]\nn = 5\nlist = [1, 2]\n");
  const spec::SpecResult<spec::SpecFile> loaded = spec::load_spec_file(file.path, file.content);
  ASSERT_TRUE(loaded.ok()) << file.content;
  // Tags come out sorted, list before n.
  EXPECT_NE(file.content.find("[spec.tags]\nlist = \"[1, 2]\"\nn = \"5\"\n"), std::string::npos) << file.content;
}

TEST(TelegrafImport, Failures) {
  // An empty [global_tags] counts as nothing, the same as a file of only comments.
  EXPECT_EQ(error_of([] { convert("[global_tags]\n"); }), "telegraf.conf: no plugins, [agent] or [global_tags]");
  EXPECT_EQ(error_of([] { convert("# only comments\n"); }), "telegraf.conf: no plugins, [agent] or [global_tags]");
  // The parser's own message follows the source prefix.
  EXPECT_EQ(error_of([] { convert("[inputs.cpu\n"); }),
            "telegraf.conf: not valid TOML: line 1: Error while parsing table header: expected ']', saw '\\n'");
}

TEST(TelegrafImport, NamesAndPaths) {
  ImportOptions options;
  options.prefix = "layers/imported/";
  // The directory part of the source is dropped, "Net Stats" slugs to net-stats, and the prefix's
  // trailing "/" is not doubled.
  EXPECT_EQ(import_telegraf_file("telegraf.d/Net Stats.conf", "[agent]\n", options).path,
            "layers/imported/net-stats.toml");
  const ImportedFile old = import_telegraf_file("telegraf.d/cpu.old.conf", "[agent]\n", options);
  EXPECT_EQ(old.path, "layers/imported/cpu.old.toml");
  // The "." kept by the slug names the layer imported-cpu.old.
  EXPECT_NE(old.content.find("name = \"imported-cpu.old\""), std::string::npos);
  // An empty source falls back to the stem telegraf.
  EXPECT_EQ(import_telegraf_file("", "[agent]\n", {}).path, "layers/imported/telegraf.toml");
}

TEST(TelegrafImport, ALayerTheSpecModelRefusesKeepsItsOwnText) {
  // ___ slugs to nothing, giving the path .toml, which the spec model refuses.
  const ImportedFile file = import_telegraf_file("___.conf", "[agent]\nstarted = 1979-05-27T07:32:00Z\n", {});
  EXPECT_EQ(file.path, "layers/imported/.toml");
  // The refusal arrives as one warning with an empty key path before ": ".
  EXPECT_EQ(file.warnings, (std::vector<std::string>{": invalid spec path \"layers/imported/.toml\""}));
  // The content keeps the importer's own TOML text, date-time included.
  EXPECT_NE(file.content.find("started = 1979-05-27T07:32:00Z\n"), std::string::npos) << file.content;
  EXPECT_NE(file.content.find("name = \"imported-\"\n"), std::string::npos) << file.content;
}

TEST(TelegrafImport, CredentialsAreNamedNotShown) {
  // The warning names the option but not its value.
  const ImportedFile file = convert("[[outputs.influxdb_v2]]\ntoken = \"s3cr3t\"\n");
  EXPECT_EQ(file.warnings,
            (std::vector<std::string>{
                "outputs.influxdb_v2: token is a credential (a value in the file); move it into a Secret"}));
}

// Each test fills its own in-memory file system.
class TelegrafDirectory : public ::testing::Test {
 protected:
  MemoryFileSystem files;
};

TEST_F(TelegrafDirectory, FilesOfTheDirectoryAndItsTelegrafD) {
  files.add_file("/etc/telegraf/telegraf.conf", "[agent]\n");
  files.add_file("/etc/telegraf/telegraf.d/telegraf.conf", "[[inputs.cpu]]\n");
  files.add_file("/etc/telegraf/telegraf.d/mem.conf", "[[inputs.mem]]\n");
  files.add_file("/etc/telegraf/telegraf.d/notes.txt", "not a config");
  // A .conf one level below telegraf.d is not picked up, nor are notes.txt and old.CONF.
  files.add_file("/etc/telegraf/telegraf.d/deeper/disk.conf", "[[inputs.disk]]\n");
  files.add_file("/etc/telegraf/old.CONF", "[[inputs.swap]]\n");
  files.add_file("/srv/net.conf", "[[inputs.net]]\n");
  // A symlink in the directory is imported under its own name.
  files.add_symlink("/etc/telegraf/net.conf", "/srv/net.conf");

  const std::vector<ImportedFile> imported = import_telegraf_config(files, "/etc/telegraf", {});
  std::vector<std::pair<std::string, std::string>> sources_and_paths;
  sources_and_paths.reserve(imported.size());
  for (const ImportedFile& file : imported) sources_and_paths.emplace_back(file.source, file.path);
  // Ordered by relative name, so telegraf.d/telegraf.conf follows telegraf.conf and gets
  // telegraf-2.toml.
  EXPECT_EQ(sources_and_paths, (std::vector<std::pair<std::string, std::string>>{
                                   {"net.conf", "layers/imported/net.toml"},
                                   {"telegraf.conf", "layers/imported/telegraf.toml"},
                                   {"telegraf.d/mem.conf", "layers/imported/mem.toml"},
                                   {"telegraf.d/telegraf.conf", "layers/imported/telegraf-2.toml"},
                               }));
  // Only the path is kept apart; the layer keeps the name imported-telegraf.
  EXPECT_NE(imported[3].content.find("name = \"imported-telegraf\""), std::string::npos);
}

TEST_F(TelegrafDirectory, ASingleFileWhateverItsExtension) {
  files.add_file("/x/my.conf.bak", "[agent]\n");
  // A file given directly bypasses the .conf filter.
  const std::vector<ImportedFile> imported = import_telegraf_config(files, "/x/my.conf.bak", {});
  ASSERT_EQ(imported.size(), 1u);
  EXPECT_EQ(imported[0].source, "my.conf.bak");
  // Only the last extension goes: my.conf.bak has the stem my.conf.
  EXPECT_EQ(imported[0].path, "layers/imported/my.conf.toml");
}

TEST_F(TelegrafDirectory, Failures) {
  files.add_file("/empty/readme.md", "");
  // The trailing 0xFF byte makes the file unreadable as UTF-8.
  files.add_file("/bad/a.conf", "[agent]\n\xFF");
  files.add_file("/two/a.conf", "[agent]\n");
  files.add_file("/two/b.conf", "[global_tags]\n");
  EXPECT_EQ(error_of([&] { import_telegraf_config(files, "/empty", {}); }), "no *.conf files in /empty");
  // A missing path is no error of its own; it simply has no files.
  EXPECT_EQ(error_of([&] { import_telegraf_config(files, "/missing", {}); }), "no *.conf files in /missing");
  EXPECT_EQ(error_of([&] { import_telegraf_config(files, "/bad", {}); }),
            "reading /bad/a.conf: stream did not contain valid UTF-8");
  // a.conf converts, then b.conf's empty [global_tags] aborts the whole import with its error.
  EXPECT_EQ(error_of([&] { import_telegraf_config(files, "/two", {}); }),
            "b.conf: no plugins, [agent] or [global_tags]");
}

TEST(TelegrafSideBySide, InputsAlsoInTheLocalDirectory) {
  // Only instance keys and sources matter here, so the records are filled in by hand.
  std::vector<ImportedFile> files(2);
  files[0].instances = {"inputs.cpu", "inputs.cpu.web-2", "outputs.file", "settings.agent"};
  files[1].instances = {"inputs.mem"};
  std::vector<ImportedFile> local(2);
  local[0].source = "a.conf";
  local[0].instances = {"inputs.cpu.other", "outputs.file"};
  local[1].source = "b.conf";
  local[1].instances = {"inputs.cpu"};
  // Both cpu keys of files[0] match, a.conf through inputs.cpu.other and b.conf through
  // inputs.cpu; outputs.file is no input and inputs.mem has no match.
  EXPECT_EQ(warn_local_duplicates(files, local), 2u);
  EXPECT_EQ(
      files[0].warnings,
      (std::vector<std::string>{
          "inputs.cpu: inputs.cpu is also in the local directory (a.conf, b.conf); side by side, Telegraf runs both",
          "inputs.cpu.web-2: inputs.cpu is also in the local directory (a.conf, b.conf); side by side, Telegraf "
          "runs both"}));
  EXPECT_TRUE(files[1].warnings.empty());
}

}  // namespace
}  // namespace qm::importers
