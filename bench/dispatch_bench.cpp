// The dispatcher's name lookup and a whole dispatch, for a known and an
// unknown name. Target: under 1 µs each.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "commands/command_table.h"
#include "commands/registry.h"

namespace {

using orvex::commands::Registry;

// A registry holding every name of the command table, as the finished
// program will.
const Registry& full_registry() {
  static Registry* r = [] {
    auto* reg = new Registry();
    for (const auto& e : orvex::commands::command_table()) {
      orvex::commands::CommandEntry entry;
      entry.name = e.name;
      entry.run = [](orvex::commands::CommandCall&& call) { call.responder.resolve("null"); };
      reg->add(std::move(entry));
    }
    return reg;
  }();
  return *r;
}

void BM_LookupKnown(benchmark::State& state) {
  const Registry& reg = full_registry();
  // Names of the largest length group (18 bytes) and the longest name.
  const std::vector<std::string> names = {"git_worktree_check", "session_list_by_project", "harness_resolve_cursor",
                                          "codex_orvo_store_restore_agent_state", "mcp_add", "tasks_upsert"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(reg.find(names[i++ % names.size()]));
  }
}
BENCHMARK(BM_LookupKnown);

void BM_LookupUnknown(benchmark::State& state) {
  const Registry& reg = full_registry();
  const std::vector<std::string> names = {"git_worktree_chexk", "Home_dir", std::string(37, 'a'),
                                          "session_list_by_projecx", "x"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(reg.find(names[i++ % names.size()]));
  }
}
BENCHMARK(BM_LookupUnknown);

// A whole call as the framework makes it: the synchronous probe, answered
// before the dispatch returns.
void BM_DispatchKnownSync(benchmark::State& state) {
  std::size_t answers = 0;
  orvex::framework::Responder::Sink sink = [&](bool, std::string) { ++answers; };
  for (auto _ : state) {
    orvex::framework::InvokeRequest req;
    req.command = "perf_ping_main";
    req.body = "{}";
    orvex::commands::handle_invoke(nullptr, nullptr, std::move(req), orvex::framework::Responder(sink));
  }
  benchmark::DoNotOptimize(answers);
}
BENCHMARK(BM_DispatchKnownSync);

void BM_DispatchUnknown(benchmark::State& state) {
  std::size_t answers = 0;
  orvex::framework::Responder::Sink sink = [&](bool, std::string) { ++answers; };
  for (auto _ : state) {
    orvex::framework::InvokeRequest req;
    req.command = "perf_ping_mainx";
    req.body = "{}";
    orvex::commands::handle_invoke(nullptr, nullptr, std::move(req), orvex::framework::Responder(sink));
  }
  benchmark::DoNotOptimize(answers);
}
BENCHMARK(BM_DispatchUnknown);

}  // namespace

BENCHMARK_MAIN();
