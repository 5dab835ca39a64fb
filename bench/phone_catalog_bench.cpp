// The phones' merged snapshot: 10,000 session entries published by four
// windows (many sessions listed by more than one), read from their JSON,
// merged by id (busy, then live, then the newer `updatedAt` wins) and sorted
// newest first — beside `jq -s` doing the same group-by-id, best entry and
// sort on the same JSON in the same run. The target is a ratio (jq's time
// over ours) of at least 10.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"
#include "mobile_access/catalog.h"
#include "run_program.h"
#include "shell_peer.h"

namespace fs = std::filesystem;
using namespace orvex;

namespace {

constexpr int kEntries = 10'000;
constexpr int kWindows = 4;

fs::path work_dir() {
  static const fs::path dir = [] {
    char pattern[] = "/tmp/orvex-phone-catalog-bench-XXXXXX";
    return fs::path(mkdtemp(pattern));
  }();
  return dir;
}

// The four catalogs' JSON texts: 2,500 sessions each over 6,000 ids, a few
// busy or live, `updatedAt` spread over a day.
const std::vector<std::string>& catalog_texts() {
  static const std::vector<std::string> texts = [] {
    std::mt19937 random(82);
    std::vector<std::string> out;
    for (int w = 0; w < kWindows; ++w) {
      json::Array sessions;
      for (int i = 0; i < kEntries / kWindows; ++i) {
        json::Object s{{"id", "session-" + std::to_string(random() % 6000)},
                       {"projectId", "project-" + std::to_string(random() % 40)},
                       {"title", "Fix the failing build in the tray " + std::to_string(i)},
                       {"updatedAt", static_cast<std::uint64_t>(1'767'000'000'000ULL + random() % 86'400'000)}};
        if (random() % 50 == 0) s.set("busy", true);
        if (random() % 20 == 0) s.set("live", true);
        sessions.push_back(std::move(s));
      }
      out.push_back(json::to_text(json::Object{{"orvos", json::Array{}}, {"projects", json::Array{}},
                                               {"sessions", std::move(sessions)}}));
    }
    return out;
  }();
  return texts;
}

// The same catalogs one after another, as `jq -s` reads them.
const fs::path& catalogs_file() {
  static const fs::path file = [] {
    fs::path f = work_dir() / "catalogs.json";
    std::ofstream out(f, std::ios::binary);
    for (const std::string& text : catalog_texts()) out << text << '\n';
    return f;
  }();
  return file;
}

constexpr const char* kJqProgram =
    "[.[].sessions[]? | select(.id | type == \"string\")]"
    " | group_by(.id)"
    " | map(max_by([(.busy == true), (.live == true), (.updatedAt // -1)]))"
    " | sort_by(-(.updatedAt // -1))";

mobile_access::MobileAccessState published() {
  mobile_access::MobileAccessState state;
  int w = 0;
  for (const std::string& text : catalog_texts()) state.catalogs["workspace-" + std::to_string(w++)] = json::parse(text).value();
  return state;
}

// "ratio" is jq's time over the snapshot's, the catalogs held as the desktop
// holds them (read once, when a window publishes); "ratio_with_reading"
// also counts reading the four JSON texts.
void BM_PhoneSnapshot10kSessionsBesideJq(benchmark::State& state) {
  const fs::path& file = catalogs_file();
  bench::Totals reading, ours, jq;
  for (auto _ : state) {
    mobile_access::MobileAccessState held;
    bench::add_timed(reading, [&] { held = published(); });
    std::size_t count = 0;
    bench::add_timed(ours, [&] { count = mobile_access::mobile_workspace_snapshot(held)["sessions"].as_array().size(); });
    benchmark::DoNotOptimize(count);
    bool ran = false;
    bench::add_timed(jq, [&] { ran = bench::run_program({"jq", "-s", "-c", kJqProgram, file.string()}); });
    if (!ran) return state.SkipWithError("jq failed");
  }
  state.counters["read_ms"] = reading.mean() * 1000;
  state.counters["snapshot_ms"] = ours.mean() * 1000;
  state.counters["jq_ms"] = jq.mean() * 1000;
  state.counters["ratio"] = ours.mean() > 0 ? jq.mean() / ours.mean() : 0;
  state.counters["ratio_with_reading"] = jq.mean() / (ours.mean() + reading.mean());
}
BENCHMARK(BM_PhoneSnapshot10kSessionsBesideJq)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return orvex::bench::run_benchmarks_then_remove(argc, argv, work_dir()); }
