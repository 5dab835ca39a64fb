// The trackers' endpoint settings as every request asks for them (one
// pull-request diff asks 80 times), from a "tracker-endpoints.json" with
// every key set that has not changed for a while, as in a running program.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/app_paths.h"
#include "trackers/tracker_endpoints.h"

namespace {

namespace fs = std::filesystem;

void settings_file() {
  static const bool written = [] {
    char pattern[] = "/tmp/orvex-endpoints-bench-XXXXXX";
    ::setenv("XDG_DATA_HOME", mkdtemp(pattern), 1);
    fs::path file = orvex::platform::app_data_folder().value() / "tracker-endpoints.json";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << R"({"linear":"https://linear.test","azureDevOpsHost":"ado.test","azureDevOpsSshHost":"ssh.ado.test",)"
                        << R"("azureDevOpsLegacySuffix":".legacy.test","clickupApi":"https://clickup.test/api/v2",)"
                        << R"("clickupWebDomain":"clickup.test","clickupStorageDomain":"files.clickup.test","caBundle":"/etc/ca.pem"})";
    // Older than the time stamps' tick, as a settings file is.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    return true;
  }();
  (void)written;
}

void BM_TrackerEndpoints(benchmark::State& state) {
  settings_file();
  for (auto _ : state) benchmark::DoNotOptimize(orvex::trackers::tracker_endpoints());
}
BENCHMARK(BM_TrackerEndpoints);

}  // namespace

BENCHMARK_MAIN();
