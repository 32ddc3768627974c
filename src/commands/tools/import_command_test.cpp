/*
 * Tests of the import command, run in process through a TestContext rather than as a program. The
 * helpers parse_fact_mappings, check_import_prefix and write_import_items are called directly,
 * while the fixture tests parse whole command lines with run_import and then read back what landed
 * below the working copy. Each fixture test gets its own TempDir holding "wc/", marked as a
 * working copy by its base.json, and "in/" beside it for the inputs, so nothing an input check
 * reads lies inside the working copy.
 */
#include "commands/tools/import_command.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "commands/framework/arg_parser.h"
#include "commands/testing/command_runs.h"
#include "commands/testing/test_context.h"
#include "core/error.h"
#include "core/json.h"
#include "core/unicode.h"

namespace qm::commands {
namespace {

namespace fs = std::filesystem;
using core::Json;
using testing::Outcome;
using testing::read_file;
using testing::TempDir;
using testing::TestContext;

// Parses and runs one command line in `dir` (the current directory).
Outcome run_import(const std::vector<std::string>& args, const fs::path& dir, bool json = false) {
  TestContext t;
  t.ctx.working_dir = dir;
  t.ctx.json = json;
  const Outcome outcome = testing::run_outcome(kImportCommand, args, t);
  // Every run, whatever its status, must record no requests: the import works on local files only,
  // and a request here would mean a server call in one of the handlers.
  EXPECT_TRUE(outcome.requests.empty());
  return outcome;
}

// A working copy in a temporary directory, with the inputs beside it.
class ImportCommandTest : public ::testing::Test {
 protected:
  // Without this base.json the handlers stop at the first check with "not in a working copy";
  // ChecksComeInTheirOrder relies on tmp.path() itself not being one.
  void SetUp() override { tmp.write("wc/.quillmesh/base.json", "{\"revision\": 1}\n"); }
  fs::path wc() const { return tmp.path() / "wc"; }
  fs::path in(const std::string& relative) const { return tmp.path() / "in" / relative; }
  // Inputs go under "in/", a sibling of "wc/", so tests can pass either absolute paths from in()
  // or relative ones such as "../../in".
  void input(const std::string& relative, std::string_view text) const { tmp.write("in/" + relative, text); }
  std::string written(const std::string& relative) const { return read_file(wc() / relative); }

