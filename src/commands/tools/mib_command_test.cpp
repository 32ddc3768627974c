/*
 * Runs run_mib_command against the MIB fixtures and temporary files, then checks the exact
 * standard output, standard error, error text and status of each run. Most tests go through
 * run_mib, which sets the working directory that relative file names are joined to, and the json
 * flag. The MibArguments tests go through the real parser of kMibCommand, so they also cover the
 * command-line values. Tables, Telegraf TOML and the JSON document are compared as whole strings,
 * so any change in column widths, key order or blank lines fails them. A failure must leave
 * standard output empty, and unresolved definitions go to standard error as lines.
 */
#include "commands/tools/mib_command.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "commands/framework/arg_parser.h"
#include "commands/testing/command_runs.h"
#include "core/error.h"
#include "core/json.h"
#include "mib/definitions.h"

namespace qm::commands {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::TempDir;
using testing::TestContext;

// Relative names in MibArgs::files resolve against this directory, because run_mib makes it the
// working directory.
const fs::path kFixtures = fs::path(QM_TESTDATA_DIR) / "mib";

// One run of the handler against the files of `dir`; `prepare` adjusts
// the context first.
Outcome run_mib(MibArgs args, bool json = false, const fs::path& dir = kFixtures,
                void (*prepare)(TestContext&) = nullptr) {
  TestContext t;
  t.ctx.working_dir = dir;
  t.ctx.json = json;
  // prepare runs after working_dir and json are set, so it can also change the streams, for
  // example by making out fail.
  if (prepare) prepare(t);
  // outcome_of collects what the handler writes, together with its status or error text; args is
  // moved because the handler takes MibArgs by value.
  const Outcome outcome = testing::outcome_of(t, [&] { return run_mib_command(std::move(args), t.ctx); });
  // No run made here may leave anything in outcome.requests, whatever else it does.
  EXPECT_TRUE(outcome.requests.empty());
  return outcome;
}

// Fills MibArgs in the order of its fields (objects, telegraf, instance, files) from arguments
// that put the files first, so reordering the fields of MibArgs means changing this brace
// initialiser too.
MibArgs files(std::vector<std::string> names, std::vector<std::string> objects = {}, bool telegraf = false,
              std::string instance = "inputs.snmp") {
  return MibArgs{std::move(objects), telegraf, std::move(instance), std::move(names)};
}

// ORPHAN-MIB adds these three lines on every run. Its definitions hang under vendorObjects, which
// no fixture defines, and orphanCount names its nearest unresolved parent instead of the missing
// root.
const std::string kOrphanLines =
    "unresolved: orphanScalars (ORPHAN-MIB) is under vendorObjects, which no given file defines\n"
    "unresolved: orphanCount (ORPHAN-MIB) is under orphanScalars, which could not be resolved\n"
    "unresolved: orphanName (ORPHAN-MIB) is under vendorObjects, which no given file defines\n";

// Only orphanMIB resolves in ORPHAN-MIB. The empty SYNTAX, ACCESS and UNITS cells of a node add no
// trailing spaces, because each row ends after its last non-empty cell.
const std::string kOrphanTable =
    "NAME       OID                KIND  SYNTAX  ACCESS  UNITS\n"
    "orphanMIB  1.3.6.1.4.1.99999  node\n";

// Rows for ifTable and everything below it. Column widths follow the widest cell among these rows
// only, which is why they are narrower than in the full listing of MINI-MIB.
const std::string kIfTableRows =
    "NAME           OID                   KIND    SYNTAX                         ACCESS          UNITS\n"
    "ifTable        1.3.6.1.2.1.2.2       table   SEQUENCE OF IfEntry            not-accessible\n"
    "ifEntry        1.3.6.1.2.1.2.2.1     row     IfEntry                        not-accessible\n"
    "ifIndex        1.3.6.1.2.1.2.2.1.1   column  InterfaceIndex                 read-only\n"
    "ifDescr        1.3.6.1.2.1.2.2.1.2   column  DisplayString (SIZE (0..255))  read-only\n"
    "ifPhysAddress  1.3.6.1.2.1.2.2.1.6   column  PhysAddress                    read-only\n"
    "ifInOctets     1.3.6.1.2.1.2.2.1.10  column  Counter32                      read-only       octets\n";

// A scalar's Telegraf oid is its OID with .0 appended (1.3.6.1.2.1.1.3 becomes 1.3.6.1.2.1.1.3.0),
// followed by its syntax as a comment line and then a blank line.
const std::string kSysUpTimeOption =
    "name = \"sysUpTime\"\n"
    "oid = \"1.3.6.1.2.1.1.3.0\"\n"
    "# TimeTicks\n\n";

// Each value of the command line reaches the run: the files in order (each
// one read), the objects in order, --telegraf and --instance.
TEST(MibArguments, ReadFromTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    std::string error;
  };
  // Options and file names are mixed freely because the parser handles them. In the second case
  // the field of sysUpTime comes out before the table of ifTable, although ifTable is named first.
  // The row ifEntry gets no block of its own, ifDescr gets is_tag, and ifPhysAddress gets the
  // hwaddr conversion.
  const std::vector<Case> cases = {
      {{"mib", "ORPHAN-MIB"}, kOrphanTable, kOrphanLines, ""},
      {{"mib", "--object", "ifTable", "MINI-MIB", "--object", "sysUpTime", "ORPHAN-MIB", "--telegraf", "--instance",
        "inputs.snmp.core"},
       "[[spec.instances.\"inputs.snmp.core\".options.field]]\n" + kSysUpTimeOption +
           "[[spec.instances.\"inputs.snmp.core\".options.table]]\n"
           "name = \"ifTable\"\n"
           "oid = \"1.3.6.1.2.1.2.2\"\n"
           "index_as_tag = true\n\n"
           "[[spec.instances.\"inputs.snmp.core\".options.table.field]]\n"
           "name = \"ifIndex\"\n"
           "oid = \"1.3.6.1.2.1.2.2.1.1\"\n"
           "# InterfaceIndex\n\n"
           "[[spec.instances.\"inputs.snmp.core\".options.table.field]]\n"
           "name = \"ifDescr\"\n"
           "oid = \"1.3.6.1.2.1.2.2.1.2\"\n"
           "is_tag = true\n"
           "# DisplayString (SIZE (0..255))\n\n"
           "[[spec.instances.\"inputs.snmp.core\".options.table.field]]\n"
           "name = \"ifPhysAddress\"\n"
           "oid = \"1.3.6.1.2.1.2.2.1.6\"\n"
           "conversion = \"hwaddr\"\n"
           "# PhysAddress\n\n"
           "[[spec.instances.\"inputs.snmp.core\".options.table.field]]\n"
           "name = \"ifInOctets\"\n"
           "oid = \"1.3.6.1.2.1.2.2.1.10\"\n"
           "# Counter32; units: octets\n\n",
       kOrphanLines,
       ""},
      {{"mib", "--telegraf", "--object", "sysUpTime", "MINI-MIB"},
       "[[spec.instances.\"inputs.snmp\".options.field]]\n" + kSysUpTimeOption,
       "",
       ""},
      {{"mib", "MINI-MIB", "MINI-MIB", "--object", "sysUpTime"},
       "NAME       OID              KIND    SYNTAX     ACCESS     UNITS\n"
       "sysUpTime  1.3.6.1.2.1.1.3  scalar  TimeTicks  read-only\n"
       "sysUpTime  1.3.6.1.2.1.1.3  scalar  TimeTicks  read-only\n",
       "",
       ""},
      {{"mib", "--object", "zz", "MINI-MIB", "--object", "yy"}, "", "", "unknown object(s): zz, yy"},
  };
  for (const Case& c : cases) {
    TestContext t;
    t.ctx.working_dir = kFixtures;
    // run_outcome parses c.args with kMibCommand and then calls its handler. The last case shows
    // that unknown names are listed in the order they were given.
    const Outcome outcome = testing::run_outcome(kMibCommand, c.args, t);
    const std::string label = ::testing::PrintToString(c.args);
    // A handler error appears as status -1 with its error text; a run that succeeds gives 0.
    EXPECT_EQ(outcome.status, c.error.empty() ? 0 : -1) << label;
    EXPECT_EQ(outcome.error, c.error) << label;
    EXPECT_EQ(outcome.out, c.out) << label;
    EXPECT_EQ(outcome.err, c.err) << label;
  }
}

