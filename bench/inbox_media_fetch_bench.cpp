// inbox_media_fetch of a 25 MiB body from a loopback HTTPS server (made to
// stand for GitHub's user-content host through the connect-to setting),
// beside curl fetching the same URL in the same run. Prints both times and
// the ratio curl / Orvex; the target is at least 0.8.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <httplib.h>

#include "inbox_media/media_fetch.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// Both sides run this many times, all the Orvex fetches first and then all the curl ones.
constexpr int kRuns = 7;
constexpr const char* kHost = "media.githubusercontent.com";

// Gives the shortest time in seconds, so that one slow run does not count. A run that reports
// false ends the series at once with -1, which main takes as a failed fetch.
double best_of(const auto& run) {
  double best = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    auto t0 = Clock::now();
    if (!run()) return -1;
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  fs::path dir = fs::temp_directory_path() / ("orvex-media-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "data" / "com.orvex.desktop");
  std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  // The certificate is self-signed and marked as a CA, so the same file serves as the server's
  // certificate and as the trust root for both clients. Its name has to be kHost, because the URL
  // names that host.
  std::string make = "/usr/bin/openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=" +
                     std::string(kHost) + " -addext subjectAltName=DNS:" + kHost +
                     " -addext basicConstraints=critical,CA:TRUE -keyout " + key + " -out " + cert + " 2>/dev/null";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "inbox_media_fetch_bench: openssl failed\n");
    return 1;
  }
  const std::string body(orvex::inbox_media::kMaxMediaBytes, 'm');
  httplib::SSLServer server(cert.c_str(), key.c_str());
  server.Get("/video.mp4", [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "video/mp4"); });
  // Binding comes before the listening thread starts, since the chosen port goes into the
  // connect-to setting below.
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::string connect = std::string(kHost) + ":443:127.0.0.1:" + std::to_string(port);
  // The temporary stream closes at the end of the statement, so the settings are complete on disk
  // before the first fetch.
  std::ofstream(dir / "data" / "com.orvex.desktop" / "usage-endpoints.json")
      << R"({"caBundle":")" << cert << R"(","connectTo":[")" << connect << "\"]}";
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  const std::string url = std::string("https://") + kHost + "/video.mp4";

  double orvex = best_of([&] {
    auto got = orvex::inbox_media::inbox_media_fetch(url);
    // The size check makes a shortened body a failed run instead of a fast one.
    return got.ok() && got.value().size() == body.size();
  });
  std::string curl = "curl -sS --fail -o /dev/null --cacert " + cert + " --connect-to " + connect + " " + url;
  double reference = best_of([&] { return std::system(curl.c_str()) == 0; });
  // Stopping the server lets listen_after_bind return; without it the join would wait forever.
  server.stop();
  thread.join();
  fs::remove_all(dir);
  if (orvex < 0 || reference < 0) {
    std::fprintf(stderr, "inbox_media_fetch_bench: a fetch failed\n");
    return 1;
  }
  // Above 1 means Orvex was faster: curl at 45 ms and Orvex at 50 ms give 0.90, which passes.
  double ratio = reference / orvex;
  std::printf("inbox_media_fetch 25 MiB over loopback HTTPS: orvex %.1f ms, curl %.1f ms, ratio %.2f (target >= 0.8)%s\n",
              orvex * 1000, reference * 1000, ratio, ratio >= 0.8 ? "" : "  BELOW TARGET");
  return ratio >= 0.8 ? 0 : 1;
}