  TempDir tmp;
};

// Traced: " a = b=c" splits at the first "=" and trims both sides to a → "b=c"; "=x" keeps an
// empty VAR; "k=1" then "k=2" leaves k → "2"; "::datacenter" is kept with its colons.
TEST(ImportFacts, Mappings) {
  EXPECT_EQ(parse_fact_mappings({"::datacenter=dc", " a = b=c", "=x", "k=1", "k=2"}),
            (std::map<std::string, std::string>{{"", "x"}, {"::datacenter", "dc"}, {"a", "b=c"}, {"k", "2"}}));
  // The bad value comes after a good one, so the error is raised even when earlier values parsed,
  // and it names the value as given.
  try {
    parse_fact_mappings({"a=b", "role"});
    FAIL();
  } catch (const core::UsageError& error) {
    EXPECT_EQ(error.chain(), "--fact role: expected VAR=LABEL");
  }
}

// A trailing "/" or "//" is accepted, but an empty segment inside the path ("layers//x") is
// refused, as are a leading "/", "." and ".." segments and a backslash.
TEST(ImportPrefix, OnlyRelativeDirectoriesOfTheWorkingCopy) {
  for (const char* prefix : {"layers/imported", "layers/imported/", "layers/vector//", "a", "a.b/c-d"}) {
    EXPECT_NO_THROW(check_import_prefix(prefix)) << prefix;
  }
  for (const char* prefix : {"", "/", "/etc", "layers//x", "./layers", "layers/..", "../x", "a/./b", "a\\b"}) {
    EXPECT_THROW(check_import_prefix(prefix), core::UsageError) << prefix;
  }
  // The explicit length is needed: a plain char* literal would end at the NUL and test "a"
  // instead.
  EXPECT_THROW(check_import_prefix(std::string("a\0b", 3)), core::UsageError);
  // Hidden segments are refused as well, beyond the header's list, whether first, last or nested.
  for (const char* prefix : {".quillmesh/base", "layers/.git", ".hidden"}) {
    EXPECT_THROW(check_import_prefix(prefix), core::UsageError) << prefix;
  }
  try {
    check_import_prefix("x/.quillmesh/base");
    FAIL();
  } catch (const core::UsageError& error) {
    // The hidden-folder message quotes the whole prefix and then names the offending segment.
    EXPECT_EQ(error.chain(),
              "--prefix \"x/.quillmesh/base\": \".quillmesh\" is a hidden folder, which the spec tree does not hold");
  }
  try {
    check_import_prefix("../outside");
  } catch (const core::UsageError& error) {
    // The general message quotes the prefix and lists every refused form in one sentence.
    EXPECT_EQ(error.chain(),
              "--prefix \"../outside\": expected a relative path without empty, \".\" or \"..\" "
              "segments, backslashes or NUL");
  }
}

TEST_F(ImportCommandTest, TelegrafWritesAndReports) {
  input("telegraf.conf", "[agent]\n[[inputs.cpu]]\n");
  input("telegraf.d/extra.conf", "foo = 1\n[[inputs.mem]]\n");
  const Outcome text = run_import({"import", "telegraf", "../../in"}, wc() / ".quillmesh");
  EXPECT_EQ(text.error, "");
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out,
            "telegraf.conf \u2192 layers/imported/telegraf.toml (2 instance(s))\n"
            "telegraf.d/extra.conf \u2192 layers/imported/extra.toml (1 instance(s))\n"
            "  warning: top-level foo is not imported\n");
  // With no options, the layer gets the defaults name "imported-telegraf", precedence 400 and
  // owner "admins", and lands under layers/imported.
  const std::string defaults = written("layers/imported/telegraf.toml");
  EXPECT_NE(defaults.find("name = \"imported-telegraf\""), std::string::npos) << defaults;
  EXPECT_NE(defaults.find("precedence = 400"), std::string::npos) << defaults;
  EXPECT_NE(defaults.find("owner = \"admins\""), std::string::npos) << defaults;