// A missing file list, a missing --object value and a value given to the --telegraf flag are all
// refused by the parser with exit code 2, before the handler runs. The second case fails on the
// missing file, not on the handler's own --telegraf check.
TEST(MibArguments, ParseErrorsComeBeforeTheHandler) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  const std::vector<Case> cases = {
      {{"mib"}, "error: the following required arguments were not provided:"},
      {{"mib", "--telegraf", "--object", "ifTable"}, "error: the following required arguments were not provided:"},
      {{"mib", "A.txt", "--object"}, "error: a value is required for '--object <NAME>' but none was supplied"},
      {{"mib", "A.txt", "--telegraf=yes"},
       "error: unexpected value 'yes' for '--telegraf' found; no more were expected"},
  };
  for (const Case& c : cases) {
    const CliParseError error = testing::parse_error(kMibCommand, c.args);
    EXPECT_EQ(error.exit_code(), 2);
    // Only the first line is compared. When there is no newline, find returns npos and substr
    // keeps the whole text.
    EXPECT_EQ(error.text().substr(0, error.text().find('\n')), c.first_line);
  }
}

TEST(MibCommand, PrintsTablesAndTelegrafOptions) {
  struct Case {
    std::string label;
    MibArgs args;
    std::string out;
    std::string err;
  };
  // The full listing covers every kind the fixtures hold, from scalars to notification and
  // conformance entries. A long ACCESS or UNITS cell widens its column for every row. A selected
  // object brings every object whose OID lies below it. The orphan lines still reach standard
  // error when the selection contains none of ORPHAN-MIB's objects.
  const std::vector<Case> cases = {
      {"every object, with empty cells for missing values", files({"MINI-MIB"}),
       "NAME             OID                       KIND          SYNTAX                          ACCESS"
       "                 UNITS\n"
       "sysDescr         1.3.6.1.2.1.1.1           scalar        DisplayString (SIZE (0..255))   read-only\n"
       "sysUpTime        1.3.6.1.2.1.1.3           scalar        TimeTicks                       read-only\n"
       "sysSecret        1.3.6.1.2.1.1.50          scalar        Integer32                       not-accessible\n"
       "sysAgentAddress  1.3.6.1.2.1.1.51          scalar        IpAddress                       read-only\n"
       "ifNumber         1.3.6.1.2.1.2.1           scalar        Integer32                       read-only\n"
       "ifTable          1.3.6.1.2.1.2.2           table         SEQUENCE OF IfEntry             not-accessible\n"
       "ifEntry          1.3.6.1.2.1.2.2.1         row           IfEntry                         not-accessible\n"
       "ifIndex          1.3.6.1.2.1.2.2.1.1       column        InterfaceIndex                  read-only\n"
       "ifDescr          1.3.6.1.2.1.2.2.1.2       column        DisplayString (SIZE (0..255))   read-only\n"
       "ifPhysAddress    1.3.6.1.2.1.2.2.1.6       column        PhysAddress                     read-only\n"
       "ifInOctets       1.3.6.1.2.1.2.2.1.10      column        Counter32                       read-only"
       "              octets\n"
       "miniMIB          1.3.6.1.2.1.999           node\n"
       "ifMIBObjects     1.3.6.1.2.1.999.1         node\n"
       "ifXTable         1.3.6.1.2.1.999.1.1       table         SEQUENCE OF IfXEntry            not-accessible\n"
       "ifXEntry         1.3.6.1.2.1.999.1.1.1     row           IfXEntry                        not-accessible\n"
       "ifName           1.3.6.1.2.1.999.1.1.1.1   column        SnmpAdminString (SIZE (0..32))  read-only\n"
       "ifAlias          1.3.6.1.2.1.999.1.1.1.18  column        DisplayStringX                  read-write\n"
       "ifHidden         1.3.6.1.2.1.999.1.1.1.19  column        Integer32                       "
       "accessible-for-notify\n"
       "miniTraps        1.3.6.1.2.1.999.2         node\n"
       "linkDown         1.3.6.1.2.1.999.2.3       notification\n"
       "miniGroup        1.3.6.1.2.1.999.3         conformance\n",
       ""},
      {"an object and everything below it", files({"MINI-MIB"}, {"ifTable"}), kIfTableRows, ""},
      {"a file given twice yields its definitions twice", files({"MINI-MIB", "MINI-MIB"}, {"sysUpTime"}),
       "NAME       OID              KIND    SYNTAX     ACCESS     UNITS\n"
       "sysUpTime  1.3.6.1.2.1.1.3  scalar  TimeTicks  read-only\n"
       "sysUpTime  1.3.6.1.2.1.1.3  scalar  TimeTicks  read-only\n",
       ""},
      {"unresolved definitions go to standard error, whatever is selected",
       files({"MINI-MIB", "ORPHAN-MIB"}, {"ifTable"}), kIfTableRows, kOrphanLines},
      {"a file whose parent module is missing", files({"ORPHAN-MIB"}), kOrphanTable, kOrphanLines},
      {"telegraf options of a scalar", files({"MINI-MIB"}, {"sysUpTime"}, true),
       "[[spec.instances.\"inputs.snmp\".options.field]]\n"
       "name = \"sysUpTime\"\n"
       "oid = \"1.3.6.1.2.1.1.3.0\"\n"
       "# TimeTicks\n\n",
       ""},
      {"telegraf options under another instance key",
       files({"MINI-MIB", "ORPHAN-MIB"}, {"sysUpTime"}, true, "inputs.snmp.core"),
       "[[spec.instances.\"inputs.snmp.core\".options.field]]\n"
       "name = \"sysUpTime\"\n"
       "oid = \"1.3.6.1.2.1.1.3.0\"\n"
       "# TimeTicks\n\n",
       kOrphanLines},
      {"an instance key with control characters, escaped as TOML needs",
       files({"MINI-MIB"}, {"sysUpTime"}, true,
             "a\x7f"
             "b\x1b[0m"),
       "[[spec.instances.\"a\\u007fb\\u001b[0m\".options.field]]\n"
       "name = \"sysUpTime\"\n"
       "oid = \"1.3.6.1.2.1.1.3.0\"\n"
       "# TimeTicks\n\n",
       ""},
  };
  for (const Case& c : cases) {
    Outcome outcome = run_mib(c.args);
    // The error text is appended so that a case that fails shows why the handler refused it.
    EXPECT_EQ(outcome.status, 0) << c.label << ": " << outcome.error;
    EXPECT_EQ(outcome.out, c.out) << c.label;
    EXPECT_EQ(outcome.err, c.err) << c.label;
  }
}

