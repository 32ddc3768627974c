// The spec model's pipeline over 10,000 generated spec files of every kind:
// TOML text to document, typed object, normalized value, comments and the
// canonical text. Compare with bench/spec_tomllib.py, which only parses the
// same files with Python's tomllib (run it on the directory this benchmark
// writes: QM_SPEC_CORPUS_DIR, default /tmp/qm-spec-corpus).
#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "bench_inputs.h"
#include "spec/canonical.h"
#include "spec/comments.h"
#include "spec/document.h"
#include "spec/normalize.h"
#include "spec/spec_text.h"
#include "spec/testing/spec_corpus.h"

namespace {

constexpr std::size_t kFiles = 10000;
const std::string kTemplates = std::string(QM_TESTDATA_DIR) + "/spec";

const std::vector<qm::spec::testing::GeneratedSpecFile>& corpus() {
  static const std::vector<qm::spec::testing::GeneratedSpecFile> files = [] {
    auto generated = qm::spec::testing::generate_spec_corpus(kTemplates, kFiles);
    const char* dir = std::getenv("QM_SPEC_CORPUS_DIR");
    qm::spec::testing::write_spec_corpus(dir != nullptr ? dir : "/tmp/qm-spec-corpus", generated);
    return generated;
  }();
  return files;
}

void run_files(benchmark::State& state, bool render) {
  const auto& files = corpus();
  if (qm::bench::skipped_without_input(state, files.size(), "the spec files of " + kTemplates)) return;
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& file : files) {
      qm::core::Json document = qm::spec::parse_spec_toml(file.text);
      qm::spec::SpecObject object = qm::spec::parse_spec_document(document);
      if (render) {
        qm::core::Json normalized = qm::spec::normalize_spec_object(object);
        std::string canonical =
            qm::spec::render_canonical_toml(normalized, object.kind, qm::spec::collect_document_comments(file.text));
        benchmark::DoNotOptimize(canonical);
      }
      benchmark::DoNotOptimize(object);
      bytes += file.text.size();
    }
  }
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(files.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// Text to typed object only.
void BM_SpecParseDocuments(benchmark::State& state) { run_files(state, false); }
// The whole pipeline up to the canonical text.
void BM_SpecParseNormalizeRender(benchmark::State& state) { run_files(state, true); }

BENCHMARK(BM_SpecParseDocuments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpecParseNormalizeRender)->Unit(benchmark::kMillisecond);

}  // namespace
