// The output layer on a large agents listing: a reply of 100,000 agents as
// the server sends them (about 40 MB of pretty JSON), printed in JSON mode
// with print_json, read back with the JSON parser, and rendered as the
// agents table.
//
// For comparison, jq on the same document (Debian package jq; not part of
// this program): bench/output_compare.sh writes the document with
// QM_BENCH_DUMP and times `jq -S . FILE > /dev/null`.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "commands/fleet/fleet_views.h"
#include "commands/framework/context.h"
#include "commands/output/listing.h"
#include "commands/output/streams.h"
#include "core/json.h"

namespace {

using qm::core::Json;

constexpr int kAgents = 100000;

// Keeps nothing: only the size, so the compiler cannot drop the writes.
class NullWriter : public qm::platform::Writer {
 public:
  void write_all(std::string_view bytes) override { written += bytes.size(); }
  void flush() override {}
  std::size_t written = 0;
};

std::string hex(std::uint64_t seed, int digits) {
  std::string out;
  for (int i = 0; i < digits; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    out += "0123456789abcdef"[(seed >> 59) & 15];
  }
  return out;
}

Json make_agent(int i) {
  static const char* kinds[] = {"telegraf", "elastic-agent", "quillmesh-agent", "vector"};
  static const char* health[] = {"ok", "ok", "ok", "degraded", "failed"};
  static const char* sync[] = {"in_sync", "in_sync", "behind", "drift"};
  Json agent = {
      {"id", fmt::format("{}-{}-4{}-a{}-{}", hex(i, 8), hex(i + 1, 4), hex(i + 2, 3), hex(i + 3, 3), hex(i + 4, 12))},
      {"host_name", fmt::format("host-{:06}.dc{}.example.net", i, i % 7)},
      {"kind", kinds[i % 4]},
      {"version", fmt::format("1.{}.{}", 25 + i % 6, i % 4)},
      {"health", health[i % 5]},
      {"sync", sync[i % 4]},
      {"sync_reason", i % 4 == 3 ? Json("render failed") : Json(nullptr)},
      {"desired", {{"revision", 1200 + i % 50}, {"hash", hex(i * 3, 16)}}},
      {"applied", {{"revision", 1199 + i % 50}, {"hash", hex(i * 5, 16)}}},
      {"pending_approval", i % 97 == 0},
      {"quarantined", i % 211 == 0},
      {"last_seen_at", fmt::format("2024-05-01T10:{:02}:{:02}.{:06}Z", i / 60 % 60, i % 60, i)},
      {"labels", {{"env", i % 3 ? "prod" : "staging"}}},
  };
  return agent;
}

const Json& reply() {
  static const Json value = [] {
    Json items = Json::array();
    for (int i = 0; i < kAgents; ++i) items.push_back(make_agent(i));
    return Json{{"items", std::move(items)}, {"next_cursor", nullptr}};
  }();
  return value;
}

const std::string& reply_text() {
  static const std::string text = [] {
    std::string pretty = qm::core::to_pretty_json(reply()) + "\n";
    if (const char* dump = std::getenv("QM_BENCH_DUMP")) std::ofstream(dump, std::ios::binary) << pretty;
    return pretty;
  }();
  return text;
}

void BM_PrintJson(benchmark::State& state) {
  qm::commands::CommandContext ctx;
  auto writer = std::make_unique<NullWriter>();
  NullWriter* out = writer.get();
  ctx.out = std::move(writer);
  ctx.json = true;
  const Json& value = reply();
  for (auto _ : state) qm::commands::print_list_reply(ctx, value, qm::commands::agents_view());
  state.SetBytesProcessed(static_cast<std::int64_t>(out->written));
  state.counters["MB"] = double(reply_text().size()) / 1e6;
}
BENCHMARK(BM_PrintJson)->Unit(benchmark::kMillisecond);

void BM_ParseJson(benchmark::State& state) {
  const std::string& text = reply_text();
  for (auto _ : state) {
    std::optional<Json> parsed = qm::core::parse_json(text);
    if (!parsed) state.SkipWithError("the document did not parse");
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseJson)->Unit(benchmark::kMillisecond);

void BM_RenderAgentsTable(benchmark::State& state) {
  const Json& items = reply()["items"];
  std::size_t size = 0;
  for (auto _ : state) {
    std::string table = qm::commands::render_agents_table(items);
    size = table.size();
    benchmark::DoNotOptimize(table);
  }
  state.counters["MB"] = double(size) / 1e6;
}
BENCHMARK(BM_RenderAgentsTable)->Unit(benchmark::kMillisecond);

}  // namespace