TEST(MibCommand, PrintsTheJsonDocument) {
  // Selecting only ifInOctets still lists every given module and every unresolved definition,
  // because those come from the whole set, not from the selection.
  Outcome one = run_mib(files({"MINI-MIB", "ORPHAN-MIB"}, {"ifInOctets"}), true);
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.err, kOrphanLines);
  // Keys print in sorted order, not in the order mib_object_json sets them; the description
  // appears here but has no column in the table.
  EXPECT_EQ(one.out, R"({
  "modules": [
    "MINI-MIB",
    "ORPHAN-MIB"
  ],
  "objects": [
    {
      "access": "read-only",
      "description": "The total number of octets received on the interface.",
      "kind": "column",
      "module": "MINI-MIB",
      "name": "ifInOctets",
      "oid": "1.3.6.1.2.1.2.2.1.10",
      "syntax": "Counter32",
      "units": "octets"
    }
  ],
  "unresolved": [
    {
      "module": "ORPHAN-MIB",
      "name": "orphanScalars",
      "parent": "vendorObjects"
    },
    {
      "module": "ORPHAN-MIB",
      "name": "orphanCount",
      "parent": "orphanScalars"
    },
    {
      "module": "ORPHAN-MIB",
      "name": "orphanName",
      "parent": "vendorObjects"
    }
  ]
}
)");

  // With --telegraf the document also holds the TOML text that the plain
  // mode prints.
  for (bool telegraf : {false, true}) {
    Outcome outcome = run_mib(files({"MINI-MIB"}, {"ifTable"}, telegraf), true);
    EXPECT_EQ(outcome.status, 0) << outcome.error;
    std::optional<core::Json> document = core::parse_json(outcome.out);
    ASSERT_TRUE(document);
    std::vector<std::string> keys;
    // Collects the top-level keys in the order items() yields them, to be compared with the sorted
    // lists below.
    for (const auto& [key, value] : document->items()) keys.push_back(key);
    std::vector<std::string> names;
    for (const core::Json& object : (*document)["objects"]) names.push_back(object["name"].get<std::string>());
    EXPECT_EQ(names,
              (std::vector<std::string>{"ifTable", "ifEntry", "ifIndex", "ifDescr", "ifPhysAddress", "ifInOctets"}));
    // objects[1] is the row ifEntry, whose index array names its index column ifIndex.
    EXPECT_EQ((*document)["objects"][1]["index"], core::Json::array({"ifIndex"}));
    if (!telegraf) {
      EXPECT_EQ(keys, (std::vector<std::string>{"modules", "objects", "unresolved"}));
      continue;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"modules", "objects", "telegraf", "unresolved"}));
    // The telegraf value must equal, byte for byte, what a plain --telegraf run prints for the
    // same files and objects.
    EXPECT_EQ((*document)["telegraf"], run_mib(files({"MINI-MIB"}, {"ifTable"}, true)).out);
  }
}

