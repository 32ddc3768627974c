/*
 * Tests the Vector importer on parsed texts, literal trees and an in-memory file system. The cases
 * cover instance naming, renames with input rewiring, skipped components, ids that collide after
 * renaming, layer names and paths, format detection and parse errors, credential warnings, and
 * directory imports with their failures.
 */
#include "importers/vector_import.h"

#include <gtest/gtest.h>

#include "importers/test_support.h"
#include "platform/testing/memory_file_system.h"
#include "spec/loader.h"

namespace qm::importers {
namespace {

using core::Json;
using platform::testing::MemoryFileSystem;
using testing::error_of;

// Converts with default ImportOptions, as if the config came from "vector.yaml".
ImportedFile convert(const Json& config, std::string_view source = "vector.yaml") {
  return convert_vector_components(source, config, {});
}

TEST(VectorImport, ComponentsGlobalsAndRenames) {
  const Json config =
      parse_vector_config_text("vector.yaml",
                               "data_dir: /var/lib/vector\n"
                               "api:\n  enabled: true\n"
                               "sources:\n"
                               "  My Source:\n    type: file\n    include: [/var/log/*.log]\n"
                               "  quillmesh_logs:\n    type: internal_logs\n"
                               "transforms:\n"
                               "  parse:\n    type: remap\n    inputs: My Source\n    source: '.a = 1'\n"
                               "  route:\n    type: route\n    inputs: [parse, 'My Source.errors', 7]\n"
                               "sinks:\n"
                               "  out:\n    type: console\n    inputs: [route]\n    encoding:\n"
                               "      codec: json\n    empty:\n");
  const ImportedFile file = convert(config);
  // With default options the layer lands under layers/imported.
  EXPECT_EQ(file.path, "layers/imported/vector.toml");
  // The instances come out in key order. data_dir alone forms settings.global, and api is left
  // out.
  EXPECT_EQ(file.instances, (std::vector<std::string>{"settings.global", "sinks.console.out", "sources.file.my-source",
                                                      "sources.internal_logs.c_quillmesh_logs",
                                                      "transforms.remap.parse", "transforms.route.route"}));
  EXPECT_EQ(file.warnings,
            (std::vector<std::string>{
                "top-level api is not imported",
                "sources.My Source: renamed to my-source (component ids are [a-z0-9_-]; quillmesh* is reserved)",
                "sources.quillmesh_logs: renamed to c_quillmesh_logs (component ids are [a-z0-9_-]; quillmesh* is "
                "reserved)"}));
  // The rendered text must load back as a valid spec file.
  const spec::SpecResult<spec::SpecFile> loaded = spec::load_spec_file(file.path, file.content);
  ASSERT_TRUE(loaded.ok()) << file.content;
  // parse's single string input became a list naming the new id. In route, "My Source.errors" is
  // rewritten while parse and 7 are untouched.
  EXPECT_NE(file.content.find("inputs = [\"my-source\"]"), std::string::npos) << file.content;
  EXPECT_NE(file.content.find("inputs = [\"parse\", \"my-source.errors\", 7]"), std::string::npos) << file.content;
  EXPECT_NE(file.content.find("data_dir = \"/var/lib/vector\""), std::string::npos);
  // The YAML key "empty" has a null value, and no trace of it reaches the layer.
  EXPECT_EQ(file.content.find("empty"), std::string::npos) << "a key without a value yields nothing";
}

// a is not a table, b has no type, c's type is not a string, and d's type has a hyphen, so only e
// survives. sinks itself is a string.
TEST(VectorImport, ComponentsThatAreSkipped) {
  const Json config{
      {"sources",
       {{"a", 5}, {"b", {{"x", 1}}}, {"c", {{"type", 3}}}, {"d", {{"type", "my-type"}}}, {"e", {{"type", "aws_s3"}}}}},
      {"sinks", "x"},
      {"tests", Json::array()}};
  const ImportedFile file = convert(config);
  EXPECT_EQ(file.instances, std::vector<std::string>{"sources.aws_s3.e"});
  // Warnings about shape and ignored keys come from the first pass, in key order. The type
  // warnings come from the second pass.
  EXPECT_EQ(file.warnings, (std::vector<std::string>{
                               "sinks is not a table; skipped", "sources.a is not a table; skipped",
                               "top-level tests is not imported", "sources.b has no type; skipped",
                               "sources.c has no type; skipped", "sources.d: type my-type not supported; skipped"}));
}

// "Web" and "web" both slug to web. "Quillmesh" gains the c_ prefix, and "!!" slugs to nothing and
// becomes "c_".
TEST(VectorImport, IdsThatMeetAfterTheirRename) {
  const Json config{{"sources",
                     {{"Web", {{"type", "file"}, {"n", 1}}},
                      {"web", {{"type", "file"}, {"n", 2}}},
                      {"Quillmesh", {{"type", "file"}}},
                      {"!!", {{"type", "file"}}}}}};
  const ImportedFile file = convert(config);
  EXPECT_EQ(file.instances,
            (std::vector<std::string>{"sources.file.c_", "sources.file.c_quillmesh", "sources.file.web"}));
  // "Web" sorts before "web" in byte order, so the later "web" table, with n = 2, is the one kept.
  EXPECT_NE(file.content.find("n = 2"), std::string::npos) << "the id as written that sorts later wins";
}

// A prefix with a doubled slash still gives a single-slash path. The source "imported-app.yaml"
// yields the layer name imported-imported-app but the file app.toml.
TEST(VectorImport, NamesPathsAndSelector) {
  ImportOptions options;
  options.prefix = "layers/vector//";
  options.selector = Json{{"matchLabels", {{"role", "edge"}}}};
  const ImportedFile file = convert_vector_components("imported-app.yaml", Json{{"data_dir", "/x"}}, options);
  EXPECT_EQ(file.path, "layers/vector/app.toml");
  EXPECT_EQ(file.instances, std::vector<std::string>{"settings.global"});
  EXPECT_NE(file.content.find("name = \"imported-imported-app\""), std::string::npos);
  EXPECT_NE(file.content.find("selector = { matchLabels = { role = \"edge\" } }"), std::string::npos);
  // An empty source names the layer imported-vector.
  EXPECT_NE(convert(Json{{"a", 1}}, "").content.find("name = \"imported-vector\""), std::string::npos);
}

TEST(VectorImport, Texts) {
  // Extension case is ignored when parsing, and a name without an extension is read as YAML.
  EXPECT_EQ(parse_vector_config_text("vector.YAML", "a: 1\n"), (Json{{"a", 1}}));
  EXPECT_EQ(parse_vector_config_text("vector.TOML", "a = 1\n"), (Json{{"a", 1}}));
  EXPECT_EQ(parse_vector_config_text("vector.json", "{\"a\": 1}"), (Json{{"a", 1}}));
  EXPECT_EQ(parse_vector_config_text("vector", "a: 1\n"), (Json{{"a", 1}}));
  // An empty YAML text and a JSON null both give an empty table.
  EXPECT_EQ(parse_vector_config_text("vector.yaml", ""), Json::object());
  EXPECT_EQ(parse_vector_config_text("vector.json", "null"), Json::object());
  EXPECT_EQ(error_of([] { parse_vector_config_text("v.json", "[1]"); }), "v.json: the top level is not a table");
  EXPECT_EQ(error_of([] { parse_vector_config_text("v.yaml", "a: [\n"); }),
            "v.yaml: not valid YAML: line 2, column 1: end of sequence flow not found");
  EXPECT_EQ(error_of([] { parse_vector_config_text("v.toml", "a = \n"); }),
            "v.toml: not valid TOML: line 1: Error while parsing key-value pair: expected value, saw '\\n'");
  // Only the prefix is compared, since the JSON parser's own message follows it.
  EXPECT_EQ(error_of([] { parse_vector_config_text("v.json", "{"); }).substr(0, 20), "v.json: not valid JS");
  EXPECT_EQ(error_of([] { convert(Json::object()); }), "vector.yaml: no components or global options");
  EXPECT_EQ(error_of([] {
              // The oversized integer passes the conversion and fails only when the layer is
              // rendered.
              convert(Json{{"big", std::uint64_t{18446744073709551615u}}});
            }),
            "not representable as TOML: integer 18446744073709551615 is above the signed 64-bit range");
}

TEST(VectorImport, CredentialsAreNamed) {
  const Json config{{"sinks", {{"loki", {{"type", "loki"}, {"auth", {{"password", "${LOKI_PASSWORD}"}}}}}}}};
  // The environment reference under auth is flagged, with the instance key sinks.loki.loki.
  EXPECT_EQ(convert(config).warnings,
            std::vector<std::string>{
                "sinks.loki.loki: auth.password is a credential (an environment reference); move it into a Secret"});
}

TEST(VectorDirectory, FilesThenTheSectionsFolders) {
  MemoryFileSystem files;
  files.add_file("/etc/vector/vector.toml", "[sources.in]\ntype = \"stdin\"\n");
  files.add_file("/etc/vector/vector.yaml", "sinks:\n  out:\n    type: console\n");
  // vector.YAML and notes.txt are skipped by the case-sensitive extension check.
  files.add_file("/etc/vector/vector.YAML", "ignored: true\n");
  files.add_file("/etc/vector/notes.txt", "");
  // The blackhole sink's input "Web" must follow the rename of the source file Web.yaml.
  files.add_file("/etc/vector/sinks/blackhole.yaml", "type: blackhole\ninputs: [Web]\n");
  files.add_file("/etc/vector/sources/Web.yaml", "type: file\n");
  const std::vector<ImportedFile> imported = import_vector_config(files, "/etc/vector", {});
  // The two top-level config files give one layer each, and the section folders give the third.
  ASSERT_EQ(imported.size(), 3u);
  EXPECT_EQ(imported[0].source, "vector.toml");
  EXPECT_EQ(imported[0].path, "layers/imported/vector.toml");
  EXPECT_EQ(imported[1].source, "vector.yaml");
  EXPECT_EQ(imported[1].path, "layers/imported/vector-2.toml");
  EXPECT_EQ(imported[2].source, "vector.d");
  EXPECT_EQ(imported[2].path, "layers/imported/vector-2-2.toml");
  EXPECT_EQ(imported[2].instances, (std::vector<std::string>{"sinks.blackhole.blackhole", "sources.file.web"}));
  EXPECT_EQ(
      imported[2].warnings,
      std::vector<std::string>{"sources.Web: renamed to web (component ids are [a-z0-9_-]; quillmesh* is reserved)"});
  EXPECT_NE(imported[2].content.find("inputs = [\"web\"]"), std::string::npos) << imported[2].content;
  // All three layers share the name imported-vector; only their paths are made distinct.
  for (const ImportedFile& file : imported)
    EXPECT_NE(file.content.find("name = \"imported-vector\""), std::string::npos);
}

TEST(VectorDirectory, Failures) {
  MemoryFileSystem files;
  files.add_file("/empty/readme.md", "");
  // The byte 0xFF is not valid UTF-8, and the read fails with the file's path.
  files.add_file("/bad/a.yaml", "\xFF");
  EXPECT_EQ(error_of([&] { import_vector_config(files, "/empty", {}); }), "no Vector config files in /empty");
  // A path that is not a regular file is listed as a directory, and a missing one fails under
  // "reading".
  EXPECT_EQ(error_of([&] { import_vector_config(files, "/missing", {}); }),
            "reading /missing: No such file or directory (os error 2)");
  EXPECT_EQ(error_of([&] { import_vector_config(files, "/bad", {}); }),
            "reading /bad/a.yaml: stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace qm::importers