  // Given the file itself rather than its folder, only telegraf.conf is imported; the trailing "/"
  // of the prefix does not double in the path, "-5" is a valid precedence, and "env=prod" becomes
  // a matchLabels selector.
  const Outcome json = run_import({"import", "telegraf", in("telegraf.conf").string(), "--prefix", "layers/y/",
                                   "--owner", "ops", "--precedence", "-5", "--selector", "env=prod"},
                                  wc(), true);
  EXPECT_EQ(json.status, 0) << json.error;
  // In JSON the instances are listed by name ("settings.agent" for [agent]), which the text form
  // only counts.
  EXPECT_EQ(core::parse_json(json.out),
            (Json{{"items", Json::array({Json{{"source", "telegraf.conf"},
                                              {"path", "layers/y/telegraf.toml"},
                                              {"instances", {"inputs.cpu", "settings.agent"}},
                                              {"warnings", Json::array()}}})}}));
  const std::string layer = written("layers/y/telegraf.toml");
  EXPECT_NE(layer.find("precedence = -5"), std::string::npos) << layer;
  EXPECT_NE(layer.find("owner = \"ops\""), std::string::npos) << layer;
  EXPECT_NE(layer.find("selector = { matchLabels = { env = \"prod\" } }"), std::string::npos) << layer;
}

// A second import rewrites a.toml with the new input, but b.toml from the first run stays although
// b.conf is gone: files no longer produced are never removed.
TEST_F(ImportCommandTest, ImportingAgainReplacesFilesOfTheSamePath) {
  input("a.conf", "[[inputs.cpu]]\n");
  input("b.conf", "[[inputs.mem]]\n");
  ASSERT_EQ(run_import({"import", "telegraf", in("").string()}, wc()).status, 0);
  input("a.conf", "[[inputs.disk]]\n");
  fs::remove(in("b.conf"));
  ASSERT_EQ(run_import({"import", "telegraf", in("").string()}, wc()).status, 0);
  EXPECT_NE(written("layers/imported/a.toml").find("inputs.disk"), std::string::npos);
  EXPECT_NE(written("layers/imported/b.toml").find("inputs.mem"), std::string::npos);
}

// Each case fails at its own check even though the input is missing too: the working copy first
// (an invalid selector outside one is not a usage error), then the selector, fact and prefix usage
// errors, each before any input is read.
TEST_F(ImportCommandTest, ChecksComeInTheirOrder) {
  const Outcome outside = run_import({"import", "telegraf", "x", "--selector", "!!"}, tmp.path());
  EXPECT_EQ(outside.error, "not in a working copy (run `quillctl spec pull` first)");
  EXPECT_FALSE(outside.usage);

  const Outcome selector = run_import({"import", "vector", "missing", "--selector", "a=(b"}, wc());
  EXPECT_TRUE(selector.usage);
  EXPECT_EQ(selector.error.substr(0, 18), "invalid selector: ");

  const Outcome fact = run_import({"import", "hiera", "missing", "--fact", "role"}, wc());
  EXPECT_TRUE(fact.usage);
  EXPECT_EQ(fact.error, "--fact role: expected VAR=LABEL");

  const Outcome prefix = run_import({"import", "filebeat", "missing", "--prefix", "../x"}, wc());
  EXPECT_TRUE(prefix.usage);

  const Outcome input_error = run_import({"import", "vector", "missing"}, wc());
  // Only once the options pass is the input read; the missing file fails with the system's reason,
  // and no layers folder is created.
  EXPECT_EQ(input_error.error, "reading " + (wc() / "missing").string() + ": No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(wc() / "layers"));
}

// Each Beats subcommand reads only its own beat's settings: winlogbeat finds none in a filebeat
// file and writes nothing, even though the file is valid for filebeat.
TEST_F(ImportCommandTest, BeatsSubcommandsReachTheirBeat) {
  input("filebeat.yml", "filebeat.inputs: [{type: tcp, id: t}]\n");
  const Outcome winlogbeat = run_import({"import", "winlogbeat", in("filebeat.yml").string()}, wc());
  EXPECT_EQ(winlogbeat.error, "no winlogbeat config in " + in("filebeat.yml").string());
  EXPECT_FALSE(fs::exists(wc() / "layers"));

  const Outcome filebeat = run_import({"import", "filebeat", in("filebeat.yml").string(), "--prefix", "layers/fb",
                                       "--owner", "ops", "--precedence", "+7"},
                                      wc());
  EXPECT_EQ(filebeat.status, 0) << filebeat.error;
  const std::string layer = written("layers/fb/filebeat.toml");
  EXPECT_NE(layer.find("precedence = 7"), std::string::npos) << layer;
  EXPECT_NE(layer.find("owner = \"ops\""), std::string::npos) << layer;
}

TEST_F(ImportCommandTest, LocalDirectory) {
  input("main/cpu.conf", "[[inputs.cpu]]\n[[inputs.mem]]\n");
  input("local/host.conf", "[[inputs.cpu]]\npercpu = true\n");
  input("local/bad.conf", "[global_tags]\n");
  input("empty/readme", "");
  // A --local folder without *.conf files fails the whole run before any write, though the main
  // folder itself imports fine.
  const Outcome failed = run_import({"import", "telegraf", in("main").string(), "--local", in("empty").string()}, wc());
  EXPECT_EQ(failed.error, "no *.conf files in " + in("empty").string());
  EXPECT_FALSE(fs::exists(wc() / "layers"));

  // bad.conf is removed so that the second run can succeed with host.conf as the local directory's
  // only file.
  fs::remove(in("local/bad.conf"));
  const Outcome json =
      run_import({"import", "telegraf", in("main").string(), "--local", in("local").string()}, wc(), true);
  // Files of --local are only compared with the main ones: an instance present in both becomes a
  // warning on the main file, and no file is written for host.toml.
  EXPECT_EQ(core::parse_json(json.out).value()["items"][0]["warnings"],
            Json::array({"inputs.cpu: inputs.cpu is also in the local directory (host.conf); side by side, Telegraf "
                         "runs both"}));
  EXPECT_FALSE(fs::exists(wc() / "layers/imported/host.toml"));
}

// Levels are taken in hierarchy order, so the node file comes first and carries the run's notes on
// the hierarchy; the file path joins the level's slug and the data file's name, e.g. Nodes +
// web01.yaml → layers/hiera/nodes/web01.toml.
TEST_F(ImportCommandTest, HieraNotesFollowTheFirstFile) {
  input("env/hiera.yaml",
        "version: 5\nhierarchy:\n  - {name: Nodes, path: 'nodes/%{trusted.certname}.yaml'}\n"
        "  - {name: Common, path: common.yaml}\n  - {name: Other, data_hash: json_data}\n");
  input("env/data/nodes/web01.yaml", "telegraf::inputs:\n  cpu: [{}]\n");
  input("env/data/common.yaml", "telegraf::inputs:\n  mem: [{}]\ntelegraf::package: x\n");
  const Outcome text = run_import({"import", "hiera", in("env").string()}, wc());
  EXPECT_EQ(text.status, 0) << text.error;
  EXPECT_EQ(text.out,
            "data/nodes/web01.yaml \u2192 layers/hiera/nodes/web01.toml (1 instance(s))\n"
            "  warning: level Other: only yaml_data with path, paths, glob or globs is imported; skipped\n"
            "  warning: telegraf::inputs is set at 2 levels with first-found lookup: in Puppet the most specific "
            "one replaces the others, as layers they add up; remove instances a more specific level drops with "
            "ensure = \"absent\"\n"
            "data/common.yaml \u2192 layers/hiera/common/common.toml (1 instance(s))\n"
            "  warning: telegraf::package is not a Telegraf setting the import knows; not imported\n");
  // Hiera takes neither --selector nor --precedence; both are usage errors for it.
  EXPECT_TRUE(run_import({"import", "hiera", in("env").string(), "--selector", "a=b"}, wc()).usage);
  EXPECT_TRUE(run_import({"import", "hiera", in("env").string(), "--precedence", "5"}, wc()).usage);
}

TEST_F(ImportCommandTest, AFailedWriteKeepsTheFilesBeforeIt) {
  // Five files written in name order; c.toml is made a directory beforehand so the third write
  // fails.
  for (const char* name : {"a", "b", "c", "d", "e"}) input(std::string("many/") + name + ".conf", "[[inputs.cpu]]\n");
  fs::create_directories(wc() / "layers/imported/c.toml");
  const Outcome outcome = run_import({"import", "telegraf", in("many").string()}, wc());
  // Printing follows all writes, so a failed write leaves empty output even though a.toml and
  // b.toml were written before it; d.toml is never tried.
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.error.substr(0, 8), "writing ");
  EXPECT_TRUE(fs::exists(wc() / "layers/imported/a.toml"));
  EXPECT_TRUE(fs::exists(wc() / "layers/imported/b.toml"));
  EXPECT_FALSE(fs::exists(wc() / "layers/imported/d.toml"));
}

// A name that slugs to nothing still gives a file, written where its path
// says, with the canonical check's diagnostics as its warnings; the other
// files of the run are written as usual.
TEST_F(ImportCommandTest, EveryReturnedFileIsWritten) {
  // "+++" slugs to nothing, giving the path "layers/imported/.toml", which is still written and
  // brings a warning from the canonical check.
  input("odd/+++.conf", "[[inputs.cpu]]\n");
  input("odd/a.conf", "[[inputs.mem]]\n");
  // A level name with no ASCII letters slugs to nothing, leaving "layers/hiera//common.toml"; the
  // file system joins that to layers/hiera/common.toml, and this case has no warning.
  input("hiera/hiera.yaml", "version: 5\nhierarchy:\n  - {name: \"\u0423\u0437\u043b\u044b\", path: common.yaml}\n");
  input("hiera/data/common.yaml", "telegraf::inputs:\n  cpu: [{}]\n");
  // A folder named "+++" gives filebeat's layer the same empty slug; filebeat counts "input(s)"
  // rather than instances.
  input("+++/filebeat.yml", "filebeat.inputs: [{type: tcp, id: t}]\n");
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::vector<std::string> written;  // below the working copy
  };
  const std::vector<Case> cases = {
      {{"import", "telegraf", in("odd").string()},
       "+++.conf \u2192 layers/imported/.toml (1 instance(s))\n"
       "  warning: : invalid spec path \"layers/imported/.toml\"\n"
       "a.conf \u2192 layers/imported/a.toml (1 instance(s))\n",
       {"layers/imported/.toml", "layers/imported/a.toml"}},
      {{"import", "hiera", in("hiera").string()},
       "data/common.yaml \u2192 layers/hiera//common.toml (1 instance(s))\n",
       {"layers/hiera/common.toml"}},
      {{"import", "filebeat", in("+++").string()},
       "filebeat.yml \u2192 layers/imported/.toml (1 input(s))\n"
       "  warning: filebeat.yml: no output imported; attach a route to the layer\n"
       "  warning: : invalid spec path \"layers/imported/.toml\"\n",
       {"layers/imported/.toml"}},
  };
  for (const Case& c : cases) {
    // The layers folder is cleared before each case so that the files checked are the ones this
    // run wrote.
    fs::remove_all(wc() / "layers");
    const Outcome outcome = run_import(c.args, wc());
    EXPECT_EQ(outcome.error, "") << c.args[1];
    EXPECT_EQ(outcome.status, 0) << c.args[1];
    EXPECT_EQ(outcome.out, c.out) << c.args[1];
    for (const std::string& path : c.written) EXPECT_TRUE(fs::is_regular_file(wc() / path)) << path;
  }
}

