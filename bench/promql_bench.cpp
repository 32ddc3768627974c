// The PromQL parser over the valid expressions of the published alert rule
// corpus: expressions and bytes per second.
//
// Beside the server's own parser (Go, current long-term release, default
// options, the same 1,154 expressions parsed in one process, best of 20 runs,
// on the machine of these figures): 6.6 ms for the corpus against 1.4 ms here.
// Each distinct regular expression is compiled by RE2 once per process
// (BM_RegexFirstSeen gives the cost of that first time, about 10 us; the
// corpus has 75 distinct ones), and its result remembered.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_inputs.h"
#include "spec/promql/check.h"
#include "spec/promql/parser.h"
#include "spec/promql/regex_check.h"

namespace {

const std::string kCorpus = std::string(QM_SHARED_DIR) + "/corpora/promql/published-alert-rules.jsonl";

std::vector<std::string> valid_corpus() {
  std::ifstream in(kCorpus);
  std::vector<std::string> exprs;
  std::string line;
  while (std::getline(in, line)) {
    std::string expr = nlohmann::json::parse(line).at("expr").get<std::string>();
    if (!qm::spec::promql::check_promql(expr)) exprs.push_back(std::move(expr));
  }
  return exprs;
}

void BM_ParseCorpus(benchmark::State& state) {
  const auto exprs = valid_corpus();
  if (qm::bench::skipped_without_input(state, exprs.size(), "the valid expressions of " + kCorpus)) return;
  std::size_t bytes = 0;
  for (const auto& expr : exprs) bytes += expr.size();
  for (auto _ : state) {
    for (const auto& expr : exprs) {
      auto ast = qm::spec::promql::parse_promql(expr);
      benchmark::DoNotOptimize(&ast.root());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
  state.SetItemsProcessed(static_cast<std::int64_t>(exprs.size() * state.iterations()));
  state.counters["expressions"] = static_cast<double>(exprs.size());
}
BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond);

// check_promql on a rendered alert rule, as template validation calls it.
void BM_CheckRenderedRule(benchmark::State& state) {
  const std::string rule =
      "(rate(errors_total[5m]) > on (host, check) group_left () max by (host, check) "
      "(max_over_time(quillmesh_use_max_rate{template=\"t\",template_version=\"v\"}[5m])))\n"
      "* on (host, check) group_left ()\n"
      "max by (host, check) (max_over_time(quillmesh_use_applied{template=\"t\",template_version=\"v\"}[5m]))";
  for (auto _ : state) benchmark::DoNotOptimize(qm::spec::promql::check_promql(rule));
  state.SetBytesProcessed(static_cast<std::int64_t>(rule.size() * state.iterations()));
}
BENCHMARK(BM_CheckRenderedRule);

// The first check of a pattern: RE2 parses and compiles it. Each round
// checks a pattern not seen before.
void BM_RegexFirstSeen(benchmark::State& state) {
  std::size_t round = 0;
  for (auto _ : state) {
    const std::string pattern = ".*thanos-query-" + std::to_string(round++) + ".*|(?i)api-[a-z]+";
    benchmark::DoNotOptimize(qm::spec::promql::check_regex(pattern));
  }
}
BENCHMARK(BM_RegexFirstSeen);

}  // namespace
