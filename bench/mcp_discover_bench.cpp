// One MCP discovery over a home whose .claude.json is about 5 MB (200
// projects, 50 Claude entries: 30 user servers and 20 of the project's own),
// against `jq -c .` reading that file as often as discovery must: once for
// the servers and once more per Claude entry for its switched-off lists.
// Target: discovery within 1.5 times the jq figure, in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/jq_peer.h"
#include "json/writer.h"
#include "mcp/mcp_discovery.h"

namespace {

namespace fs = std::filesystem;
using orvex::json::Writer;

// Builds a throwaway home directory once, then times server discovery and jq over the same file in
// it. `fixture()` writes everything on its first call and hands back the same object afterwards,
// so both benchmarks reach it before their timed loops, one through `places()`, and the set-up is
// not measured. Both report 51 file reads per iteration, which makes their bytes per second
// comparable. `main` deletes the home once the benchmarks have run.
constexpr int kProjects = 200;
constexpr int kUserServers = 30;
constexpr int kLocalServers = 20;

struct Fixture {
  fs::path home;
  fs::path project;
  fs::path claude_file;
  std::size_t bytes = 0;
};

const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture out;
    out.home = fs::temp_directory_path() / ("orvex-mcp-bench-" + std::to_string(::getpid()));
    out.project = out.home / "work" / "p0";
    fs::create_directories(out.project / ".git");
    std::string text;
    Writer w(text);
    w.begin_object();
    w.key("mcpServers"), w.begin_object();
    for (int i = 0; i < kUserServers; ++i) {
      w.key("user-" + std::to_string(i)), w.begin_object();
      w.key("command"), w.string("npx");
      w.key("args"), w.begin_array(), w.string("-y"), w.string("server-" + std::to_string(i)), w.end_array();
      w.end_object();
    }
    w.end_object();
    w.key("projects"), w.begin_object();
    // This filler gives the file its size: 200 projects with 100 history entries of roughly 265
    // bytes each come to about 5.3 MB. Changing any of the three numbers moves the `file_MB`
    // counter.
    const std::string filler(220, 'x');
    for (int p = 0; p < kProjects; ++p) {
      w.key((out.home / "work" / ("p" + std::to_string(p))).string()), w.begin_object();
      w.key("allowedTools"), w.begin_array(), w.end_array();
      w.key("history"), w.begin_array();
      for (int h = 0; h < 100; ++h) {
        w.begin_object();
        w.key("display"), w.string("prompt " + std::to_string(h) + " " + filler);
        w.key("pastedContents"), w.begin_object(), w.end_object();
        w.end_object();
      }
      w.end_array();
      w.key("disabledMcpServers"), w.begin_array(), w.string("user-3"), w.string("local-4"), w.end_array();
      w.key("mcpServers"), w.begin_object();
      // Only p0, the project that `places()` points at, gets servers of its own; the other 199
      // write an empty `mcpServers` object.
      for (int i = 0; p == 0 && i < kLocalServers; ++i) {
        w.key("local-" + std::to_string(i)), w.begin_object();
        w.key("type"), w.string("http");
        w.key("url"), w.string("https://mcp.example.com/" + std::to_string(i));
        w.end_object();
      }
      w.end_object();
      w.end_object();
    }
    w.end_object();
    w.end_object();
    out.claude_file = out.home / ".claude.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before anything reads it.
    std::ofstream(out.claude_file, std::ios::binary) << text;
    out.bytes = text.size();
    return out;
  }();
  return f;
}

orvex::mcp::McpDiscoveryPlaces places() {
  const Fixture& f = fixture();
  orvex::mcp::McpDiscoveryPlaces p;
  p.home = f.home;
  p.project = f.project;
  p.claude_desktop_config = f.home / ".config/Claude/claude_desktop_config.json";
  return p;
}

void BM_McpDiscover(benchmark::State& state) {
  auto p = places();
  std::size_t found = 0;
  for (auto _ : state) {
    auto entries = orvex::mcp::discover_mcp_servers(p);
    found = entries.size();
    benchmark::DoNotOptimize(entries);
  }
  // The expected 50 includes `user-3` and `local-4`, which p0 lists as disabled, so discovery has
  // to return switched-off servers as well.
  if (found != kUserServers + kLocalServers) state.SkipWithError("discovery found the wrong servers");
  state.counters["file_MB"] = static_cast<double>(fixture().bytes) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture().bytes * (1 + kUserServers + kLocalServers)));
}
BENCHMARK(BM_McpDiscover)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: jq reading the same file once plus once per Claude entry.
void BM_JqSameReads(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    for (int i = 0; i < 1 + kUserServers + kLocalServers; ++i) {
      if (!orvex::bench::run_jq_compact(f.claude_file)) {
        state.SkipWithError("jq did not run");
        return;
      }
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes * (1 + kUserServers + kLocalServers)));
}
// Wall time is needed here because jq works in a child process, whose CPU time would not show in
// this process's own figure.
BENCHMARK(BM_JqSameReads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(fixture().home, ec);
  return 0;
}
