// Every real configuration of the shared corpus imports without crashing,
// whether it converts or fails with a message, and every file an import
// returns either loads as a spec file or carries the spec model's findings
// as its warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "core/error.h"
#include "importers/beats_import.h"
#include "importers/hiera_import.h"
#include "importers/telegraf_import.h"
#include "importers/vector_import.h"
#include "platform/files.h"
#include "spec/loader.h"

namespace qm::importers {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpora = fs::path(QM_SHARED_DIR) / "corpora";

// Each file and directory below the corpus folder, in path order.
std::vector<fs::path> entries_below(const fs::path& dir) {
  std::vector<fs::path> out{dir};
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The file loads, or the load's first finding is among its warnings.
void expect_loads_or_warns(const std::string& path, const std::string& content,
                           const std::vector<std::string>& warnings, const fs::path& input) {
  const spec::SpecResult<spec::SpecFile> loaded = spec::load_spec_file(path, content);
  if (loaded.ok()) return;
  const core::Diagnostic& first = loaded.diagnostics().front();
  const std::string warning = first.path.value_or("") + ": " + first.message;
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), warning), warnings.end())
      << input << " gave " << path << " that does not load: " << warning;
}

struct Outcome {
  int imported = 0;
  int refused = 0;
};

void run_over(const fs::path& dir, Outcome& outcome, const std::function<void(const fs::path&)>& import) {
  for (const fs::path& input : entries_below(dir)) {
    try {
      import(input);
      ++outcome.imported;
    } catch (const core::Error&) {
      ++outcome.refused;
    }
  }
}

void check_files(const std::vector<ImportedFile>& files, const fs::path& input) {
  for (const ImportedFile& file : files) expect_loads_or_warns(file.path, file.content, file.warnings, input);
}

TEST(ImportCorpus, Telegraf) {
  Outcome outcome;
  run_over(kCorpora / "telegraf", outcome, [](const fs::path& input) {
    check_files(import_telegraf_config(platform::real_file_system(), input, {}), input);
  });
  EXPECT_GT(outcome.imported, 50);
}

TEST(ImportCorpus, Vector) {
  Outcome outcome;
  run_over(kCorpora / "vector", outcome, [](const fs::path& input) {
    check_files(import_vector_config(platform::real_file_system(), input, {}), input);
  });
  EXPECT_GT(outcome.imported, 40);
}

TEST(ImportCorpus, Hiera) {
  Outcome outcome;
  run_over(kCorpora / "hiera", outcome, [](const fs::path& input) {
    check_files(import_hiera_data(platform::real_file_system(), input, {}).files, input);
  });
  EXPECT_GT(outcome.refused, 5);
}

TEST(ImportCorpus, Beats) {
  Outcome outcome;
  for (BeatKind kind : {BeatKind::Filebeat, BeatKind::Winlogbeat}) {
    run_over(kCorpora / "beats", outcome, [&](const fs::path& input) {
      const BeatsImport imported = import_beats_config(platform::real_file_system(), kind, input, {});
      expect_loads_or_warns(imported.path, imported.content, imported.warnings, input);
      for (const auto& [path, text] : imported.files) expect_loads_or_warns(path, text, imported.warnings, input);
    });
  }
  EXPECT_GT(outcome.imported, 5);
}

}  // namespace
}  // namespace qm::importers
