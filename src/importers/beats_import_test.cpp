/*
 * Checks the Beats importer from YAML text to the layer, route and secret files it writes and the
 * warnings it collects. Most tests call build_beats_import on one or two in-memory sources. The
 * directory tests fill a MemoryFileSystem and go through import_beats_config, which finds the
 * config, reads the included input files and reports read and parse failures as errors. Warning
 * lists are compared whole, so these tests also pin the order in which the converter emits them.
 */
#include "importers/beats_import.h"

#include <gtest/gtest.h>

#include "importers/names.h"
#include "importers/test_support.h"
#include "platform/testing/memory_file_system.h"
#include "spec/loader.h"

namespace qm::importers {
namespace {

using core::Json;
using platform::testing::MemoryFileSystem;
using testing::error_of;

// Wraps text as the only source, with no included files. The layer name is the file stem, so
// "filebeat.yml" gives a layer written to layers/imported/filebeat.toml.
BeatsImport one_file(std::string_view text, const std::string& name = "filebeat.yml",
                     BeatKind kind = BeatKind::Filebeat) {
  return build_beats_import(kind, std::string(file_stem(name)), {BeatsSource{name, std::string(text), {}}}, {});
}

// Keeps the order of imported.files, so tests that compare this list also check that routes come
// before secrets.
std::vector<std::string> file_paths(const BeatsImport& imported) {
  std::vector<std::string> paths;
  for (const auto& [path, text] : imported.files) paths.push_back(path);
  return paths;
}

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// This log input has neither type nor id, so it becomes filestream input log-1 and always adds the
// "log converted" warning.
constexpr std::string_view kLogInput = "filebeat.inputs:\n  - type: log\n    paths: [/var/log/a.log]\n";

// The ${ES_PWD} reference must become a Secret and must not appear in any written file. The index
// and template options are dropped with warnings. Output warnings come first, before the input's
// conversion warning.
TEST(BeatsOutput, ElasticsearchWithAKeystorePassword) {
  const BeatsImport imported = one_file(std::string(kLogInput) +
                                        "output.elasticsearch:\n  hosts: ['es:9200']\n  password: ${ES_PWD}\n"
                                        "  index: x\n  template.name: t\n");
  EXPECT_EQ(imported.path, "layers/imported/filebeat.toml");
  EXPECT_EQ(imported.instances, std::vector<std::string>{"inputs.log-1"});
  EXPECT_EQ(file_paths(imported),
            (std::vector<std::string>{"routes/imported-filebeat.toml", "secrets/imported_filebeat_password.toml"}));
  EXPECT_EQ(imported.secrets, std::vector<std::string>{"imported_filebeat_password"});
  EXPECT_EQ(imported.warnings,
            (std::vector<std::string>{
                "filebeat.yml: output.elasticsearch.index is not imported: Elastic Agent writes data streams",
                "filebeat.yml: output.elasticsearch.template is not imported: Elastic Agent writes data streams",
                "filebeat.yml: output.elasticsearch.password (a keystore or environment reference) is now Secret "
                "imported_filebeat_password: set its value",
                "filebeat.yml: input log-1: log converted to filestream; files are read again from the start unless "
                "their state is migrated"}));
  // files[0] is the route and files[1] is the secret, as the path check above fixes.
  const std::string& route = imported.files[0].second;
  EXPECT_TRUE(has(route, "kind = \"Route\"")) << route;
  EXPECT_TRUE(has(route, "password = { secretRef = \"imported_filebeat_password\" }")) << route;
  EXPECT_TRUE(has(route, "type = \"elasticsearch\"")) << route;
  EXPECT_FALSE(has(route, "ES_PWD")) << route;
  const std::string& secret = imported.files[1].second;
  EXPECT_TRUE(has(secret, "description = \"Output credential imported from filebeat.yml\"")) << secret;
  EXPECT_FALSE(has(secret, "ES_PWD")) << secret;
  // The layer names the route twice: each input gets it as use_output, and the layer lists it
  // under routes.
  EXPECT_TRUE(has(imported.content, "use_output = \"imported-filebeat\"")) << imported.content;
  EXPECT_TRUE(has(imported.content, "routes = [\"imported-filebeat\"]")) << imported.content;
  // The layer and route texts must also load as spec files, not just contain the expected
  // substrings.
  EXPECT_TRUE(spec::load_spec_file(imported.path, imported.content).ok()) << imported.content;
  EXPECT_TRUE(spec::load_spec_file(imported.files[0].first, route).ok()) << route;
}

// Each case changes only the output section. The appended filestream input with an id adds no
// warnings, so every expected list holds only output-step warnings.
TEST(BeatsOutput, Cases) {
  struct Case {
    const char* name;
    const char* output;
    std::vector<std::string> warnings;  // of the output step
    std::vector<std::string> secrets;
  };
  // The imported output does not follow text order. In "two enabled", kafka is written first yet
  // elasticsearch is imported. In "console first", console beats elasticsearch and, being no Agent
  // output, leaves none imported. The disabled logstash is not counted in "2 enabled".
  const Case cases[] = {
      {"a plain password",
       "output.logstash:\n  password: hunter2\n",
       {"filebeat.yml: output.logstash.password (a value in the file) is now Secret imported_filebeat_password: set "
        "its "
        "value"},
       {"imported_filebeat_password"}},
      {"two enabled",
       "output:\n  kafka: {hosts: [k]}\n  elasticsearch: {}\n  logstash: {enabled: false}\n",
       {"filebeat.yml: 2 enabled outputs; only elasticsearch is imported"},
       {}},
      {"console",
       "output.console: {}\n",
       {"filebeat.yml: output.console is not an Elastic Agent output; not imported",
        "filebeat.yml: no output imported; attach a route to the layer"},
       {}},
      {"console first",
       "output:\n  console: {}\n  elasticsearch: {}\n",
       {"filebeat.yml: 2 enabled outputs; only console is imported",
        "filebeat.yml: output.console is not an Elastic Agent output; not imported",
        "filebeat.yml: no output imported; attach a route to the layer"},
       {}},
      {"none", "", {"filebeat.yml: no output imported; attach a route to the layer"}, {}},
      {"ssl passphrase",
       "output.elasticsearch.ssl:\n  key_passphrase: x\n  certificate: /c.pem\n",
       {"filebeat.yml: output.elasticsearch.ssl.key_passphrase (a value in the file) is now Secret "
        "imported_filebeat_ssl_key_passphrase: set its value"},
       {"imported_filebeat_ssl_key_passphrase"}},
  };
  for (const Case& c : cases) {
    const BeatsImport imported = one_file(std::string(c.output) + "filebeat.inputs: [{type: filestream, id: a}]\n");
    EXPECT_EQ(imported.warnings, c.warnings) << c.name;
    EXPECT_EQ(imported.secrets, c.secrets) << c.name;
  }
  // The ssl table becomes its own [spec.output.ssl] section. The certificate stays as written, and
  // the passphrase becomes a secretRef.
  const BeatsImport ssl = one_file(
      "output.elasticsearch.ssl:\n  key_passphrase: x\n  certificate: /c.pem\n"
      "filebeat.inputs: [{type: filestream, id: a}]\n");
  EXPECT_TRUE(has(ssl.files[0].second,
                  "[spec.output.ssl]\ncertificate = \"/c.pem\"\nkey_passphrase = { secretRef = "
                  "\"imported_filebeat_ssl_key_passphrase\" }\n"))
      << ssl.files[0].second;
  // With no output there is no route, so the layer has neither use_output nor routes, and no extra
  // files are written.
  const BeatsImport none = one_file("filebeat.inputs: [{type: filestream, id: a}]\n");
  EXPECT_FALSE(has(none.content, "use_output")) << none.content;
  EXPECT_FALSE(has(none.content, "routes")) << none.content;
  EXPECT_TRUE(none.files.empty());
}

// Traced ids: input 1 has no type, so it is log-1. Input 2 is a string and is skipped. "My Input!"
// slugs to my-input. The name '!!!' slugs to nothing, so the fallback udp-4 is used. The string
// 'false' does not disable foo-5. syslog-6 is disabled. The last input repeats my-input and
// replaces the earlier one.
TEST(BeatsInputs, IdsAndStreams) {
  const BeatsImport imported = one_file(
      "filebeat.inputs:\n"
      "  - paths: [/a]\n"
      "  - just text\n"
      "  - {type: tcp, id: My Input!, host: ':9000'}\n"
      "  - {type: udp, name: '!!!'}\n"
      "  - {type: foo, enabled: 'false'}\n"
      "  - {type: syslog, enabled: false}\n"
      "  - {type: tcp, id: My-Input}\n");
  // Instances come out sorted by key, not in input order.
  EXPECT_EQ(imported.instances,
            (std::vector<std::string>{"inputs.foo-5", "inputs.log-1", "inputs.my-input", "inputs.udp-4"}));
  EXPECT_EQ(imported.warnings,
            (std::vector<std::string>{
                "filebeat.yml: no output imported; attach a route to the layer",
                "filebeat.yml: input log-1: log converted to filestream; files are read again from the start unless "
                "their state is migrated",
                "filebeat.yml: input 2 is not a table; skipped",
                "filebeat.yml: input foo-5: input type foo kept as is; Elastic Agent may not run it",
                "filebeat.yml: input syslog-6 is disabled; not imported",
                "filebeat.yml: inputs.my-input appears twice; the later one is kept"}));
  EXPECT_TRUE(has(imported.content, "id = \"filestream-log-1\"")) << imported.content;
  EXPECT_TRUE(has(imported.content, "id = \"tcp-my-input\"")) << imported.content;
  // The enabled key is removed even when it is the string 'false' and the input is kept.
  EXPECT_FALSE(has(imported.content, "enabled")) << "enabled is dropped whatever its value";
}

// The index warning comes before the conversion warning because index is checked before the log
// conversion starts. Parser, renamed-option and unknown-option warnings follow in that order.
// tail_files warns only when true, so the first input's false value is dropped silently.
TEST(BeatsInputs, LogConversion) {
  const BeatsImport imported = one_file(
      "filebeat.inputs:\n"
      "  - type: log\n"
      "    id: app\n"
      "    paths: [/var/log/app.log]\n"
      "    index: app-%{+yyyy}\n"
      "    json.keys_under_root: true\n"
      "    json.message_key: msg\n"
      "    json.strange: 1\n"
      "    multiline: {pattern: '^\\[', negate: true, match: after, odd: 1}\n"
      "    scan_frequency: 10s\n"
      "    recursive_glob.enabled: false\n"
      "    backoff: 1s\n"
      "    max_backoff: 10s\n"
      "    backoff_factor: 2\n"
      "    tail_files: false\n"
      "    custom: x\n"
      "  - {type: log, id: tail, tail_files: true}\n");
  EXPECT_EQ(imported.warnings,
            (std::vector<std::string>{
                "filebeat.yml: no output imported; attach a route to the layer",
                "filebeat.yml: input app: index is not imported: Elastic Agent writes data streams",
                "filebeat.yml: input app: log converted to filestream; files are read again from the start unless "
                "their state is migrated",
                "filebeat.yml: input app: json.strange has no ndjson parser equivalent; not imported",
                "filebeat.yml: input app: multiline.odd has no multiline parser equivalent; not imported",
                "filebeat.yml: input app: backoff_factor has no filestream equivalent; not imported",
                "filebeat.yml: input app: custom is not a known log option; kept as is, check it",
                "filebeat.yml: input tail: log converted to filestream; files are read again from the start unless "
                "their state is migrated",
                "filebeat.yml: input tail: tail_files has no filestream equivalent (ignore_inactive comes closest); "
                "not imported"}));
  const std::string& text = imported.content;
  // keys_under_root: true gives an empty target. message_key is a known ndjson option and moves
  // into the parser.
  EXPECT_TRUE(has(text, "ndjson = { message_key = \"msg\", target = \"\" }")) << text;
  // The pattern ^\[ appears escaped twice here, once for C++ and once for TOML.
  EXPECT_TRUE(has(text, "multiline = { match = \"after\", negate = true, pattern = \"^\\\\[\", type = \"pattern\" }"))
      << text;
  // scan_frequency and recursive_glob.enabled both land in one nested prospector.scanner table.
  EXPECT_TRUE(has(text, "prospector]\nscanner = { check_interval = \"10s\", recursive_glob = false }\n")) << text;
  EXPECT_TRUE(has(text, "backoff = { init = \"1s\", max = \"10s\" }")) << text;
  EXPECT_TRUE(has(text, "id = \"filestream-app\"")) << text;
}

// The written type "other" is overwritten with winlog. The first log has no id, so its name is
// slugged, slash included, to microsoft-windows-sysmon-operational. The second uses id sec over
// its name.
TEST(BeatsInputs, WinlogEventLogs) {
  const BeatsImport imported = one_file(
      "winlogbeat.event_logs:\n  - name: Microsoft-Windows-Sysmon/Operational\n    type: other\n  - name: Security\n"
      "    id: sec\n",
      "winlogbeat.yml", BeatKind::Winlogbeat);
  EXPECT_EQ(imported.instances,
            (std::vector<std::string>{"inputs.microsoft-windows-sysmon-operational", "inputs.sec"}));
  EXPECT_TRUE(has(imported.content, "id = \"winlog-microsoft-windows-sysmon-operational\"")) << imported.content;
  EXPECT_TRUE(has(imported.content, "id = \"winlog-sec\"")) << imported.content;
  EXPECT_TRUE(has(imported.content, "type = \"winlog\"")) << imported.content;
}

// fields_under_root: true gives add_fields an empty target. The module entry {} has no module name
// and gives no warning. The leftover keys are reported in sorted order after the module warnings.
// setup.kibana is reported by its inner key.
TEST(BeatsInputs, GlobalProcessorsAndLeftovers) {
  const BeatsImport imported = one_file(
      "fields: {env: prod}\nfields_under_root: true\ntags: [a]\n"
      "processors:\n  - add_host_metadata: ~\n  - drop_fields: {fields: [x]}\n"
      "setup.kibana: {host: k}\nlogging.level: info\nname: shipper\nqueue: {}\n"
      "filebeat.modules: [{module: nginx}, {}]\nfilebeat.config.modules: {path: modules.d/*.yml}\n"
      "filebeat.inputs: [{type: filestream, id: a}]\n");
  EXPECT_EQ(imported.warnings,
            (std::vector<std::string>{
                "filebeat.yml: no output imported; attach a route to the layer",
                "filebeat.yml: module nginx needs its Elastic integration package; not imported",
                "filebeat.yml: module modules.d/*.yml needs its Elastic integration package; not imported",
                "filebeat.yml: logging.level is not imported", "filebeat.yml: name is not imported",
                "filebeat.yml: queue is not imported", "filebeat.yml: setup.kibana is not imported"}));
  EXPECT_TRUE(has(imported.content, "add_fields]\nfields = { env = \"prod\" }\ntarget = \"\"\n")) << imported.content;
  EXPECT_TRUE(has(imported.content, "add_tags = { tags = [\"a\"] }")) << imported.content;
  EXPECT_TRUE(has(imported.content, "add_host_metadata = {}")) << imported.content;
}

// Both files have the stem "a", so both get prefix a. Because there are several sources, every
// input id is prefixed, for example a-x. Their route and secret names collide, and the later
// file's copies get a -2 suffix.
TEST(BeatsImportSources, SeveralSourcesShareOneLayer) {
  const std::vector<BeatsSource> sources = {
      {"a.yml", "filebeat.inputs: [{paths: [/a]}, {type: tcp, id: x}]\noutput.elasticsearch: {password: p}\n", {}},
      {"a.yaml", "filebeat.inputs: [{paths: [/b]}, {type: tcp, id: x}]\noutput.elasticsearch: {password: q}\n", {}},
  };
  // The layer name "imported-x" is written to layers/imported/x.toml, without the imported-
  // prefix.
  const BeatsImport imported = build_beats_import(BeatKind::Filebeat, "imported-x", sources, {});
  EXPECT_EQ(imported.source, "a.yml, a.yaml");
  EXPECT_EQ(imported.path, "layers/imported/x.toml");
  EXPECT_EQ(imported.instances, (std::vector<std::string>{"inputs.a-log-1", "inputs.a-x"}));
  EXPECT_EQ(file_paths(imported),
            (std::vector<std::string>{"routes/imported-a.toml", "routes/imported-a-2.toml",
                                      "secrets/imported_a_password.toml", "secrets/imported_a_password-2.toml"}));
  const std::vector<std::string>& warnings = imported.warnings;
  // Duplicate warnings name the source file that repeats the key, here a.yaml.
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), "a.yaml: inputs.a-x appears twice; the later one is kept"),
            warnings.end());
  // The collision warnings are the last two, after all per-file warnings.
  EXPECT_EQ(std::vector<std::string>(warnings.end() - 2, warnings.end()),
            (std::vector<std::string>{
                "a.yaml and a.yml both map to routes/imported-a.toml; the one from a.yaml is written to "
                "routes/imported-a-2.toml",
                "a.yaml and a.yml both map to secrets/imported_a_password.toml; the one from a.yaml is written to "
                "secrets/imported_a_password-2.toml"}));
}

