// The JSON core against nlohmann-json and `jq -c .` on one 50 MB
// transcript-like document (sessions holding arrays of blocks with long
// strings), reading and writing, and its read beside simdjson's DOM parse of
// the same bytes (target: at least half simdjson's speed), also measured in
// alternating rounds at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "bench/jq_peer.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/heap.h"

#ifdef ORVEX_BENCH_SIMDJSON
#include <simdjson.h>
#endif

namespace {

const std::string& document() {
  static const std::string doc = [] {
    std::mt19937 rng(42);
    const std::string words[] = {"the", "agent", "wrote", "a", "function", "that", "reads", "files",
                                 "déjà", "vu", "naïve", "\"quoted\"", "path\\to\\file", "tab\there", "line\nbreak"};
    std::string out;
    orvex::json::Writer w(out);
    w.begin_array();
    int block_id = 0;
    while (out.size() < 50u * 1024 * 1024) {
      w.begin_object();
      w.key("id"), w.string("session-" + std::to_string(rng()));
      w.key("cwd"), w.string("/home/user/projects/orvex");
      w.key("contextUsed"), w.uint(rng() % 200000);
      w.key("blocks");
      w.begin_array();
      for (int b = 0; b < 40; ++b) {
        w.begin_object();
        w.key("id"), w.string("block-" + std::to_string(block_id++));
        w.key("kind"), w.string(b % 3 ? "assistant" : "user");
        std::string text;
        std::size_t len = 200 + rng() % 4000;
        while (text.size() < len) text += words[rng() % 15] + " ";
        w.key("text"), w.string(text);
        w.key("at"), w.uint(1700000000000ULL + rng());
        w.key("cost"), w.number((rng() % 100000) / 7.0);
        w.key("tools");
        w.begin_array();
        for (int t = 0; t < 3; ++t) {
          w.begin_object();
          w.key("name"), w.string("read_file");
          w.key("ok"), w.boolean(rng() % 2);
          w.key("args"), w.begin_object(), w.key("path"), w.string("src/main.cpp"), w.key("line"), w.uint(rng() % 900),
              w.end_object();
          w.end_object();
        }
        w.end_array();
        w.end_object();
      }
      w.end_array();
      w.end_object();
    }
    w.end_array();
    return out;
  }();
  return doc;
}

void BM_Read_Orvex(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto v = orvex::json::parse(doc);
    if (!v.ok()) state.SkipWithError(v.error().c_str());
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_Read_Orvex)->Unit(benchmark::kMillisecond);

void BM_Read_Nlohmann(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto j = nlohmann::json::parse(doc);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_Read_Nlohmann)->Unit(benchmark::kMillisecond);

#ifdef ORVEX_BENCH_SIMDJSON
// The DOM parse with its padded copy of the text made once, outside the loop.
void BM_Read_Simdjson(benchmark::State& state) {
  const std::string& doc = document();
  simdjson::padded_string padded(doc);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    auto error = parser.parse(padded).get(root);
    if (error) state.SkipWithError(simdjson::error_message(error));
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_Read_Simdjson)->Unit(benchmark::kMillisecond);
#endif

void BM_Write_Orvex(benchmark::State& state) {
  const std::string& doc = document();
  auto v = orvex::json::parse(doc).value();
  for (auto _ : state) {
    std::string out = orvex::json::to_text(v);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_Write_Orvex)->Unit(benchmark::kMillisecond);

void BM_Write_Nlohmann(benchmark::State& state) {
  const std::string& doc = document();
  auto j = nlohmann::json::parse(doc);
  for (auto _ : state) {
    std::string out = j.dump();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_Write_Nlohmann)->Unit(benchmark::kMillisecond);

// jq reads and writes the same file in one run (its figure is both ways).
void BM_ReadWrite_Jq(benchmark::State& state) {
  const std::string& doc = document();
  std::filesystem::path file = std::filesystem::temp_directory_path() / ("orvex-json-bench-" + std::to_string(getpid()) + ".json");
  std::ofstream(file, std::ios::binary) << doc;
  orvex::bench::jq_compact_loop(state, file, doc.size());
  std::filesystem::remove(file);
}
BENCHMARK(BM_ReadWrite_Jq)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

#ifdef ORVEX_BENCH_SIMDJSON
// The two reads in turns, one of each per round, so that a change in the
// machine's speed during the run falls on both alike; the ratio of their
// medians is the figure held against the target.
void read_beside_simdjson() {
  using Clock = std::chrono::steady_clock;
  constexpr int kRounds = 15;
  const std::string& doc = document();
  simdjson::padded_string padded(doc);
  simdjson::dom::parser parser;
  std::vector<double> ours, peer;
  auto ms_since = [](Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  for (int round = 0; round < kRounds + 1; ++round) {
    auto start = Clock::now();
    {
      auto v = orvex::json::parse(doc);
      if (!v.ok()) return (void)std::fprintf(stderr, "json_bench: %s\n", v.error().c_str());
      benchmark::DoNotOptimize(v);
    }
    const double ours_ms = ms_since(start);
    start = Clock::now();
    simdjson::dom::element root;
    if (auto error = parser.parse(padded).get(root))
      return (void)std::fprintf(stderr, "json_bench: %s\n", simdjson::error_message(error));
    benchmark::DoNotOptimize(root);
    const double peer_ms = ms_since(start);
    if (round == 0) continue;  // the warm-up round
    ours.push_back(ours_ms);
    peer.push_back(peer_ms);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double mb = static_cast<double>(doc.size()) / 1e6;
  const double a = median(ours), b = median(peer);
  std::printf("json read (%d rounds in turns): Orvex median %.1f ms (%.0f MB/s), simdjson DOM median %.1f ms (%.0f MB/s), "
              "ratio %.2f (target >= 0.5)\n",
              kRounds, a, mb / a * 1000, b, mb / b * 1000, b / a);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // The heap as the program sets it at start.
  orvex::platform::keep_freed_heap();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
#ifdef ORVEX_BENCH_SIMDJSON
  read_beside_simdjson();
#endif
  return 0;
}
