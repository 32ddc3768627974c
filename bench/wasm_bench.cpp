// One telegraf-parse run of the tool runner on the scripted test module
// (testdata/wasm/scripted.c), as the command does it: a new sandbox host,
// the request, the run, the response checks.
//
//   cold: an empty compiled-module folder, so the module is compiled;
//   warm: the compiled module is loaded from the folder (a second run).
// Warm must be a small fraction of cold: compiling is the costly step that
// the compiled-module cache saves.
//
// WarmLarge is the warm run of a module of a real parser's size (about
// 3 MB, bench/large_module.c): reading, checking and loading its compiled
// file, about 5.5 MB, is most of it. CompiledFileCheckLarge is the check
// of that file alone (compiled_file.h).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>

#include "commands/tools/tool_runners.h"
#include "platform/files.h"
#include "wasm/compiled_file.h"
#include "wasm/telegraf_protocol.h"

namespace {

namespace fs = std::filesystem;

constexpr char kReply[] = R"({"abi":1,"telegraf_version":"bench","results":[{"sample":"s","line_protocol":"m v=1i 1\n",
  "metrics":[{"name":"m","tags":{"host":"a"},"fields":{"v":1},"time":"1"}]}]})";

struct Folder {
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "qm-wasm-bench-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

qm::wasm::TelegrafParseRequest request() {
  qm::wasm::TelegrafParseRequest r;
  r.parser = "reply";
  r.default_time = "2024-05-01T10:00:00Z";
  r.samples = {{"s", qm::wasm::base64_encode(kReply)}};
  return r;
}

qm::commands::RunnerSetup setup(const fs::path& dir,
                                const fs::path& module = fs::path(QM_WASM_MODULES_DIR) / "scripted.wasm") {
  qm::commands::RunnerSetup s;
  s.compiled_dir = dir;
  s.module_bytes = qm::platform::real_file_system().read_file(module, 1 << 24);
  return s;
}

void BM_TelegrafParseCold(benchmark::State& state) {
  Folder folder;
  qm::commands::RunnerSetup s = setup(folder.path);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder.path);
    fs::create_directory(folder.path);
    state.ResumeTiming();
    benchmark::DoNotOptimize(qm::commands::run_telegraf_parse_blocking(s, request()));
  }
}
BENCHMARK(BM_TelegrafParseCold)->Unit(benchmark::kMillisecond);

void BM_TelegrafParseWarm(benchmark::State& state) {
  Folder folder;
  qm::commands::RunnerSetup s = setup(folder.path);
  qm::commands::run_telegraf_parse_blocking(s, request());  // compiles and stores
  for (auto _ : state) benchmark::DoNotOptimize(qm::commands::run_telegraf_parse_blocking(s, request()));
}
BENCHMARK(BM_TelegrafParseWarm)->Unit(benchmark::kMillisecond);

// The large module, compiled into its folder once for the cases below.
struct LargeModule {
  LargeModule() : runner(setup(folder.path, QM_LARGE_MODULE)) {
    qm::commands::run_telegraf_parse_blocking(runner, request());
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path)) compiled_file = entry.path();
  }
  Folder folder;
  qm::commands::RunnerSetup runner;
  fs::path compiled_file;
};

const LargeModule& large_module() {
  static const LargeModule module;
  return module;
}

void BM_TelegrafParseWarmLarge(benchmark::State& state) {
  const LargeModule& large = large_module();
  for (auto _ : state) benchmark::DoNotOptimize(qm::commands::run_telegraf_parse_blocking(large.runner, request()));
  state.counters["module_bytes"] = static_cast<double>(large.runner.module_bytes.size());
  state.counters["compiled_bytes"] = static_cast<double>(fs::file_size(large.compiled_file));
}
BENCHMARK(BM_TelegrafParseWarmLarge)->Unit(benchmark::kMillisecond);

// The check of that compiled file alone, read beforehand: a small part of
// WarmLarge.
void BM_CompiledFileCheckLarge(benchmark::State& state) {
  const std::string file = qm::platform::real_file_system().read_file(large_module().compiled_file, 1 << 30);
  for (auto _ : state) benchmark::DoNotOptimize(qm::wasm::checked_code(file));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_CompiledFileCheckLarge)->Unit(benchmark::kMillisecond);

}  // namespace
