// A SessionUpsert holding 20 MB of transcript blocks read from a value tree
// and its SessionRecord written as text, against the same steps done with
// nlohmann-json on the same document.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "json/reader.h"
#include "json/writer.h"
#include "records/session_records.h"

namespace {

// Times turning a parsed session document into the text of a record, once with the project's own
// JSON code and once with nlohmann-json. document() builds its text on the first call and returns
// the same string after that, so both sides parse equal bytes, and they do so before the timed
// loop. An iteration reads the tree, fills a record and writes it out; the next one uses the tree
// again, so it has to stay unchanged.
const std::string& document() {
  static const std::string doc = [] {
    // The fixed seed gives the same "at" times, between 1700000000000 and 1700000000999, in every
    // run.
    std::mt19937 rng(3);
    std::string out;
    orvex::json::Writer w(out);
    w.begin_object();
    for (const char* k : {"id", "cwd", "harness", "model", "runtimeMode", "title"}) w.key(k), w.string(std::string(k) + "-value");
    w.key("modelSettings"), w.begin_object(), w.key("effort"), w.string("high"), w.end_object();
    w.key("contextUsed"), w.uint(1234);
    w.key("blocks");
    w.begin_array();
    int n = 0;
    while (out.size() < 20u * 1024 * 1024) {
      w.begin_object();
      w.key("id"), w.string("b" + std::to_string(n++));
      // n has already gone up when the role is chosen, so b0 is a user block and b1 an assistant
      // one.
      w.key("role"), w.string(n % 2 ? "user" : "assistant");
      std::string text;
      while (text.size() < 2000) text += "some words of a transcript, with \"quotes\" and déjà vu; ";
      w.key("text"), w.string(text);
      w.key("at"), w.uint(1700000000000ULL + rng() % 1000);
      w.end_object();
    }
    w.end_array();
    w.end_object();
    return out;
  }();
  return doc;
}

// Moves the members out of the upsert, so the caller must not use it again. The fixed times 1 and
// 2 match those of the nlohmann side.
orvex::records::SessionRecord record_of(orvex::records::SessionUpsert&& u) {
  orvex::records::SessionRecord r;
  r.id = std::move(u.id);
  r.cwd = std::move(u.cwd);
  r.harness = std::move(u.harness);
  r.model = std::move(u.model);
  r.model_settings = std::move(u.model_settings);
  r.runtime_mode = std::move(u.runtime_mode);
  r.title = std::move(u.title);
  r.blocks = std::move(u.blocks);
  r.context_used = u.context_used;
  r.created_at = 1;
  r.updated_at = 2;
  return r;
}

void BM_SessionUpsertToRecord_Orvex(benchmark::State& state) {
  auto tree = orvex::json::parse(document()).value();
  for (auto _ : state) {
    auto upsert = orvex::json::from_value<orvex::records::SessionUpsert>(tree);
    if (!upsert.ok()) state.SkipWithError(upsert.error().c_str());
    std::string out = orvex::json::to_json(record_of(std::move(upsert).value())).value();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_SessionUpsertToRecord_Orvex)->Unit(benchmark::kMillisecond);

void BM_SessionUpsertToRecord_Nlohmann(benchmark::State& state) {
  auto tree = nlohmann::json::parse(document());
  for (auto _ : state) {
    // ordered_json writes keys in the order they are set here, where plain json would sort them.
    nlohmann::ordered_json r;
    // document() has no such key, so the default is taken. The keys read with at() must exist, or
    // it throws.
    r["sidebarHidden"] = tree.value("sidebarHidden", false);
    for (const char* k : {"id", "cwd", "harness", "model"}) r[k] = tree.at(k).get<std::string>();
    r["modelSettings"] = tree.at("modelSettings");
    r["runtimeMode"] = tree.at("runtimeMode").get<std::string>();
    r["title"] = tree.at("title").get<std::string>();
    r["blocks"] = tree.at("blocks");
    r["contextUsed"] = tree.at("contextUsed").get<std::int64_t>();
    r["worktreeRemoved"] = false;
    r["draft"] = false;
    r["automationId"] = nullptr;
    r["createdAt"] = 1;
    r["updatedAt"] = 2;
    std::string out = r.dump();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_SessionUpsertToRecord_Nlohmann)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