TEST(MibCommand, FailuresLeaveStandardOutputEmpty) {
  struct Case {
    std::string label;
    MibArgs args;
    std::string error;
    bool usage;
  };
  const std::string dir = kFixtures.string();
  // Unknown names are reported before --telegraf is checked; usage is set only for those two kinds
  // of failure. A found name such as sysUpTime is left out of the list, while a repeated unknown
  // name appears each time. File errors give the path joined to the working directory with the
  // system message. The empty err after ORPHAN-MIB shows that no parsing took place.
  const std::vector<Case> cases = {
      {"a name matching no object", files({"MINI-MIB", "ORPHAN-MIB"}, {"ifTabl"}), "unknown object(s): ifTabl", true},
      {"every unknown name, in order", files({"MINI-MIB"}, {"ifTabl", "sysUpTime", "zz", "ifTabl"}),
       "unknown object(s): ifTabl, zz, ifTabl", true},
      {"unknown names fail before --telegraf is checked", files({"MINI-MIB"}, {"nope"}, true),
       "unknown object(s): nope", true},
      {"--telegraf without --object", files({"MINI-MIB"}, {}, true), "--telegraf needs --object NAME", true},
      {"a missing file, joined to the current directory", files({"missing.mib"}),
       dir + "/missing.mib: No such file or directory (os error 2)", false},
      {"every file is read before anything is parsed", files({"ORPHAN-MIB", "sub/missing.mib"}),
       dir + "/sub/missing.mib: No such file or directory (os error 2)", false},
      {"a directory", files({"MINI-MIB", "."}), dir + "/.: Is a directory (os error 21)", false},
      {"an absolute path stands alone", files({"/nonexistent/X-MIB"}),
       "/nonexistent/X-MIB: No such file or directory (os error 2)", false},
      {"a device without end is refused before any read", files({"/dev/zero"}), "/dev/zero: not a regular file", false},
  };
  for (const Case& c : cases) {
    Outcome outcome = run_mib(c.args);
    EXPECT_EQ(outcome.status, -1) << c.label;
    EXPECT_EQ(outcome.error, c.error) << c.label;
    EXPECT_EQ(outcome.usage, c.usage) << c.label;
    EXPECT_EQ(outcome.out, "") << c.label;
    EXPECT_EQ(outcome.err, "") << c.label;
  }
}

