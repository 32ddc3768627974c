// The working copy at scale: `status` and `diff --stat` over a working copy
// of 10,000 spec files of which 1% are changed, and the three-way merge of
// two edits of a 100,000-line text (1% of the lines each, apart).
//
// From the second iteration on, status and diff find the unchanged files
// in the working copy's file cache.
//
// For comparison, git on the same inputs: bench/workcopy_compare.sh keeps
// them with QM_BENCH_DIR and times `git diff --no-index --stat` of the base
// snapshot against the working files, and `git merge-file -p`;
// bench/status_compare.sh times the program's `status` against `git status`
// on a tree of the same shape committed to git.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "commands/framework/arg_parser.h"
#include "commands/framework/command_record.h"
#include "commands/framework/command_row.h"
#include "commands/framework/context.h"
#include "commands/workcopy/workcopy_commands.h"
#include "diff/merge3.h"
#include "platform/io.h"

namespace {

namespace fs = std::filesystem;
using qm::commands::CommandContext;
using qm::commands::CommandRecord;

constexpr int kFiles = 10000;
constexpr int kLines = 100000;

class NullWriter : public qm::platform::Writer {
 public:
  void write_all(std::string_view bytes) override { written += bytes.size(); }
  void flush() override {}
  std::size_t written = 0;
};

std::string layer(int i, std::string_view owner) {
  return fmt::format(
      "apiVersion = \"v1alpha1\"\nkind = \"Layer\"\n\n[metadata]\nname = \"l{0}\"\nowner = \"{1}\"\n\n[spec]\n"
      "precedence = {2}\nagentKind = \"telegraf\"\nselector = {{}}\n\n[spec.instances.\"inputs.cpu\"]\n"
      "options = {{ percpu = true, totalcpu = true }}\n",
      i, owner, i % 90 + 10);
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The inputs, written once: QM_BENCH_DIR keeps them, else a temporary
// directory that goes with the process.
struct Inputs {
  Inputs() {
    const char* kept = std::getenv("QM_BENCH_DIR");
    dir = kept ? fs::path(kept) : fs::temp_directory_path() / fmt::format("qm-bench-workcopy-{}", ::getpid());
    remove = kept == nullptr;
    fs::remove_all(dir);
    const fs::path root = dir / "workcopy";
    write(root / ".quillmesh/base.json", "{\n  \"revision\": 1\n}\n");
    for (int i = 0; i < kFiles; ++i) {
      const std::string path = fmt::format("layers/team-{}/l{}.toml", i % 100, i);
      write(root / ".quillmesh/base" / path, layer(i, "web"));
      write(root / path, layer(i, i % 100 == 0 ? "platform" : "web"));
    }
    std::string base, ours, theirs;
    for (int i = 0; i < kLines; ++i) {
      const std::string line = fmt::format("key{} = \"value {}\"\n", i, i * 7 % 1000);
      base += line;
      ours += i % 100 == 0 ? fmt::format("key{} = \"ours {}\"\n", i, i) : line;
      theirs += i % 100 == 50 ? fmt::format("key{} = \"theirs {}\"\n", i, i) : line;
    }
    write(dir / "merge/base.txt", base);
    write(dir / "merge/ours.txt", ours);
    write(dir / "merge/theirs.txt", theirs);
    merge_base = std::move(base);
    merge_ours = std::move(ours);
    merge_theirs = std::move(theirs);
  }
  ~Inputs() {
    std::error_code ec;
    if (remove) fs::remove_all(dir, ec);
  }
  fs::path dir;
  bool remove = true;
  std::string merge_base, merge_ours, merge_theirs;
};

const Inputs& inputs() {
  static const Inputs value;
  return value;
}

// Runs the command line through the record, as the program does.
std::size_t run(const CommandRecord& record, const std::vector<std::string>& args) {
  qm::commands::CommandSpec root;
  root.name = "quillctl";
  root.group();
  root.add(qm::commands::command_spec_of(record));
  qm::commands::Matches matches = qm::commands::parse_command_line(root, args);
  auto [name, sub] = matches.take_subcommand();
  CommandContext ctx;
  auto writer = std::make_unique<NullWriter>();
  NullWriter* out = writer.get();
  ctx.out = std::move(writer);
  ctx.err = std::make_unique<NullWriter>();
  ctx.working_dir = inputs().dir / "workcopy";
  qm::commands::bind_command(sub)(ctx);
  return out->written;
}

void BM_Status(benchmark::State& state) {
  inputs();  // written before the clock starts
  std::size_t written = 0;
  for (auto _ : state) written = run(qm::commands::kStatusCommand, {"status"});
  state.counters["files"] = kFiles;
  state.counters["output_bytes"] = double(written);
}
BENCHMARK(BM_Status)->Unit(benchmark::kMillisecond);

void BM_DiffStat(benchmark::State& state) {
  inputs();
  std::size_t written = 0;
  for (auto _ : state) written = run(qm::commands::kDiffCommand, {"diff", "--stat"});
  state.counters["files"] = kFiles;
  state.counters["output_bytes"] = double(written);
}
BENCHMARK(BM_DiffStat)->Unit(benchmark::kMillisecond);

void BM_Merge3(benchmark::State& state) {
  const Inputs& in = inputs();
  std::size_t conflicts = 0;
  for (auto _ : state) {
    qm::diff::MergeResult result = qm::diff::merge3(in.merge_base, in.merge_ours, in.merge_theirs, "ours", "theirs");
    conflicts = result.conflicts;
    benchmark::DoNotOptimize(result.text);
  }
  if (conflicts != 0) state.SkipWithError("the edits were meant to merge cleanly");
  state.counters["lines"] = kLines;
}
BENCHMARK(BM_Merge3)->Unit(benchmark::kMillisecond);

}  // namespace