// A path that could lead out of the working copy stops the run before its
// first file, whichever file of the list holds it.
TEST(ImportItems, PathsThatCouldLeaveTheWorkingCopyWriteNothing) {
  struct Case {
    std::string path;
    // "linked" makes wc/linked a link to the elsewhere folder; any other value links that exact
    // path to elsewhere/x.toml.
    std::string link;  // below the working copy, to elsewhere or elsewhere/x.toml, when not empty
    std::string error;
  };
  TempDir tmp;
  const fs::path wc = tmp.path() / "wc";
  const fs::path elsewhere = tmp.path() / "elsewhere";
  // The quoted form escapes a backslash as "\\" and shows a NUL as "\0", so the error line stays
  // one readable line.
  const std::vector<Case> cases = {
      {"", "", "\"\" is not a valid spec path"},
      {(elsewhere / "x.toml").string(), "",
       core::quoted_form((elsewhere / "x.toml").string()) + " is not a valid spec path"},
      {"layers/../../elsewhere/x.toml", "", "\"layers/../../elsewhere/x.toml\" is not a valid spec path"},
      {"..", "", "\"..\" is not a valid spec path"},
      {"layers\\..\\x.toml", "", "\"layers\\\\..\\\\x.toml\" is not a valid spec path"},
      {std::string("layers/x\0.toml", 14), "", "\"layers/x\\0.toml\" is not a valid spec path"},
      {"linked/x.toml", "linked", (wc / "linked").string() + " is a symbolic link"},
      {"layers/x.toml", "layers/x.toml", (wc / "layers/x.toml").string() + " is a symbolic link"},
  };
  for (const Case& c : cases) {
    fs::remove_all(wc);
    fs::remove_all(elsewhere);
    fs::create_directories(wc / "layers");
    fs::create_directories(elsewhere);
    if (!c.link.empty()) fs::create_symlink(c.link == "linked" ? elsewhere : elsewhere / "x.toml", wc / c.link);
    // The harmful path is second, after a good one: a.toml must stay unwritten, showing that every
    // path is checked before the first write.
    std::vector<importers::ImportedFile> files(2);
    files[0].path = "layers/a.toml";
    files[1].path = c.path;
    TestContext t;
    const Outcome outcome = testing::outcome_of(t, [&] {
      return write_import_items(t.ctx, working_copy::WorkingCopy{wc, {}}, files);
    });
    EXPECT_EQ(outcome.error, c.error) << c.path;
    EXPECT_EQ(outcome.out, "") << c.path;
    EXPECT_FALSE(fs::exists(wc / "layers/a.toml")) << c.path;
    // An empty elsewhere shows no write went through a link, even when the link itself is the
    // final file.
    EXPECT_TRUE(fs::is_empty(elsewhere)) << c.path;
  }
}