TEST(MibCommand, ReadsFilesAsTheyAre) {
  TempDir dir;
  dir.write("EMPTY", "");
  dir.write("LATIN-MIB",
            "LATIN-MIB DEFINITIONS ::= BEGIN\n"
            "IMPORTS OBJECT-TYPE, Integer32, enterprises FROM SNMPv2-SMI;\n"
            "latinCount OBJECT-TYPE\n"
            "    SYNTAX Integer32\n"
            "    MAX-ACCESS read-only\n"
            "    STATUS current\n"
            "    DESCRIPTION \"Caf\xE9 count\"\n"
            "    ::= { enterprises 4242 }\n"
            "END\n");
  // Sparse: refused by its size without being read.
  const fs::path huge = dir.write("HUGE-MIB", "");
  // One byte over kMaxMibSourceBytes, so the size check alone has to refuse it.
  fs::resize_file(huge, mib::kMaxMibSourceBytes + 1);

  Outcome empty = run_mib(files({"EMPTY"}), false, dir.path());
  EXPECT_EQ(empty.status, 0);
  // An empty file gives no objects, which leaves only the header row.
  EXPECT_EQ(empty.out, "NAME  OID  KIND  SYNTAX  ACCESS  UNITS\n");

  Outcome latin = run_mib(files({"LATIN-MIB"}), true, dir.path());
  EXPECT_EQ(latin.status, 0) << latin.error;
  std::optional<core::Json> document = core::parse_json(latin.out);
  ASSERT_TRUE(document);
  // The byte after Caf is not valid UTF-8, so it arrives as the replacement character; the rest of
  // the description is kept.
  EXPECT_EQ((*document)["objects"][0]["description"], "Caf\xEF\xBF\xBD count");
  // enterprises resolves although SNMPv2-SMI is not among the given files, which gives 1.3.6.1.4.1
  // followed by 4242.
  EXPECT_EQ((*document)["objects"][0]["oid"], "1.3.6.1.4.1.4242");

  // A file named with bytes that are not UTF-8, whose module takes the
  // file's name: the name is shown as text, those bytes replaced.
  const std::string odd_name = "odd\xFF.mib";
  dir.write(odd_name, "oddRoot OBJECT IDENTIFIER ::= { missingParent 1 }\n");
  Outcome odd = run_mib(files({odd_name}), true, dir.path());
  EXPECT_EQ(odd.status, 0) << odd.error;
  // The file name with its byte replaced appears both in this standard error line and in the JSON
  // unresolved entry below.
  EXPECT_EQ(odd.err, "unresolved: oddRoot (odd\uFFFD.mib) is under missingParent, which no given file defines\n");
  std::optional<core::Json> odd_document = core::parse_json(odd.out);
  ASSERT_TRUE(odd_document) << odd.out;
  EXPECT_EQ((*odd_document)["unresolved"][0]["module"], "odd\uFFFD.mib");

  // LATIN-MIB reads without trouble, yet the refusal of HUGE-MIB after it still leaves standard
  // output empty.
  Outcome too_large = run_mib(files({"LATIN-MIB", "HUGE-MIB"}), false, dir.path());
  EXPECT_EQ(too_large.error,
            (dir.path() / "HUGE-MIB").string() + ": larger than 16777216 bytes, the most a MIB file may hold");
  EXPECT_FALSE(too_large.usage);
  EXPECT_EQ(too_large.out, "");

  // Files each within their own limit that together pass the run's total:
  // the one that crosses it is refused, and nothing is printed.
  const fs::path full = dir.write("FULL-MIB", "");
  fs::resize_file(full, mib::kMaxMibSourceBytes);
  // With the limits the messages name, 67108864 / 16777216 gives four copies of FULL-MIB. After
  // LATIN-MIB and three copies, less than 16777216 bytes of the total remain, so the fourth copy,
  // exactly at the per-file limit, crosses it.
  std::vector<std::string> many(kMaxMibTotalBytes / mib::kMaxMibSourceBytes, "FULL-MIB");
  many.insert(many.begin(), "LATIN-MIB");
  Outcome past_total = run_mib(files(many), false, dir.path());
  EXPECT_EQ(past_total.error, (dir.path() / "FULL-MIB").string() +
                                  ": brings the files past 67108864 bytes together, the most one run reads");
  EXPECT_FALSE(past_total.usage);
  EXPECT_EQ(past_total.out, "");
}

