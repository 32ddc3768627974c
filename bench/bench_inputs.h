#pragma once
// Benchmarks over inputs read from files (the corpora beside the checkout,
// the fixtures of testdata/) never measure nothing: without their input they
// are skipped with an error that names it, instead of reporting 0 items in
// 0 ms.
#include <cstddef>
#include <string>

#include <benchmark/benchmark.h>

namespace qm::bench {

// True, with the benchmark skipped with an error naming `input`, when
// `count` (the files or items read from it) is 0. The caller returns.
inline bool skipped_without_input(benchmark::State& state, std::size_t count, const std::string& input) {
  if (count > 0) return false;
  state.SkipWithError(("no input: " + input + " (missing or empty)").c_str());
  return true;
}

}  // namespace qm::bench
