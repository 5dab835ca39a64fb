// mobile-events.json at its largest (5 phones, 200 items each, 64 KiB
// payloads) loaded and rewritten through its records, against `jq -c .`
// reading the same file and writing it out again, in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/jq_peer.h"
#include "json/writer.h"
#include "records/phone_link_records.h"

namespace {

namespace fs = std::filesystem;
using orvex::json::Writer;
using orvex::records::Outbox;

std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

// Each x becomes one hex digit taken from the generator, while the fixed 4 and a stay and give the
// text the shape of a version 4 UUID. The generator comes by reference, so every call moves it on
// and the next id differs.
std::string uuid(std::mt19937& rng) {
  static const char hex[] = "0123456789abcdef";
  std::string s = "xxxxxxxx-xxxx-4xxx-axxx-xxxxxxxxxxxx";
  for (char& c : s)
    if (c == 'x') c = hex[rng() % 16];
  return s;
}

// A payload of just under 64 KiB of compact text: shared text for "share"
// items, a statistics table of small objects for the others.
void payload(Writer& w, std::mt19937& rng, bool share) {
  const std::size_t budget = Outbox::kMaxPayloadBytes - 512;
  w.begin_object();
  if (share) {
    static const char* words[] = {"copied", "from", "the", "phone:", "déjà", "vu", "\"quoted\"", "tab\there", "🙂"};
    std::string text;
    while (text.size() < budget - 200) text += std::string(words[rng() % 9]) + " ";
    // The comma operator runs its left side first, so the key is written before its value. The
    // rest of the document building relies on the same order.
    w.key("entry"), w.begin_object();
    w.key("id"), w.string(uuid(rng));
    w.key("direction"), w.string("in");
    w.key("kind"), w.string("text");
    w.key("text"), w.string(text);
    w.key("at"), w.uint(now_ms());
    w.key("status"), w.string("done");
    w.end_object();
  } else {
    w.key("processes"), w.begin_array();
    // The row lives outside the loop because the loop's step reads its size after the body has
    // filled it.
    std::string row;
    for (std::size_t used = 0; used < budget - 200; used += row.size()) {
      row.clear();
      // Every row gets its own writer on the cleared buffer. The finished text then goes into the
      // outer array as one raw value, which lets the loop count its bytes.
      Writer r(row);
      r.begin_object();
      r.key("pid"), r.uint(rng() % 99999);
      r.key("name"), r.string("node");
      // Two decimals between 0 and 99.99: a draw of 1234 becomes 12.34.
      r.key("cpu"), r.number((rng() % 10000) / 100.0);
      r.key("memory"), r.uint(rng() % 4000000000u);
      r.key("alive"), r.boolean(rng() % 2);
      r.end_object();
      w.raw(row);
    }
    w.end_array();
  }
  w.end_object();
}

const std::string& events_file_text() {
  // Built on the first call and kept, so both benchmarks start from identical bytes and later
  // calls cost nothing. The time stamps follow the clock, so the text differs from one run of the
  // program to the next.
  static const std::string doc = [] {
    std::mt19937 rng(11);
    const std::uint64_t now = now_ms();
    std::string out;
    Writer w(out);
    w.begin_object();
    for (int phone = 0; phone < 5; ++phone) {
      w.key("sha256-fingerprint-of-phone-" + std::to_string(phone));
      w.begin_object();
      w.key("epoch"), w.string(uuid(rng));
      // Items are numbered from 1, so with 200 of them the next free number is 201.
      w.key("nextSeq"), w.uint(Outbox::kMaxItems + 1);
      w.key("items"), w.begin_array();
      for (std::uint64_t seq = 1; seq <= Outbox::kMaxItems; ++seq) {
        w.begin_object();
        w.key("seq"), w.uint(seq);
        w.key("id"), w.string(uuid(rng));
        w.key("kind"), w.string(seq % 2 ? "share" : "stats.want");
        // Times start an hour back and rise by one millisecond per item: item 1 lies 3,599,999 ms
        // before now, item 200 lies 3,599,800 ms before.
        w.key("at"), w.uint(now - 3'600'000 + seq);
        // The flag repeats the odd-number test used for the kind, so a payload's shape agrees with
        // its item's kind. Change both together.
        w.key("payload"), payload(w, rng, seq % 2 == 1);
        w.end_object();
      }
      w.end_array();
      w.key("seen"), w.begin_array();
      for (int s = 0; s < 500; ++s) w.string(uuid(rng));
      w.end_array();
      w.end_object();
    }
    w.end_object();
    return out;
  }();
  return doc;
}

// A folder holding mobile-events.json, removed at the end.
struct EventsFolder {
  // The process id keeps simultaneous runs apart. Both benchmarks of one run use the same path, so
  // the folder must be gone before the next one fills it again.
  fs::path dir = fs::temp_directory_path() / ("orvex-events-bench-" + std::to_string(getpid()));
  EventsFolder() {
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // benchmark opens it.
    std::ofstream(dir / "mobile-events.json", std::ios::binary) << events_file_text();
  }
  ~EventsFolder() { fs::remove_all(dir); }
};

void BM_EventLogs_LoadAndRewrite_Records(benchmark::State& state) {
  EventsFolder folder;
  const fs::path file = folder.dir / "mobile-events.json";
  const std::uint64_t now = now_ms();
  for (auto _ : state) {
    // The save below goes to the same path, so from the second pass on this reads what the
    // previous pass saved.
    auto logs = orvex::records::load_event_logs(file, now);
    // One log per phone is expected. SkipWithError only marks the run as failed; the break is what
    // leaves the loop.
    if (logs.size() != 5) {
      state.SkipWithError("the logs did not read");
      break;
    }
    auto saved = orvex::records::save_event_logs(file, logs);
    if (!saved.ok()) {
      state.SkipWithError(saved.error().c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * events_file_text().size()));
}
BENCHMARK(BM_EventLogs_LoadAndRewrite_Records)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EventLogs_LoadAndRewrite_Jq(benchmark::State& state) {
  EventsFolder folder;
  orvex::bench::jq_compact_loop(state, folder.dir / "mobile-events.json", events_file_text().size(),
                                folder.dir / "mobile-events.json.out");
}
// jq's work happens outside this process, so wall-clock time is the measure that covers it.
BENCHMARK(BM_EventLogs_LoadAndRewrite_Jq)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
