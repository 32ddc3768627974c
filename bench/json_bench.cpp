// Writing and parsing a large reply: a 40 MB document of records with
// strings, integers, doubles and nested objects, as list replies look.
#include <benchmark/benchmark.h>

#include "core/json.h"
#include "core/strict_json.h"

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

// Objects of many members read one after the other into one held value, as
// a listing reads the items of a page: every other object has other names,
// so each read both reuses and drops members. The time should grow as
// n log n with the members of an object.
void BM_ReadWideObjectsIntoOneValue(benchmark::State& state) {
  const auto members = static_cast<std::size_t>(state.range(0));
  std::string text = "[";
  for (char prefix : {'a', 'b', 'a'}) {
    if (text.size() > 1) text += ',';
    text += '{';
    for (std::size_t i = 0; i < members; ++i) {
      if (i > 0) text += ',';
      text += '"' + std::string(1, prefix) + std::to_string(i) + "\":" + std::to_string(i);
    }
    text += '}';
  }
  text += ']';
  for (auto _ : state) {
    qm::core::StrictJsonReader reader(text);
    qm::core::Json held;
    reader.read_seq("an array", [&](qm::core::SeqAccess& seq) {
      while (seq.next_element() != nullptr) reader.read_any_into(held);
    });
    benchmark::DoNotOptimize(held);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadWideObjectsIntoOneValue)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 18)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
