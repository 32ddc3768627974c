// load_spec_file end to end over 10,000 generated spec files of every kind:
// path rule, text limits, document, rule checks (alert rules rendered and
// parsed as PromQL included), normalized object, comments and canonical
// text. The rule checks alone are measured too, over the built objects.
#include <filesystem>

#include <benchmark/benchmark.h>

#include "bench_inputs.h"
#include "spec/document.h"
#include "spec/loader.h"
#include "spec/object_rules.h"
#include "spec/spec_text.h"
#include "spec/testing/spec_corpus.h"

namespace {

// Corpus size handed to generate_spec_corpus, which may return fewer files when the templates are
// missing.
constexpr std::size_t kFiles = 10000;
const std::string kTemplates = std::string(QM_TESTDATA_DIR) + "/spec";

// Generated on first call and shared by both benchmarks, so generation happens before either timed
// loop and only once per process.
const std::vector<qm::spec::testing::GeneratedSpecFile>& corpus() {
  static const std::vector<qm::spec::testing::GeneratedSpecFile> files =
      qm::spec::testing::generate_spec_corpus(kTemplates, kFiles);
  return files;
}

// files/s is an iteration-invariant rate: files times iterations over elapsed time, so 10,000
// files over 2 iterations in 1 s reports 20,000 files/s. Bytes also count one pass per iteration.
void report(benchmark::State& state, std::size_t files, std::size_t bytes) {
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}

void BM_LoadSpecFiles(benchmark::State& state) {
  const auto& files = corpus();
  if (qm::bench::skipped_without_input(state, files.size(), "the spec files of " + kTemplates)) return;
  std::size_t bytes = 0;
  // An untimed pass that sums the bytes and proves every file loads; the first failure skips the
  // benchmark with that path, so the timed loop never measures failing loads.
  for (const auto& file : files) {
    bytes += file.text.size();
    if (!qm::spec::load_spec_file(file.path, file.text).ok()) {
      state.SkipWithError(("does not load: " + file.path).c_str());
      return;
    }
  }
  for (auto _ : state) {
    for (const auto& file : files) {
      auto loaded = qm::spec::load_spec_file(file.path, file.text);
      benchmark::DoNotOptimize(loaded);
    }
  }
  report(state, files.size(), bytes);
}
BENCHMARK(BM_LoadSpecFiles)->Unit(benchmark::kMillisecond);

void BM_ValidateSpecObjects(benchmark::State& state) {
  const auto& files = corpus();
  if (qm::bench::skipped_without_input(state, files.size(), "the spec files of " + kTemplates)) return;
  std::vector<qm::spec::SpecObject> objects;
  std::size_t bytes = 0;
  // Parsing happens here, outside the clock, so only validate_spec_object is timed; objects[i]
  // stays paired with files[i] by index.
  for (const auto& file : files) {
    objects.push_back(qm::spec::parse_spec_document(qm::spec::parse_spec_toml(file.text)));
    bytes += file.text.size();
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      auto findings = qm::spec::validate_spec_object(files[i].path, objects[i]);
      benchmark::DoNotOptimize(findings);
    }
  }
  report(state, files.size(), bytes);
}
BENCHMARK(BM_ValidateSpecObjects)->Unit(benchmark::kMillisecond);

}  // namespace
