// The loader over the spec corpus (every file loads to its canonical text)
// and over the failing fixtures of testdata/spec-invalid, whose expected
// findings stand in their "# expect:" lines, in the loader's sorted order.
#include "spec/loader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "spec/model_test_support.h"
#include "spec/test_support.h"

namespace qm::spec {
namespace {

namespace fs = std::filesystem;

using testing::tree_files;
using testing::TreeFile;

// "code | message | path", with " | line N" when the finding has a line;
// a finding that is not a syntax-level error of `file` is marked.
std::vector<std::string> describe(const Diagnostics& findings, std::string_view file) {
  std::vector<std::string> lines;
  for (const core::Diagnostic& d : findings) {
    std::string line = d.code + " | " + d.message + " | " + d.path.value_or("<none>");
    if (d.line) line += " | line " + std::to_string(*d.line);
    // Any other level or severity, a file other than the fixture's own, or a host, agent or
    // artifact field marks the line, so it cannot match an expect line.
    if (d.level != core::Level::L0 || d.severity != core::Severity::Error || d.file != file || d.host || d.agent_kind ||
        d.agent_version || d.artifact_hash) {
      line += " | <unexpected fields>";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> expected_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  const std::string marker = "# expect: ";
  while (std::getline(in, line)) {
    // Only lines that begin with the exact marker count, and the marker itself is cut off.
    if (line.starts_with(marker)) lines.push_back(line.substr(marker.size()));
  }
  return lines;
}

TEST(LoadSpecFile, CorpusLoadsToItsCanonicalText) {
  const auto files = tree_files(fs::path(QM_TESTDATA_DIR) / "spec");
  // A floor on the number of files keeps the test from passing when the directory is missing or
  // empty.
  ASSERT_GE(files.size(), 20u);
  for (const TreeFile& file : files) {
    SCOPED_TRACE(file.path);
    SpecResult<SpecFile> loaded = load_spec_file(file.path, file.text);
    ASSERT_TRUE(loaded.ok()) << ::testing::PrintToString(describe(loaded.diagnostics(), file.path));
    const SpecFile& spec_file = loaded.value();
    EXPECT_EQ(spec_file.path, file.path);
    // The test-side pipeline must give the same object and text as the loader.
    testing::Rendered model = testing::render_text(file.text);
    EXPECT_EQ(spec_file.object, model.object);
    EXPECT_EQ(spec_file.canonical, model.canonical);
    // The canonical text loads again to the same object and the same text.
    SpecResult<SpecFile> again = load_spec_file(file.path, spec_file.canonical);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value().object, spec_file.object);
    EXPECT_EQ(again.value().canonical, spec_file.canonical);
    SpecResult<std::string> canonical = canonicalize_spec_file(file.path, file.text);
    ASSERT_TRUE(canonical.ok());
    EXPECT_EQ(canonical.value(), spec_file.canonical);
    // A file that loads must also give no findings through the findings-only entry point.
    EXPECT_EQ(spec_file_findings(file.path, file.text), Diagnostics{});
  }
}

TEST(LoadSpecFile, FailingFixturesGiveTheirSortedFindings) {
  const auto files = tree_files(fs::path(QM_TESTDATA_DIR) / "spec-invalid");
  ASSERT_GE(files.size(), 35u);
  for (const TreeFile& file : files) {
    SCOPED_TRACE(file.path);
    SpecResult<SpecFile> loaded = load_spec_file(file.path, file.text);
    ASSERT_FALSE(loaded.ok());
    const std::vector<std::string> expected = expected_lines(file.text);
    // A fixture without expect lines would otherwise never be compared against anything.
    ASSERT_FALSE(expected.empty()) << "fixture without # expect: lines";
    EXPECT_EQ(describe(loaded.diagnostics(), file.path), expected);
    SpecResult<std::string> canonical = canonicalize_spec_file(file.path, file.text);
    ASSERT_FALSE(canonical.ok());
    // All three entry points must report the same findings for a failing file.
    EXPECT_EQ(canonical.diagnostics(), loaded.diagnostics());
    EXPECT_EQ(spec_file_findings(file.path, file.text), loaded.diagnostics());
  }
}

// The first three stages each end the load with their one finding.
TEST(LoadSpecFile, EarlyStagesGiveOneFinding) {
  // This document parses, but its name "Web" and its empty owner both break the rules.
  const std::string bad_rules =
      "apiVersion = \"v1alpha1\"\nkind = \"Layer\"\n[metadata]\nname = \"Web\"\nowner = \"\"\n"
      "[spec]\nprecedence = 1\nagentKind = \"telegraf\"\nselector = {}\n";
  struct Case {
    std::string path;
    std::string text;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"/layers/a.toml", "not toml at all = =", {"spec.invalid_path | invalid spec path \"/layers/a.toml\" | <none>"}},
      {"layers/a.toml", "a = \"\xff\"\n" + bad_rules, {}},  // syntax: checked below
      {"layers/a.toml", "apiVersion = \"v1alpha1\"\nkind = \"Layer\"\n", {"spec.schema | missing [metadata] | <none>"}},
      {"bundles/a.toml",
       bad_rules,
       {"spec.wrong_directory | a Layer must live under layers/ | <none>",
        "spec.invalid_name | invalid Layer name \"Web\" | metadata.name",
        "spec.invalid_owner | owner \"\" is not a team slug | metadata.owner"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.text);
    SpecResult<SpecFile> loaded = load_spec_file(c.path, c.text);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(spec_file_findings(c.path, c.text), loaded.diagnostics());
    // The syntax finding is checked field by field, since its message is not pinned here.
    if (c.expected.empty()) {
      ASSERT_EQ(loaded.diagnostics().size(), 1u);
      const core::Diagnostic& d = loaded.diagnostics()[0];
      EXPECT_EQ(d.code, "spec.syntax");
      EXPECT_EQ(d.line, 1u);
      EXPECT_EQ(d.file, c.path);
      // A syntax finding has a line but no key path.
      EXPECT_FALSE(d.path);
    } else {
      EXPECT_EQ(describe(loaded.diagnostics(), c.path), c.expected);
    }
  }
}

TEST(SortDiagnostics, ByMessageBytesStableAndPrefixFirst) {
  auto finding = [](std::string code, std::string message) {
    core::Diagnostic d;
    d.code = std::move(code);
    d.message = std::move(message);
    return d;
  };
  // The expected order is 4, 3, 5, 2, 1, 6. "B" (0x42) comes before "a" (0x61). The two "a"s keep
  // their order 3, 5. "a" is a prefix of "ab", so it comes first. Byte 0xC3 comes after "b".
  Diagnostics list = {finding("1", "b"), finding("2", "ab"), finding("3", "a"),
                      finding("4", "B"), finding("5", "a"),  finding("6", "\xc3\xa9")};
  sort_diagnostics_by_message(list);
  std::vector<std::string> codes;
  for (const auto& d : list) codes.push_back(d.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"4", "3", "5", "2", "1", "6"}));
}

}  // namespace
}  // namespace qm::spec