// Definitions that no OID can hold are listed with their cause, and those
// below them name what could not be resolved; the rest of the module prints.
TEST(MibCommand, RefusedDefinitionsSayWhy) {
  // REFUSED-MIB holds sub-identifiers that are too large, negative, or named with an out-of-range
  // number. Each descendant of a refused definition names its direct parent and, when that
  // differs, the refused one above it, as bBigCount shows.
  Outcome outcome = run_mib(files({"REFUSED-MIB"}));
  EXPECT_EQ(outcome.status, 0) << outcome.error;
  EXPECT_EQ(outcome.err,
            "unresolved: bBig (REFUSED-MIB) has the sub-identifier 4294967296, outside 0..4294967295\n"
            "unresolved: bBigTable (REFUSED-MIB) is under bBig, which could not be resolved\n"
            "unresolved: bBigCount (REFUSED-MIB) is under bBigTable, below bBig, which could not be resolved\n"
            "unresolved: bNegative (REFUSED-MIB) has the sub-identifier -1, outside 0..4294967295\n"
            "unresolved: bNamed (REFUSED-MIB) has the sub-identifier 99999999999, outside 0..4294967295\n");
  // Only the presence of bLargest is checked, which shows that refused definitions do not stop the
  // rest of the module from printing.
  EXPECT_NE(outcome.out.find("bLargest"), std::string::npos) << outcome.out;
}

TEST(MibCommand, WriteFailures) {
  // Standard output failing is the command's error, after the unresolved
  // lines; standard error failing is ignored.
  Outcome out_fails = run_mib(files({"ORPHAN-MIB"}), false, kFixtures, [](TestContext& t) { t.out->failing = true; });
  // Standard output failing becomes the command's error, the system message of a broken pipe. The
  // unresolved lines still reach err, because they are written before the table.
  EXPECT_EQ(out_fails.error, "Broken pipe (os error 32)");
  EXPECT_EQ(out_fails.err, kOrphanLines);

  Outcome err_fails = run_mib(files({"ORPHAN-MIB"}), false, kFixtures, [](TestContext& t) { t.err->failing = true; });
  // A failing err changes neither the status nor the table that reaches out.
  EXPECT_EQ(err_fails.status, 0);
  EXPECT_EQ(err_fails.out, kOrphanTable);
}

}  // namespace
}  // namespace qm::commands