TEST_F(ImportCommandTest, WritesStayInsideTheWorkingCopy) {
  input("a.conf", "[[inputs.cpu]]\n");
  fs::create_directories(tmp.path() / "elsewhere");
  // Here the layers folder itself is a link, and the error names that component rather than the
  // file below it.
  fs::create_symlink(tmp.path() / "elsewhere", wc() / "layers");
  const Outcome outcome = run_import({"import", "telegraf", in("a.conf").string()}, wc());
  EXPECT_EQ(outcome.error, (wc() / "layers").string() + " is a symbolic link");
  EXPECT_TRUE(fs::is_empty(tmp.path() / "elsewhere"));
}

// An empty list still returns 0: the text form prints nothing, while JSON prints an empty items
// array.
TEST(ImportItems, NothingToPrint) {
  TempDir tmp;
  TestContext t;
  working_copy::WorkingCopy working_copy{tmp.path(), {}};
  EXPECT_EQ(write_import_items(t.ctx, working_copy, {}), 0);
  EXPECT_EQ(t.out->text, "");
  t.ctx.json = true;
  EXPECT_EQ(write_import_items(t.ctx, working_copy, {}), 0);
  // The first call left the buffer empty, so it holds only the JSON document.
  EXPECT_EQ(t.out->text, "{\n  \"items\": []\n}\n");
}

