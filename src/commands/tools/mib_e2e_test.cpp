// `quillctl mib` run as a program over the real MIB modules of the shared
// corpus, with no server and no configuration file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "api/testing/subprocess.h"
#include "commands/testing/test_context.h"
#include "core/json.h"
#include "core/toml_library.h"

namespace qm::commands {
namespace {

namespace fs = std::filesystem;
using api::testing::RunResult;
using platform::testing::TempDir;

// Root of the corpus. Tests use ietf or the whole tree as the working directory, so the file names
// below are relative to it.
const fs::path kCorpus = fs::path(QM_SHARED_DIR) / "corpora" / "mib";

// IF-MIB and the modules it imports, as a user would name them.
const std::vector<std::string> kIfMibFiles = {"SNMPv2-SMI.txt", "SNMPv2-TC.txt",      "SNMPv2-CONF.txt",
                                              "SNMPv2-MIB.txt", "IANAifType-MIB.txt", "IF-MIB.txt"};

RunResult run_in(const fs::path& dir, std::vector<std::string> args,
                 std::map<std::string, std::string> extra_env = {}) {
  // A fresh temporary HOME and XDG_CONFIG_HOME keep the configuration of whoever runs the tests
  // away from the program.
  TempDir home;
  api::testing::RunOptions options;
  options.env = {{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", (home.path() / "config").string()}};
  // std::map::insert skips keys that are already present, so extra_env can add variables but
  // cannot replace HOME or XDG_CONFIG_HOME.
  options.env.insert(extra_env.begin(), extra_env.end());
  options.working_dir = dir;
  return api::testing::run_quillctl(args, options);
}

// Returns args with more appended; args is taken by value, so the caller's vector is left
// unchanged.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::string golden(const std::string& name) {
  // Binary mode keeps the golden file's bytes, so line endings are compared exactly. A file that
  // cannot be opened reads as empty text.
  std::ifstream in(fs::path(QM_TESTDATA_DIR) / "mib" / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(MibProgram, TelegrafOptionsOfIfMib) {
  const std::vector<std::string> objects = {"--object", "sysUpTime", "--object", "ifTable", "--object", "ifXTable"};
  RunResult toml = run_in(kCorpus / "ietf", with(with({"mib", "--telegraf"}, objects), kIfMibFiles));
  EXPECT_EQ(toml.status, 0) << toml.err;
  EXPECT_EQ(toml.err, "");
  EXPECT_EQ(toml.out, golden("if-mib-telegraf.toml"));

  RunResult json = run_in(kCorpus / "ietf", with(with({"-o", "json", "mib", "--telegraf"}, objects), kIfMibFiles));
  EXPECT_EQ(json.status, 0) << json.err;
  std::optional<core::Json> document = core::parse_json(json.out);
  ASSERT_TRUE(document) << json.out;
  // The JSON run with the same arguments carries the same TOML text. It lists the modules in the
  // order their files were named, has no unresolved entries because every import is given, and
  // starts its objects with sysUpTime.
  EXPECT_EQ((*document)["telegraf"], toml.out);
  EXPECT_EQ((*document)["modules"],
            core::Json::array({"SNMPv2-SMI", "SNMPv2-TC", "SNMPv2-CONF", "SNMPv2-MIB", "IANAifType-MIB", "IF-MIB"}));
  EXPECT_EQ((*document)["unresolved"], core::Json::array());
  EXPECT_EQ((*document)["objects"][0]["name"], "sysUpTime");
}

// The instance key comes from the command line as it is; the TOML text
// escapes its control characters (DEL included) and reads back to it.
TEST(MibProgram, AnInstanceKeyWithControlCharactersReadsBack) {
  const std::string key =
      "a\x7f"
      "b\tc";
  RunResult result =
      run_in(kCorpus / "ietf", with({"mib", "--telegraf", "--instance", key, "--object", "sysUpTime"}, kIfMibFiles));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "[[spec.instances.\"a\\u007fb\\tc\".options.field]]\n"
            "name = \"sysUpTime\"\n"
            "oid = \"1.3.6.1.2.1.1.3.0\"\n"
            "# TimeTicks\n\n");
  // Parsing the output with the TOML library and looking up the raw key shows that the escapes
  // read back to the original key.
  toml::table table = toml::parse(result.out);
  const toml::array* fields = table["spec"]["instances"][key]["options"]["field"].as_array();
  ASSERT_NE(fields, nullptr);
  EXPECT_EQ(fields->size(), 1u);
}

TEST(MibProgram, AModuleWithoutItsImportsStillPrints) {
  RunResult result = run_in(kCorpus / "ietf", {"mib", "IF-MIB.txt", "--object", "ifStackStatus"});
  EXPECT_EQ(result.status, 0);
  // IF-MIB alone still resolves ifStackStatus and exits 0. Only linkDown and linkUp, which sit
  // under snmpTraps, are reported.
  EXPECT_EQ(result.err,
            "unresolved: linkDown (IF-MIB) is under snmpTraps, which no given file defines\n"
            "unresolved: linkUp (IF-MIB) is under snmpTraps, which no given file defines\n");
  EXPECT_EQ(result.out,
            "NAME           OID                     KIND    SYNTAX     ACCESS       UNITS\n"
            "ifStackStatus  1.3.6.1.2.1.31.1.2.1.3  column  RowStatus  read-create\n");
}

TEST(MibProgram, FailuresAndTheirStatus) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // The program joins names to its current directory as the system gives it.
  const std::string dir = fs::canonical(kCorpus / "ietf").string();
  // Errors the handler marks as usage, and parser errors, exit with 2; a missing file exits with
  // 1. Standard output stays empty in every case, and parser errors also print the usage text.
  const std::vector<Case> cases = {
      {{"mib", "IF-MIB.txt", "--telegraf"}, 2, "error: --telegraf needs --object NAME\n"},
      {{"mib", "IF-MIB.txt", "--object", "ifTabl"}, 2, "error: unknown object(s): ifTabl\n"},
      {{"-o", "json", "mib", "IF-MIB.txt", "--object", "ifTabl", "--object", "x"},
       2,
       "error: unknown object(s): ifTabl, x\n"},
      {{"mib", "IF-MIB.txt", "NO-SUCH-MIB.txt"},
       1,
       "error: " + dir + "/NO-SUCH-MIB.txt: No such file or directory (os error 2)\n"},
      {{"mib", "--object", "ifTable"},
       2,
       "error: the following required arguments were not provided:\n  <FILE>...\n\n"
       "Usage: quillctl mib [OPTIONS] <FILE>...\n\nFor more information, try '--help'.\n"},
  };
  for (const Case& c : cases) {
    RunResult result = run_in(kCorpus / "ietf", c.args);
    EXPECT_EQ(result.status, c.status) << ::testing::PrintToString(c.args);
    EXPECT_EQ(result.err, c.err) << ::testing::PrintToString(c.args);
    EXPECT_EQ(result.out, "") << ::testing::PrintToString(c.args);
  }
}

// Every module of the corpus but telegraf-testdata (which redefines standard
// modules), given by absolute path.
TEST(MibProgram, TheWholeCorpusResolves) {
  std::vector<std::string> args = {"-o", "json", "mib"};
  std::vector<std::string> paths;
  for (const std::string folder : {"ietf", "net-snmp", "vendor"}) {
    for (const auto& entry : fs::directory_iterator(kCorpus / folder)) {
      // Only regular files are taken, so directories and other entries in the folders are skipped.
      if (entry.is_regular_file()) paths.push_back(entry.path().string());
    }
  }
  // directory_iterator yields entries in no fixed order; sorting makes the argument list the same
  // on every run.
  std::sort(paths.begin(), paths.end());
  args.insert(args.end(), paths.begin(), paths.end());
  const std::map<std::string, std::string> expected = {
      {"sysDescr", "1.3.6.1.2.1.1.1"},          {"ifTable", "1.3.6.1.2.1.2.2"},
      {"ifXTable", "1.3.6.1.2.1.31.1.1"},       {"hrStorageUsed", "1.3.6.1.2.1.25.2.3.1.6"},
      {"memTotalReal", "1.3.6.1.4.1.2021.4.5"}, {"vrrpInstanceState", "1.3.6.1.4.1.9586.100.5.2.3.1.4"},
  };
  // Each expected name becomes an --object option, so only those objects are printed.
  for (const auto& [name, oid] : expected) args.insert(args.end(), {"--object", name});

  RunResult result = run_in(kCorpus, args);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  std::optional<core::Json> document = core::parse_json(result.out);
  ASSERT_TRUE(document);
  // The three folders together must give 87 modules, with nothing left unresolved.
  EXPECT_EQ((*document)["modules"].size(), 87u);
  EXPECT_EQ((*document)["unresolved"], core::Json::array());
  std::map<std::string, std::string> found;
  for (const core::Json& object : (*document)["objects"]) {
    const std::string name = object["name"].get<std::string>();
    // Only the expected names are kept; if a name appeared in more than one object, the last one
    // found would win.
    if (expected.contains(name)) found[name] = object["oid"].get<std::string>();
  }
  EXPECT_EQ(found, expected);
}

TEST(MibProgram, NeedsNothingOfTheServerConnection) {
  // mib never calls the server, so nothing the HTTP client would read (a CA
  // file, a server, a token) can stop it; the configuration is still read.
  const std::vector<std::string> args = {"mib", "--object", "sysUpTime", "SNMPv2-SMI.txt", "SNMPv2-MIB.txt"};
  // The run must still succeed and print sysUpTime when the CA file path does not exist.
  RunResult missing_ca = run_in(kCorpus / "ietf", args, {{"QUILLCTL_CA_CERT", "/nonexistent"}});
  EXPECT_EQ(missing_ca.status, 0) << missing_ca.err;
  EXPECT_NE(missing_ca.out.find("sysUpTime  1.3.6.1.2.1.1.3"), std::string::npos) << missing_ca.out;

  TempDir config;
  // The value after the equals sign is missing, which makes a TOML parse error, so the run fails
  // with status 1.
  const fs::path broken = config.write("config.toml", "current = \n");
  RunResult unreadable = run_in(kCorpus / "ietf", args, {{"QUILLCTL_CONFIG", broken.string()}});
  EXPECT_EQ(unreadable.status, 1);
  // rfind starting at position 0 checks that err begins with the reading error, whatever detail
  // the parser adds after it.
  EXPECT_EQ(unreadable.err.rfind("error: reading " + broken.string() + ": TOML parse error", 0), 0u) << unreadable.err;
}

}  // namespace
}  // namespace qm::commands
