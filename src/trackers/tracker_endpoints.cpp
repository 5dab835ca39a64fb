#include "trackers/tracker_endpoints.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <mutex>

#include "account_identity/account_identity.h"
#include "common/utf8.h"
#include "platform/app_paths.h"

namespace orvex::trackers {
namespace {

TrackerEndpoints parse_endpoints(const std::filesystem::path& file) {
  TrackerEndpoints e;
  auto settings = account_identity::read_json_file_value(file);
  if (!settings || !settings->is_object()) return e;
  auto origin = [&](const char* key, std::string& into) {
    const json::Value* v = settings->find(key);
    if (!v || !v->is_string()) return;
    std::string text(trim_whitespace(v->as_string()));
    while (!text.empty() && text.back() == '/') text.pop_back();
    if (!text.empty()) into = std::move(text);
  };
  origin("linear", e.linear);
  origin("clickupApi", e.clickup_api);
  auto host = [&](const char* key, std::string& into) {
    const json::Value* v = settings->find(key);
    if (!v || !v->is_string()) return;
    std::string text = ascii_lower(trim_whitespace(v->as_string()));
    if (!text.empty()) into = std::move(text);
  };
  host("azureDevOpsHost", e.azure_devops_host);
  host("azureDevOpsSshHost", e.azure_devops_ssh_host);
  host("azureDevOpsLegacySuffix", e.azure_devops_legacy_suffix);
  host("clickupWebDomain", e.clickup_web_domain);
  host("clickupStorageDomain", e.clickup_storage_domain);
  if (!e.azure_devops_legacy_suffix.empty() && e.azure_devops_legacy_suffix.front() != '.')
    e.azure_devops_legacy_suffix = "." + e.azure_devops_legacy_suffix;
  if (const json::Value* ca = settings->find("caBundle"); ca && ca->is_string() && !ca->as_string().empty())
    e.ca_bundle = ca->as_string();
  return e;
}

std::int64_t nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

// What tells one state of the file from another: a replaced file has another
// inode, a written one another size or modification time, a chmod another
// change time.
struct Stamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0, changed_ns = 0;
  bool operator==(const Stamp&) const = default;
};

// A file's time stamps come from a clock that ticks coarsely (a few
// milliseconds here, seconds on some file systems): a second write within the
// tick of the one that was read can leave every field of the stamp as it was.
// A copy is trusted only once its file had been still for longer than that
// when it was read; until then each call reads the file again.
constexpr std::int64_t kStillFor = 2'000'000'000;

struct Copy {
  std::mutex mutex;
  std::filesystem::path file;
  Stamp stamp;
  bool trusted = false;
  TrackerEndpoints endpoints;
};

Copy& copy() {
  static Copy* instance = new Copy();
  return *instance;
}

}  // namespace

TrackerEndpoints tracker_endpoints() {
  auto data = platform::app_data_folder();
  if (!data.ok()) return {};
  const std::filesystem::path file = data.value() / "tracker-endpoints.json";
  struct stat info {};
  // No file (or none that can be looked at) means the defaults, as a file
  // that cannot be read or parsed does.
  if (::stat(file.c_str(), &info) != 0) return {};
  const Stamp stamp{info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
  Copy& kept = copy();
  {
    std::lock_guard lock(kept.mutex);
    if (kept.trusted && kept.file == file && kept.stamp == stamp) return kept.endpoints;
  }
  // Read after the stamp was taken: a write in between leaves a copy newer
  // than its stamp, which the next call's stamp tells apart.
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  TrackerEndpoints endpoints = parse_endpoints(file);
  std::lock_guard lock(kept.mutex);
  kept.file = file;
  kept.stamp = stamp;
  kept.trusted = now - std::max(stamp.modified_ns, stamp.changed_ns) > kStillFor;
  kept.endpoints = endpoints;
  return endpoints;
}

}  // namespace orvex::trackers