// Escapes show in the text form as "\x1b" and "\x07", in the source and in warnings alike; with no
// instances set the count is 0, and the content is never printed.
TEST(ImportItems, ControlCharactersAreEscapedInText) {
  TempDir tmp;
  TestContext t;
  importers::ImportedFile file;
  file.source = "a\x1b[31m.conf";
  file.path = "layers/a.toml";
  file.content = "x";
  file.warnings = {"top-level \x1b]0;x\x07 is not imported"};
  EXPECT_EQ(write_import_items(t.ctx, working_copy::WorkingCopy{tmp.path(), {}}, {file}), 0);
  EXPECT_EQ(t.out->text,
            "a\\x1b[31m.conf \u2192 layers/a.toml (0 instance(s))\n"
            "  warning: top-level \\x1b]0;x\\x07 is not imported\n");
}

// Exit code 2 marks a grammar error and 0 a parse that passed; no handler runs here.
TEST(ImportGrammar, Forms) {
  const auto error_of = [](const std::vector<std::string>& args) {
    try {
      parse_command_line(testing::grammar_of(kImportCommand), args);
    } catch (const CliParseError& error) {
      return error.exit_code();
    }
    return 0;
  };
  EXPECT_EQ(error_of({"import"}), 2);
  EXPECT_EQ(error_of({"import", "telegraf"}), 2);
  EXPECT_EQ(error_of({"import", "telegraf", "d", "--precedence", "x"}), 2);
  // Precedence must fit a signed 64-bit integer: 2^63 is refused while -2^63, the smallest value,
  // is accepted.
  EXPECT_EQ(error_of({"import", "telegraf", "d", "--precedence", "9223372036854775808"}), 2);
  // --local belongs to telegraf alone and --fact to hiera alone, where it may repeat.
  EXPECT_EQ(error_of({"import", "filebeat", "d", "--local", "x"}), 2);
  EXPECT_EQ(error_of({"import", "winlogbeat", "d", "--fact", "a=b"}), 2);
  EXPECT_EQ(error_of({"import", "hiera", "d", "--fact", "a=b", "--fact", "c=d"}), 0);
  EXPECT_EQ(error_of({"import", "vector", "d", "--precedence", "-9223372036854775808"}), 0);
}

}  // namespace
}  // namespace qm::commands
