// Writing and parsing a large reply: a 40 MB document of records with
// strings, integers, doubles and nested objects, as list replies look.
#include <benchmark/benchmark.h>

#include "core/json.h"

namespace {

const qm::core::Json& large_document() {
  static const qm::core::Json document = [] {
    qm::core::Json items = qm::core::Json::array();
    std::size_t size = 0;
    for (int i = 0; size < 40'000'000; ++i) {
      qm::core::Json item = {
          {"id", "agent-" + std::to_string(i)},
          {"hostname", "host-" + std::to_string(i) + ".example.internal"},
          {"kind", "telegraf"},
          {"version", "1.30." + std::to_string(i % 10)},
          {"revision", i},
          {"cpu", i * 0.25 + 0.1},
          {"healthy", i % 3 != 0},
          {"labels", {{"env", "prod"}, {"team", "observability"}, {"note", "line\nbreak \"quoted\""}}},
          {"last_seen", "2024-05-01T10:00:00.123456Z"},
          {"errors", qm::core::Json::array({nullptr, -1, 1e-7})},
      };
      size += qm::core::to_compact_json(item).size();
      items.push_back(std::move(item));
    }
    return qm::core::Json{{"items", std::move(items)}, {"next_cursor", nullptr}};
  }();
  return document;
}

void BM_PrettyJson(benchmark::State& state) {
  const qm::core::Json& document = large_document();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = qm::core::to_pretty_json(document);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_PrettyJson)->Unit(benchmark::kMillisecond);

void BM_CompactJson(benchmark::State& state) {
  const qm::core::Json& document = large_document();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = qm::core::to_compact_json(document);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_CompactJson)->Unit(benchmark::kMillisecond);

void BM_ParseJson(benchmark::State& state) {
  const std::string text = qm::core::to_pretty_json(large_document());
  for (auto _ : state) {
    std::optional<qm::core::Json> value = qm::core::parse_json(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_ParseJson)->Unit(benchmark::kMillisecond);

}  // namespace