// Each test gets a fresh in-memory file system, so files added in one test are not seen by
// another.
class BeatsDirectory : public ::testing::Test {
 protected:
  MemoryFileSystem files;
};

TEST_F(BeatsDirectory, CandidatesAndIncludedInputs) {
  files.add_file("/etc/filebeat/a.yml",
                 "filebeat.config.inputs:\n  path: ${path.config}/inputs.d/*.yml\n"
                 "output.logstash: {hosts: [l]}\n");
  files.add_file("/etc/filebeat/.hidden.yml", "filebeat.inputs: [{type: tcp}]\n");
  files.add_file("/etc/filebeat/b.txt", "filebeat.inputs: [{type: tcp}]\n");
  files.add_file("/etc/filebeat/other.yml", "not: this beat\n");
  files.add_file("/etc/filebeat/inputs.d/one.yml", "- paths: [/one]\n- 5\n");
  files.add_file("/etc/filebeat/inputs.d/two.yml", "type: not a list\n");
  files.add_file("/etc/filebeat/inputs.d/skip.yaml", "- paths: [/skip]\n");
  const BeatsImport imported = import_beats_config(files, BeatKind::Filebeat, "/etc/filebeat", {});
  EXPECT_EQ(imported.source, "a.yml");
  EXPECT_EQ(imported.path, "layers/imported/filebeat.toml");
  // The log input from one.yml is input 1 because the main file has no inputs of its own, and
  // there is one source, so no prefix is added.
  EXPECT_EQ(imported.instances, std::vector<std::string>{"inputs.log-1"});
  EXPECT_EQ(imported.warnings,
            (std::vector<std::string>{
                "inputs.d/two.yml: not a list of inputs; skipped",
                "inputs.d/one.yml: input log-1: log converted to filestream; files are read again from the start "
                "unless their state is migrated",
                "inputs.d/one.yml: input 2 is not a table; skipped"}));
}

