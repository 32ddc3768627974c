// Translating the whole MIB corpus (ietf, net-snmp and vendor folders) as
// the mib command does: read every file, parse and resolve, select, and
// render the Telegraf options of every table.
//
// For comparison, Net-SNMP's translator over the same files (needs the
// Debian package snmp; not part of this program):
//   time snmptranslate -M "$DIRS" -m ALL -Tz > /dev/null
// with DIRS the three folders joined by ":"; bench/mib_compare.sh does it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench_inputs.h"
#include "mib/mib.h"

namespace {

namespace fs = std::filesystem;

const std::string kCorpus = std::string(QM_SHARED_DIR) + "/corpora/mib";
const std::string kCorpusInput = "the MIB modules of " + kCorpus + "/{ietf,net-snmp,vendor}";

// Every file of the three folders, sorted; nothing when a folder is missing
// or holds no file.
std::vector<std::string> corpus_paths() {
  std::vector<std::string> paths;
  for (const char* folder : {"ietf", "net-snmp", "vendor"}) {
    std::error_code error;
    std::size_t found = 0;
    for (fs::directory_iterator it(kCorpus + "/" + folder, error), end; !error && it != end; it.increment(error)) {
      if (it->is_regular_file()) {
        paths.push_back(it->path().string());
        ++found;
      }
    }
    if (error || found == 0) return {};
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<qm::mib::MibSource> read_sources(const std::vector<std::string>& paths) {
  std::vector<qm::mib::MibSource> sources;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    sources.push_back({path, text.str()});
  }
  return sources;
}

std::vector<std::string> table_names(const qm::mib::MibSet& set) {
  std::vector<std::string> names;
  for (const auto& object : set.objects)
    if (object.kind == qm::mib::MibObjectKind::Table) names.push_back(object.name);
  return names;
}

// Everything the command does for a whole-corpus translation.
void BM_TranslateCorpus(benchmark::State& state) {
  const auto paths = corpus_paths();
  if (qm::bench::skipped_without_input(state, paths.size(), kCorpusInput)) return;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto sources = read_sources(paths);
    const auto set = qm::mib::parse_mib_files(sources);
    const auto selected = qm::mib::select_mib_objects(set, {});
    const auto toml = qm::mib::render_telegraf_snmp_toml(set, table_names(set), "inputs.snmp");
    benchmark::DoNotOptimize(selected.data());
    benchmark::DoNotOptimize(toml.data());
    bytes = 0;
    for (const auto& s : sources) bytes += s.text.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
  state.counters["files"] = static_cast<double>(paths.size());
}
BENCHMARK(BM_TranslateCorpus)->Unit(benchmark::kMillisecond);

void BM_ParseAndResolveCorpus(benchmark::State& state) {
  const auto sources = read_sources(corpus_paths());
  if (qm::bench::skipped_without_input(state, sources.size(), kCorpusInput)) return;
  std::size_t objects = 0;
  for (auto _ : state) {
    const auto set = qm::mib::parse_mib_files(sources);
    objects = set.objects.size();
    benchmark::DoNotOptimize(set.objects.data());
  }
  state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_ParseAndResolveCorpus)->Unit(benchmark::kMillisecond);

void BM_RenderEveryTable(benchmark::State& state) {
  const auto set = qm::mib::parse_mib_files(read_sources(corpus_paths()));
  const auto names = table_names(set);
  if (qm::bench::skipped_without_input(state, names.size(), kCorpusInput)) return;
  for (auto _ : state) {
    const auto toml = qm::mib::render_telegraf_snmp_toml(set, names, "inputs.snmp");
    benchmark::DoNotOptimize(toml.data());
  }
  state.counters["tables"] = static_cast<double>(names.size());
}
BENCHMARK(BM_RenderEveryTable)->Unit(benchmark::kMillisecond);

}  // namespace
