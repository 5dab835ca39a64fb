// The trackers' endpoint settings as the clients ask for them on each request:
// a real "tracker-endpoints.json" in a temporary application-data folder,
// edited, replaced, broken and removed between the requests.
#include "trackers/tracker_endpoints.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "harness/harness_fixture.h"
#include "platform/app_paths.h"

namespace orvex::trackers {
namespace {

class TrackerEndpointsFile : public test::HarnessFixture {
 protected:
  std::filesystem::path file() const { return platform::app_data_folder().value() / "tracker-endpoints.json"; }
  void write(const std::string& text) const { test::write_file(file(), text); }
  // Written beside the file and renamed over it, as an editor saves.
  void replace(const std::string& text) const {
    test::write_file(file().string() + ".new", text);
    std::filesystem::rename(file().string() + ".new", file());
  }
  static std::string linear(const std::string& origin) { return R"({"linear":")" + origin + "\"}"; }
};

void expect_defaults(const TrackerEndpoints& e) {
  EXPECT_EQ(e.linear, kLinearService);
  EXPECT_EQ(e.azure_devops_host, kAzureDevOpsHost);
  EXPECT_EQ(e.azure_devops_ssh_host, kAzureDevOpsSshHost);
  EXPECT_EQ(e.azure_devops_legacy_suffix, kAzureDevOpsLegacySuffix);
  EXPECT_EQ(e.clickup_api, kClickupApi);
  EXPECT_EQ(e.clickup_web_domain, kClickupWebDomain);
  EXPECT_EQ(e.clickup_storage_domain, kClickupStorageDomain);
  EXPECT_FALSE(e.ca_bundle);
}

TEST_F(TrackerEndpointsFile, ReadsEachKeyAndTheDefaultsForWhatIsMissing) {
  write(R"({"linear":" https://linear.test// ","azureDevOpsHost":"ADO.Test","azureDevOpsLegacySuffix":"legacy.test",)"
        R"("clickupApi":"https://clickup.test/api/v2/","caBundle":"/etc/ca.pem","clickupWebDomain":7})");
  TrackerEndpoints e = tracker_endpoints();
  EXPECT_EQ(e.linear, "https://linear.test");
  EXPECT_EQ(e.azure_devops_host, "ado.test");
  EXPECT_EQ(e.azure_devops_ssh_host, kAzureDevOpsSshHost);
  EXPECT_EQ(e.azure_devops_legacy_suffix, ".legacy.test");
  EXPECT_EQ(e.clickup_api, "https://clickup.test/api/v2");
  EXPECT_EQ(e.clickup_web_domain, kClickupWebDomain);
  EXPECT_EQ(e.ca_bundle, "/etc/ca.pem");
}

// Every edit shows on the very next request, including one of the same size
// made at once (its time stamp may not have moved on).
TEST_F(TrackerEndpointsFile, AnEditTakesEffectOnTheNextRequest) {
  write(linear("https://a.test"));
  EXPECT_EQ(tracker_endpoints().linear, "https://a.test");
  EXPECT_EQ(tracker_endpoints().linear, "https://a.test");
  write(linear("https://b.test"));
  EXPECT_EQ(tracker_endpoints().linear, "https://b.test");
  replace(linear("https://c.test"));
  EXPECT_EQ(tracker_endpoints().linear, "https://c.test");
  write(linear("https://longer.test"));
  EXPECT_EQ(tracker_endpoints().linear, "https://longer.test");
}

// The copy kept for a file that has been still a while is used until the
// file changes, and then read again.
TEST_F(TrackerEndpointsFile, AKeptCopyGivesWayToAnEdit) {
  write(linear("https://a.test"));
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));  // longer than a coarse time stamp's tick
  EXPECT_EQ(tracker_endpoints().linear, "https://a.test");
  EXPECT_EQ(tracker_endpoints().linear, "https://a.test");
  write(linear("https://b.test"));
  EXPECT_EQ(tracker_endpoints().linear, "https://b.test");
  std::filesystem::remove(file());
  expect_defaults(tracker_endpoints());
}

// A file that is missing, unreadable or not a JSON object gives the defaults,
// not the last good copy; a good file again is read again.
TEST_F(TrackerEndpointsFile, NoFileOrABadOneGivesTheDefaults) {
  struct Case {
    const char* what;
    void (*make)(const std::filesystem::path&);
  };
  const Case cases[] = {
      {"removed", [](const std::filesystem::path& f) { std::filesystem::remove(f); }},
      {"not JSON", [](const std::filesystem::path& f) { test::write_file(f, R"({"linear":"https://x.test")"); }},
      {"an array", [](const std::filesystem::path& f) { test::write_file(f, R"(["https://x.test"])"); }},
      {"empty", [](const std::filesystem::path& f) { test::write_file(f, ""); }},
      {"not UTF-8", [](const std::filesystem::path& f) { test::write_file(f, "{\"linear\":\"https://\xff.test\"}"); }},
      {"a folder", [](const std::filesystem::path& f) {
         std::filesystem::remove(f);
         std::filesystem::create_directories(f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(file());
    write(linear("https://good.test"));
    EXPECT_EQ(tracker_endpoints().linear, "https://good.test");
    c.make(file());
    expect_defaults(tracker_endpoints());
    expect_defaults(tracker_endpoints());
    std::filesystem::remove_all(file());
    write(linear("https://again.test"));
    EXPECT_EQ(tracker_endpoints().linear, "https://again.test");
  }
}

// Another application-data folder (another user's settings, as each test has
// its own) is another file.
TEST_F(TrackerEndpointsFile, FollowsTheApplicationDataFolder) {
  write(linear("https://one.test"));
  EXPECT_EQ(tracker_endpoints().linear, "https://one.test");
  test::TempDir other;
  env.set("XDG_DATA_HOME", other.path().string());
  expect_defaults(tracker_endpoints());
  write(linear("https://two.test"));
  EXPECT_EQ(tracker_endpoints().linear, "https://two.test");
}

// Requests on several threads while the file is replaced again and again each
// see one whole state of it, and all see the last one once the writing ends.
TEST_F(TrackerEndpointsFile, ThreadsSeeWholeStates) {
  write(R"({"linear":"https://v0.test","azureDevOpsHost":"v0.test"})");
  std::atomic<bool> writing = true;
  std::atomic<int> torn = 0;
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      while (writing) {
        TrackerEndpoints e = tracker_endpoints();
        if (e.linear != "https://" + e.azure_devops_host) ++torn;
      }
    });
  for (int v = 1; v <= 200; ++v) {
    const std::string host = "v" + std::to_string(v) + ".test";
    replace(R"({"linear":"https://)" + host + R"(","azureDevOpsHost":")" + host + "\"}");
  }
  writing = false;
  for (auto& r : readers) r.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(tracker_endpoints().linear, "https://v200.test");
}

}  // namespace
}  // namespace orvex::trackers
