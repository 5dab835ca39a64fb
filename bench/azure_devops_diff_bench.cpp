// The pull-request diff (`azure_devops_mr_diff`'s body) of 40 changed files of
// 100 KB each, read from a loopback collection that speaks HTTP/2 over TLS as
// the service does, beside a shell loop running `git diff --no-index` on the
// same 40 pairs from disk in the same run. The target is a ratio of at most
// 1.5. The client keeps its connection between requests, so the first diff,
// which opens it, is printed beside the mean. The program's tool search path
// (a login-shell probe, once per program run) is looked up before: in the
// running program the repository lookup has always run git before a diff.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "azure_devops/azure_devops_diff.h"
#include "common/http_client.h"
#include "harness/tool_environment.h"
#include "json/writer.h"
#include "shell_peer.h"
#include "support/http2_tls_server.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 40;
constexpr int kLines = 1000;  // of 100 bytes: 100 KB a file

using orvex::bench::add_timed;
using orvex::bench::sh;
using orvex::bench::Totals;
Totals g_ours, g_shell;
double g_first_ms = 0;  // the first diff, which opens the connections later ones reuse

std::string version_of(int file, bool changed) {
  std::string text;
  for (int line = 0; line < kLines; ++line) {
    std::string row = "file " + std::to_string(file) + " line " + std::to_string(line) + (changed && line % 50 == 7 ? " changed" : "");
    row.resize(99, '.');
    text += row + "\n";
  }
  return text;
}

struct Fixture {
  fs::path root;
  std::unique_ptr<orvex::test::Http2TlsServer> server;
  std::string url;
  std::map<std::string, std::string> replies;  // by request target
};

Fixture& fixture() {
  static Fixture* made = [] {
    auto* f = new Fixture;
    char pattern[] = "/tmp/orvex-ado-diff-bench-XXXXXX";
    f->root = mkdtemp(pattern);
    const std::string cert = (f->root / "cert.pem").string(), key = (f->root / "key.pem").string();
    if (!sh("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -addext basicConstraints=critical,CA:TRUE -keyout '" + key +
            "' -out '" + cert + "' 2>/dev/null"))
      std::abort();
    ::setenv("XDG_DATA_HOME", (f->root / "data").c_str(), 1);
    fs::create_directories(f->root / "data" / "com.orvex.desktop");
    std::ofstream(f->root / "data" / "com.orvex.desktop" / "tracker-endpoints.json") << "{\"caBundle\":\"" << cert << "\"}";

    const std::string pr = "/tfs/DC/P/_apis/git/repositories/R/pullrequests/1";
    f->replies[pr + "/iterations?api-version=7.1"] =
        R"({"value":[{"id":1,"sourceRefCommit":{"commitId":"new"},"commonRefCommit":{"commitId":"old"}}]})";
    orvex::json::Array entries;
    fs::create_directories(f->root / "pairs");
    for (int i = 0; i < kFiles; ++i) {
      std::string path = "src/f" + std::to_string(i) + ".txt";
      entries.push_back(orvex::json::Object{{"item", orvex::json::Object{{"path", "/" + path}}}, {"changeType", "edit"}});
      for (bool changed : {false, true}) {
        std::string text = version_of(i, changed);
        f->replies["/tfs/DC/P/_apis/git/repositories/R/items?path=/src/f" + std::to_string(i) +
                   ".txt&versionDescriptor.version=" + (changed ? "new" : "old") +
                   "&versionDescriptor.versionType=commit&includeContent=true&api-version=7.1"] =
            orvex::json::to_text(orvex::json::Value(orvex::json::Object{{"content", text}}));
        std::ofstream(f->root / "pairs" / (std::to_string(i) + (changed ? ".new" : ".old")), std::ios::binary) << text;
      }
    }
    f->replies[pr + "/iterations/1/changes?$top=100&api-version=7.1"] =
        orvex::json::to_text(orvex::json::Value(orvex::json::Object{{"changeEntries", entries}}));
    f->server = std::make_unique<orvex::test::Http2TlsServer>(cert, key, [f](const orvex::test::Http2Request& request) {
      auto it = f->replies.find(request.target);
      if (it == f->replies.end()) return orvex::test::Http2Reply{404, {}, {}};
      return orvex::test::Http2Reply{200, {{"content-type", "application/json"}}, it->second};
    });
    if (f->server->origin().empty()) std::abort();
    (void)orvex::harness::tool_search_path();
    f->url = f->server->origin() + "/tfs/DC";
    return f;
  }();
  return *made;
}

void BM_AzureDevOpsMrDiff40(benchmark::State& state) {
  Fixture& f = fixture();
  orvex::azure_devops::AzureDevOpsConfig config{f.url, "pat"};
  for (auto _ : state) {
    orvex::Result<orvex::records::WorkItemDiff> diff = orvex::make_error("not run");
    const double before = g_ours.seconds;
    add_timed(g_ours, [&] { diff = orvex::azure_devops::azure_devops_fetch_mr_diff(config, {"P", "R"}, 1); });
    if (g_ours.runs == 1) g_first_ms = (g_ours.seconds - before) * 1000;
    if (!diff.ok() || diff->files.size() != kFiles || diff->additions != kFiles * (kLines / 50)) {
      state.SkipWithError(diff.ok() ? "unexpected diff" : diff.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(diff);
  }
}
BENCHMARK(BM_AzureDevOpsMrDiff40)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ShellGitDiffNoIndex40(benchmark::State& state) {
  const std::string pairs = (fixture().root / "pairs").string();
  const std::string script = "cd '" + pairs + "' && i=0; while [ $i -lt " + std::to_string(kFiles) +
                             " ]; do git diff --no-index --no-color -- $i.old $i.new >/dev/null; i=$((i+1)); done; true";
  for (auto _ : state) add_timed(g_shell, [&] { sh(script); });
}
BENCHMARK(BM_ShellGitDiffNoIndex40)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  (void)fixture();
  benchmark::RunSpecifiedBenchmarks();
  if (g_ours.runs && g_shell.runs)
    std::printf("azure_devops_mr_diff: 40 files %.1f ms (the first %.1f ms, ratio %.2f), shell git loop %.1f ms, ratio %.2f "
                "(target <= 1.5); %d connection(s)\n",
                g_ours.mean() * 1000, g_first_ms, g_first_ms / 1000 / g_shell.mean(), g_shell.mean() * 1000,
                g_ours.mean() / g_shell.mean(), fixture().server->connections());
  Fixture& f = fixture();
  f.server.reset();
  std::error_code ec;
  fs::remove_all(f.root, ec);
  benchmark::Shutdown();
  return 0;
}