TEST_F(BeatsDirectory, IncludedInputsMissing) {
  files.add_file("/etc/filebeat.yml",
                 "filebeat.config.inputs:\n  path: inputs.d/*.yml\nfilebeat.inputs: [{type: tcp, id: t}]\n");
  const BeatsImport imported = import_beats_config(files, BeatKind::Filebeat, "/etc/filebeat.yml", {});
  EXPECT_EQ(imported.warnings[1],
            "filebeat.yml: filebeat.config.inputs (inputs.d/*.yml) are not imported; import the directory");
}

// Each directory fails at a different stage: no matching config, a missing path, a YAML syntax
// error, a top level that is a list, an empty input list, and bytes that are not UTF-8. The /w
// directory still imports as Winlogbeat.
TEST_F(BeatsDirectory, Failures) {
  files.add_file("/w/winlogbeat.yml", "winlogbeat.event_logs: [{name: Application}]\n");
  files.add_file("/bad/filebeat.yml", "filebeat: [\n");
  files.add_file("/list/filebeat.yml", "- filebeat:\n");
  files.add_file("/none/filebeat.yml", "filebeat.inputs: []\n");
  files.add_file("/utf/filebeat.yml", "filebeat:\xFF");
  EXPECT_EQ(error_of([&] { import_beats_config(files, BeatKind::Filebeat, "/w", {}); }), "no filebeat config in /w");
  EXPECT_EQ(error_of([&] { import_beats_config(files, BeatKind::Filebeat, "/missing", {}); }),
            "reading /missing: No such file or directory (os error 2)");
  EXPECT_EQ(error_of([&] { import_beats_config(files, BeatKind::Filebeat, "/bad", {}); }),
            "filebeat.yml: not valid YAML: line 2, column 1: end of sequence flow not found");
  EXPECT_EQ(error_of([&] { import_beats_config(files, BeatKind::Filebeat, "/list", {}); }),
            "filebeat.yml: the top level is not a table");
  EXPECT_EQ(error_of([&] { import_beats_config(files, BeatKind::Filebeat, "/none", {}); }),
            "none: no inputs to import");
  EXPECT_EQ(error_of([&] { import_beats_config(files, BeatKind::Filebeat, "/utf/filebeat.yml", {}); }),
            "reading /utf/filebeat.yml: stream did not contain valid UTF-8");
  EXPECT_EQ(import_beats_config(files, BeatKind::Winlogbeat, "/w", {}).instances,
            std::vector<std::string>{"inputs.application"});
}

}  // namespace
}  // namespace qm::importers
