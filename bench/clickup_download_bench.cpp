// The ClickUp attachment download (`fetch_clickup_attachment`, the body of
// `clickup_download_attachment`) of a 200 MiB file from a loopback HTTPS
// server into the attachment cache, beside `curl -o` of the same file from
// the same server in the same run. The target is a ratio of at most 1.5.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "clickup/clickup_attachments.h"
#include "shell_peer.h"

namespace {

namespace fs = std::filesystem;

// 209,715,200 bytes: both the length of the served body and the size a finished download must
// report.
constexpr std::size_t kSize = 200u * 1024 * 1024;

using orvex::bench::add_timed;
using orvex::bench::sh;
using orvex::bench::Totals;
Totals g_ours, g_curl;

struct Fixture {
  fs::path root;
  std::string cert;
  std::string body;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  std::string origin;
};

// Builds the server on the first call and returns the same object afterwards. The handlers and the
// server thread hold the raw pointer f, so the object must outlive them; main stops the server and
// joins the thread, and nothing deletes the fixture.
Fixture& fixture() {
  static Fixture* made = [] {
    auto* f = new Fixture;
    char pattern[] = "/tmp/orvex-clickup-download-bench-XXXXXX";
    f->root = mkdtemp(pattern);
    f->cert = (f->root / "cert.pem").string();
    const std::string key = (f->root / "key.pem").string();
    // The certificate is self-signed and marked as a CA, so one file serves as the server's
    // certificate and as the trust root named to both clients. The IP entry in subjectAltName is
    // what lets it match the address 127.0.0.1.
    if (!sh("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -addext basicConstraints=critical,CA:TRUE -keyout '" + key +
            "' -out '" + f->cert + "' 2>/dev/null"))
      std::abort();
    f->body.assign(kSize, 'c');
    f->server = std::make_unique<httplib::SSLServer>(f->cert.c_str(), key.c_str());
    // The port is known only after binding, and the task reply and the endpoints file below both
    // carry it through origin.
    int port = f->server->bind_to_any_port("127.0.0.1");
    f->origin = "https://127.0.0.1:" + std::to_string(port);
    f->server->Get("/api/v2/task/T1", [f](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"attachments":[{"id":"A1","title":"big.bin","url":")" + f->origin + R"(/files/big"}]})",
                      "application/json");
    });
    f->server->Get("/files/big", [f](const httplib::Request&, httplib::Response& res) {
      res.set_content(f->body, "application/octet-stream");
    });
    // listen_after_bind blocks until the server is stopped, so it gets its own thread; the loop
    // below holds the fixture back until the server is running.
    f->thread = std::thread([f] { f->server->listen_after_bind(); });
    while (!f->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::setenv("XDG_DATA_HOME", (f->root / "data").c_str(), 1);
    fs::create_directories(f->root / "data" / "com.orvex.desktop");
    std::ofstream(f->root / "data" / "com.orvex.desktop" / "tracker-endpoints.json")
        << R"({"clickupApi":")" << f->origin << R"(/api/v2","clickupWebDomain":"127.0.0.1","caBundle":")" << f->cert << "\"}";
    return f;
  }();
  return *made;
}

void BM_ClickupDownloadAttachment200MiB(benchmark::State& state) {
  Fixture& f = fixture();
  const fs::path cache = f.root / "cache";
  for (auto _ : state) {
    std::error_code ec;
    fs::remove_all(cache, ec);  // each run downloads anew
    orvex::clickup::ClickupResult<orvex::clickup::AttachmentFile> file = orvex::clickup::AttachmentFile{};
    add_timed(g_ours, [&] { file = orvex::clickup::fetch_clickup_attachment(cache, "pk_bench", "T1", "A1"); });
    // A file of the wrong length counts as a failure too. SkipWithError does not leave the loop by
    // itself, hence the break.
    if (!file.ok() || file.value().size != kSize) {
      state.SkipWithError("the download failed");
      break;
    }
  }
}
// A fixed count of five, where the library would otherwise choose one from the measured time.
BENCHMARK(BM_ClickupDownloadAttachment200MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CurlDownload200MiB(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string out = (f.root / "curl.bin").string();
  const std::string script = "curl -s --cacert '" + f.cert + "' -o '" + out + "' '" + f.origin + "/files/big'";
  for (auto _ : state) add_timed(g_curl, [&] { sh(script); });
}
BENCHMARK(BM_CurlDownload200MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  (void)fixture();
  benchmark::RunSpecifiedBenchmarks();
  // A benchmark filter can leave one side without runs, and then there is no ratio to print.
  if (g_ours.runs && g_curl.runs)
    std::printf("clickup_download_attachment: 200 MiB %.1f ms, curl -o %.1f ms, ratio %.2f (target <= 1.5)\n",
                g_ours.mean() * 1000, g_curl.mean() * 1000, g_ours.mean() / g_curl.mean());
  Fixture& f = fixture();
  // Stopping makes listen_after_bind return; without it the join would wait forever.
  f.server->stop();
  f.thread.join();
  std::error_code ec;
  fs::remove_all(f.root, ec);
  benchmark::Shutdown();
  return 0;
}
