// GitHub answers read through their records, against `jq -c .` on the same
// files in the same run: a 20 MB `gh issue list --json` row list and a 5 MB
// GraphQL answer of a pull-request thread (comments, reviews, review threads
// and commits) made into its thread entries.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/github_fixtures.h"
#include "bench/jq_peer.h"
#include "json/codec.h"
#include "json/writer.h"
#include "records/gh_rows.h"
#include "records/github_thread.h"

namespace {

namespace fs = std::filesystem;
using orvex::json::Writer;
using orvex::bench::gh_list;
using orvex::bench::prose;
using orvex::bench::stamp;

// Writes a key and its value into whatever object is open, so the caller must be inside an object
// and between two members.
void actor(Writer& w, std::mt19937& rng) {
  w.key("author"), w.begin_object(), w.key("login"), w.string("user-" + std::to_string(rng() % 500)), w.end_object();
}

// The caller supplies the number, which ends up in both the id and the link. Review comments also
// get a file path and line numbers.
void comment(Writer& w, std::mt19937& rng, int id, bool review_comment) {
  w.begin_object();
  w.key("id"), w.string("IC_kwDO" + std::to_string(id));
  actor(w, rng);
  w.key("body"), w.string(prose(rng, 200 + rng() % 1200));
  w.key("createdAt"), w.string(stamp(rng));
  w.key("url"), w.string("https://github.com/orvex/orvex/pull/7#discussion_r" + std::to_string(id));
  w.key("isMinimized"), w.boolean(rng() % 20 == 0);
  if (review_comment) {
    w.key("path"), w.string("src/records/file_" + std::to_string(rng() % 40) + ".cpp");
    // About one comment in four gets a null line, so the reading side meets both forms, while
    // originalLine always holds a number.
    if (rng() % 4) w.key("line"), w.sint(static_cast<std::int64_t>(rng() % 900));
    else w.key("line"), w.null();
    w.key("originalLine"), w.sint(static_cast<std::int64_t>(rng() % 900));
  }
  w.end_object();
}

// The answer of the pull-request thread query, filled until it is 5 MB.
const std::string& graphql_answer() {
  // Made once and then reused by both thread benchmarks. The seed is fixed and no clock is read,
  // so repeated runs of one build work on the same text.
  static const std::string doc = [] {
    std::mt19937 rng(9);
    std::string out;
    Writer w(out);
    // One counter serves comments, reviews, threads and replies, so no number repeats: comments
    // take 1 to 700, reviews 701 to 1400, and the first thread gets 1401.
    int id = 0;
    const int per_kind = 700;
    // Three objects open here and pullRequest adds a fourth; the four end_object calls before the
    // return close them. An object added at this level needs its own end.
    w.begin_object(), w.key("data"), w.begin_object(), w.key("repository"), w.begin_object();
    w.key("pullRequest"), w.begin_object();
    w.key("reviewDecision"), w.string("CHANGES_REQUESTED");
    w.key("baseRefName"), w.string("main");
    w.key("headRefName"), w.string("feature/records");
    // The count equals the number of nodes written below, as it does for comments and reviews.
    w.key("commits"), w.begin_object(), w.key("totalCount"), w.sint(per_kind), w.key("nodes"), w.begin_array();
    for (int c = 0; c < per_kind; ++c) {
      w.begin_object(), w.key("commit"), w.begin_object();
      // The random digits in front make the ids differ; the tail is the same for all commits.
      w.key("oid"), w.string(std::to_string(rng()) + "0123456789abcdef0123456789abcdef");
      w.key("messageHeadline"), w.string(prose(rng, 60));
      w.key("committedDate"), w.string(stamp(rng));
      w.key("url"), w.string("https://github.com/orvex/orvex/commit/" + std::to_string(c));
      // A commit's author has a name and a nested user with the login, unlike the flat author that
      // actor writes.
      w.key("author"), w.begin_object(), w.key("name"), w.string("A Person"), w.key("user"), w.begin_object(),
          w.key("login"), w.string("user-1"), w.end_object(), w.end_object();
      w.end_object(), w.end_object();
    }
    w.end_array(), w.end_object();
    w.key("comments"), w.begin_object(), w.key("totalCount"), w.sint(per_kind), w.key("nodes"), w.begin_array();
    for (int c = 0; c < per_kind; ++c) comment(w, rng, ++id, false);
    w.end_array(), w.end_object();
    w.key("reviews"), w.begin_object(), w.key("totalCount"), w.sint(per_kind), w.key("nodes"), w.begin_array();
    for (int r = 0; r < per_kind; ++r) {
      w.begin_object();
      w.key("id"), w.string("PRR_kwDO" + std::to_string(++id));
      actor(w, rng);
      // Every third review, starting with the first, has an empty body and is an approval; the
      // others carry text and are plain comments. Both lines use the same test, so body and state
      // stay paired.
      w.key("body"), w.string(r % 3 ? prose(rng, 300) : "");
      w.key("state"), w.string(r % 3 ? "COMMENTED" : "APPROVED");
      w.key("submittedAt"), w.string(stamp(rng));
      w.key("url"), w.string("https://github.com/orvex/orvex/pull/7#pullrequestreview-" + std::to_string(id));
      w.end_object();
    }
    w.end_array(), w.end_object();
    // The count is written ahead of the nodes, and the loop below ends by size, not by number. So
    // this is a fixed figure and not the number of threads that follow.
    w.key("reviewThreads"), w.begin_object(), w.key("totalCount"), w.sint(100000), w.key("nodes"), w.begin_array();
    // The size is looked at only between threads, so the text ends a little over 5 MB, by up to
    // one thread and the closing brackets.
    while (out.size() < 5u * 1024 * 1024) {
      w.begin_object();
      // Unlike the other ids, this one has a blank at both ends, so the reader is given an id with
      // outer whitespace.
      w.key("id"), w.string(" PRRT_kwDO" + std::to_string(++id) + " ");
      w.key("isResolved"), w.boolean(rng() % 2);
      w.key("path"), w.string("src/records/file_" + std::to_string(rng() % 40) + ".cpp");
      // Drawn before the count is written, so totalCount and the number of replies, one to four,
      // agree.
      int replies = 1 + static_cast<int>(rng() % 4);
      w.key("comments"), w.begin_object(), w.key("totalCount"), w.sint(replies), w.key("nodes"), w.begin_array();
      for (int c = 0; c < replies; ++c) comment(w, rng, ++id, true);
      w.end_array(), w.end_object();
      w.end_object();
    }
    w.end_array(), w.end_object();
    w.end_object(), w.end_object(), w.end_object(), w.end_object();
    return out;
  }();
  return doc;
}

// The document in a temporary file for jq, removed with the object.
struct TempJson {
  // The object owns this file and deletes it at its end, so a copy would take the file away from
  // the other one. The name and process id in the path keep documents and simultaneous runs apart.
  fs::path file;
  explicit TempJson(const std::string& name, const std::string& text)
      : file(fs::temp_directory_path() / ("orvex-" + name + "-" + std::to_string(getpid()) + ".json")) {
    std::ofstream(file, std::ios::binary) << text;
  }
  ~TempJson() { fs::remove(file); }
};

void BM_GhIssueList_Records(benchmark::State& state) {
  // The first call generates the text, so it's made before the loop and stays out of the timing.
  const std::string& doc = gh_list();
  for (auto _ : state) {
    // Each pass parses the whole text from memory into new rows. Freeing them at the end of the
    // pass is part of the measured time.
    auto rows = orvex::json::from_json<std::vector<orvex::records::GhIssueRow>>(doc);
    if (!rows.ok()) {
      state.SkipWithError(rows.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_GhIssueList_Records)->Unit(benchmark::kMillisecond);

void BM_GhIssueList_Jq(benchmark::State& state) {
  // Written before the timed loop and kept until the function returns, so jq finds the file on
  // every pass.
  TempJson temp("gh-list", gh_list());
  orvex::bench::jq_compact_loop(state, temp.file, gh_list().size());
}
// The three passes are fixed in advance, and wall-clock time is used because jq runs as a separate
// process whose processor time isn't this one's.
BENCHMARK(BM_GhIssueList_Jq)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_GraphqlThread_Records(benchmark::State& state) {
  const std::string& doc = graphql_answer();
  for (auto _ : state) {
    // Measures parsing and the making of thread entries together; "pr" goes with the pullRequest
    // object in the generated answer.
    auto thread = orvex::records::github_thread_from_answer(doc, "pr");
    if (!thread.ok()) {
      state.SkipWithError(thread.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(thread);
  }
  // Counts the input text once per pass, which gives a rate in bytes read.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_GraphqlThread_Records)->Unit(benchmark::kMillisecond);

void BM_GraphqlThread_Jq(benchmark::State& state) {
  TempJson temp("graphql-thread", graphql_answer());
  orvex::bench::jq_compact_loop(state, temp.file, graphql_answer().size());
}
BENCHMARK(BM_GraphqlThread_Jq)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
