// Every corpus file renders to a canonical text that renders to itself, and
// that an independent TOML reader reads back to the normalized value.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/json.h"
#include "spec/model_test_support.h"
#include "spec/testing/spec_corpus.h"

namespace qm::spec {
namespace {

namespace fs = std::filesystem;
using core::Json;
using testing::render_text;

// Reads the whole file in binary mode, so its bytes, line endings included, reach the renderer as
// stored.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every .toml file under the spec test data, at any depth, sorted so the order, and with it the
// numbered outputs below, does not depend on directory iteration order.
std::vector<fs::path> corpus_paths() {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(QM_TESTDATA_DIR) / "spec")) {
    if (entry.is_regular_file() && entry.path().extension() == ".toml") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Python's tomllib reading each file, as one JSON array in file order.
Json read_with_tomllib(const std::vector<fs::path>& files) {
  std::string command =
      "python3 -c 'import sys, tomllib, json; "
      "print(json.dumps([tomllib.load(open(p, \"rb\")) for p in sys.argv[1:]]))'";
  // Each path goes in as one quoted argument, and the script loads them in argument order, so
  // element i of the printed array belongs to files[i].
  for (const fs::path& file : files) command += " '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  // A failed popen gives a null Json, which the is_array assertion in the test then reports.
  if (pipe == nullptr) return Json();
  std::string output;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  pclose(pipe);
  return Json::parse(output);
}

TEST(CanonicalCorpus, EveryFileIsAFixedPointThatTomllibReadsBack) {
  const fs::path out_dir = fs::path(QM_BINARY_DIR) / "canonical_corpus";
  fs::create_directories(out_dir);
  std::vector<fs::path> written;
  std::vector<Json> normalized;
  for (const fs::path& path : corpus_paths()) {
    SCOPED_TRACE(path.string());
    // The second rendering starts from the first one's canonical text, and all three results must
    // match, so the canonical text is a fixed point.
    testing::Rendered first = render_text(read_file(path));
    testing::Rendered second = render_text(first.canonical);
    EXPECT_EQ(second.canonical, first.canonical);
    EXPECT_EQ(second.normalized, first.normalized);
    EXPECT_EQ(second.object, first.object);
    // Outputs are named by position (0.toml, 1.toml and so on), so written[i] and normalized[i]
    // line up with element i of tomllib's array.
    fs::path target = out_dir / (std::to_string(written.size()) + ".toml");
    std::ofstream(target, std::ios::binary) << first.canonical;
    written.push_back(target);
    normalized.push_back(first.normalized);
  }
  // Exactly 21 corpus files are expected, and a missing or extra file stops the test before Python
  // runs.
  ASSERT_EQ(written.size(), 21u);
  Json read_back = read_with_tomllib(written);
  ASSERT_TRUE(read_back.is_array());
  ASSERT_EQ(read_back.size(), normalized.size());
  for (std::size_t i = 0; i < normalized.size(); ++i) {
    EXPECT_EQ(read_back[i], normalized[i]) << written[i];
  }
}

// The benchmark's generated corpus: every file reads, and its canonical text
// is a fixed point.
TEST(CanonicalCorpus, GeneratedFilesRead) {
  auto files = testing::generate_spec_corpus(fs::path(QM_TESTDATA_DIR) / "spec", 63);
  ASSERT_EQ(files.size(), 63u);
  for (const auto& file : files) {
    SCOPED_TRACE(file.path);
    ASSERT_TRUE(is_valid_spec_path(file.path));
    testing::Rendered first = render_text(file.text);
    EXPECT_EQ(render_text(first.canonical).canonical, first.canonical);
  }
  EXPECT_EQ(files[21].path, "bundles/batch-21/system-metrics.toml");
  EXPECT_NE(files[21].text.find("name = \"system-metrics-21\""), std::string::npos);
}

}  // namespace
}  // namespace qm::spec
