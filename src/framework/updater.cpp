/*
 * Looks up, downloads, verifies and installs new versions, and offers these steps to pages as
 * plugin commands. A check stores what it found in a shared PendingUpdate; an install copies it
 * from there, downloads next to the target, verifies the signature and only then renames over the
 * target. Network work runs on detached threads that share the pending state and configuration by
 * shared_ptr. The lock is not held during a download.
 */
#include "framework/updater.h"

#include <curl/curl.h>
#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

#include "framework/app.h"
#include "framework/bridge_script.h"
#include "framework/minisign.h"
#include "json/reader.h"
#include "json/value.h"

#ifndef ORVEX_UPDATE_FEED
#define ORVEX_UPDATE_FEED ""
#endif
#ifndef ORVEX_UPDATE_PUBKEY
#define ORVEX_UPDATE_PUBKEY ""
#endif
#ifndef ORVEX_RELEASES_PAGE
#define ORVEX_RELEASES_PAGE ""
#endif

namespace orvex::framework {

namespace fs = std::filesystem;

UpdaterConfig build_updater_config() { return {ORVEX_UPDATE_FEED, ORVEX_UPDATE_PUBKEY, ORVEX_RELEASES_PAGE}; }

namespace {

// A version cut up for comparison: "v1.4.0-beta.2+7" gives the numbers 1, 4, 0 and the pre part
// "beta.2".
struct VersionParts {
  std::vector<unsigned long> numbers;
  std::string pre;  // after "-", empty for a release
};

VersionParts split_version(std::string v) {
  if (!v.empty() && (v[0] == 'v' || v[0] == 'V')) v.erase(0, 1);
  VersionParts out;
  // The build part goes first because it may contain a dash: "1.0.0+a-b" would otherwise count as
  // a pre-release "b".
  std::size_t build = v.find('+');
  if (build != std::string::npos) v.resize(build);
  std::size_t dash = v.find('-');
  if (dash != std::string::npos) {
    out.pre = v.substr(dash + 1);
    v.resize(dash);
  }
  std::size_t at = 0;
  // With `<=` an empty text or a trailing dot still adds a number: "1." gives 1 and 0.
  while (at <= v.size()) {
    std::size_t dot = v.find('.', at);
    std::string part = v.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    out.numbers.push_back(std::strtoul(part.c_str(), nullptr, 10));
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  return out;
}

// The pointer leads into `object`, which must outlive it; a missing field and one of another type
// both give nullptr.
const std::string* text_field(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  return v && v->is_string() ? &v->as_string() : nullptr;
}

// State of one fetch, in one of two modes: with `file` set, bytes go there and events to the
// listener; otherwise they collect in `body`.
struct Transfer {
  std::string body;
  std::ofstream* file = nullptr;
  const DownloadListener* listener = nullptr;
  // Applies to `body` only. Left at 0 it refuses the first byte, so a caller collecting in memory
  // has to set it.
  std::size_t limit = 0;
  bool too_large = false;
  CURL* curl = nullptr;
  bool started = false;
};

// Sends Started at most once. The first data chunk triggers it, when the headers have already
// given the length; the call after the fetch covers a transfer without data, and there `curl` is
// null, so no length is sent.
void announce_start(Transfer& t) {
  if (t.started || !t.listener || !*t.listener) return;
  t.started = true;
  curl_off_t size = -1;
  if (t.curl) curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
  (*t.listener)({DownloadEvent::Kind::Started, size > 0 ? std::optional<std::uint64_t>(size) : std::nullopt, 0});
}

// Returning less than `n` makes libcurl abort the transfer, which is how a failed write and an
// oversized body end it.
size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (t->file) {
    announce_start(*t);
    t->file->write(data, static_cast<std::streamsize>(n));
    if (!*t->file) return 0;
    if (t->listener && *t->listener) (*t->listener)({DownloadEvent::Kind::Progress, std::nullopt, n});
    return n;
  }
  // Tested before appending, so `body` never grows past the limit.
  if (t->body.size() + n > t->limit) {
    t->too_large = true;
    return 0;
  }
  t->body.append(data, n);
  return n;
}

// GET `url` into the transfer; the status must be 2xx.
Status fetch(const std::string& url, Transfer& transfer) {
  CURL* curl = curl_easy_init();
  if (!curl) return make_error("could not start a download");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // The first address may be http or https, but a redirect may lead only to https.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
  // Ends a stalled transfer, under 1 byte per second for 60 seconds, without limiting the total
  // time of a slow one.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  // Keeps libcurl from using signals for its timeouts, as fetch runs on threads beside others.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Orvex updater");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  transfer.curl = curl;
  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  // Status and sizes must be read before the cleanup frees the handle.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t size = -1;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
  curl_off_t got = 0;
  curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &got);
  curl_easy_cleanup(curl);
  transfer.curl = nullptr;
  // Comes before the `rc` test, because the abort also sets a write error whose text would hide
  // the real reason.
  if (transfer.too_large) return make_error("the release feed's answer is too large");
  if (rc != CURLE_OK) return make_error(std::string("download failed: ") + curl_easy_strerror(rc));
  if (status < 200 || status >= 300) return make_error("the server answered HTTP " + std::to_string(status));
  // `size` is -1 when the server named no length, and then there is nothing to compare.
  if (size >= 0 && got != size) return make_error("the download was cut short");
  return ok_status();
}

// Asks a package tool whether it knows the file; exit status 0 means yes, and a tool that cannot
// be started counts as no. The first letter picks the option: "dpkg-query" gets "-S", "rpm" gets
// "-qf". No shell is involved, and "--" keeps the path from being read as an option.
bool owned_by(const char* tool, const fs::path& file) {
  gchar* argv[] = {const_cast<gchar*>(tool), const_cast<gchar*>(tool[0] == 'd' ? "-S" : "-qf"),
                   const_cast<gchar*>("--"), const_cast<gchar*>(file.c_str()), nullptr};
  gint status = 0;
  if (!g_spawn_sync(nullptr, argv, nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, nullptr, nullptr, &status, nullptr))
    return false;
  return g_spawn_check_wait_status(status, nullptr);
}

}  // namespace

// Numbers are compared as numbers and missing ones count as 0: "1.10" is above "1.9", and "1.2"
// equals "1.2.0". With equal numbers a release is above its pre-release, so "1.2.0-rc" is below
// "1.2.0".
int compare_versions(const std::string& a, const std::string& b) {
  VersionParts x = split_version(a), y = split_version(b);
  std::size_t n = std::max(x.numbers.size(), y.numbers.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned long p = i < x.numbers.size() ? x.numbers[i] : 0, q = i < y.numbers.size() ? y.numbers[i] : 0;
    if (p != q) return p < q ? -1 : 1;
  }
  if (x.pre == y.pre) return 0;
  if (x.pre.empty()) return 1;
  if (y.pre.empty()) return -1;
  return x.pre < y.pre ? -1 : 1;
}

Result<std::optional<UpdateInfo>> check_for_update(const UpdaterConfig& config, const std::string& current) {
  if (config.feed.empty()) return make_error(k_no_endpoints);
  Transfer transfer;
  // 1048576 bytes, or 1 MiB.
  transfer.limit = 1 << 20;
  TRY_STATUS(fetch(config.feed, transfer));
  Result<json::Value> parsed = json::parse(transfer.body);
  if (!parsed || !parsed->is_object()) return make_error("the release feed's latest.json is not a JSON object");
  const json::Value& manifest = parsed.value();
  const std::string* version = text_field(manifest, "version");
  if (!version || version->empty()) return make_error("the release feed's latest.json names no version");
  // An equal or older version is a success with an empty optional, not an error.
  if (compare_versions(*version, current) <= 0) return std::optional<UpdateInfo>{};
  const json::Value* platforms = manifest.find("platforms");
  // A missing or mistyped level gives nullptr here and in the next two lines, so one test covers
  // them all.
  const json::Value* entry = platforms && platforms->is_object() ? platforms->find(config.target) : nullptr;
  const std::string* url = entry && entry->is_object() ? text_field(*entry, "url") : nullptr;
  const std::string* signature = entry && entry->is_object() ? text_field(*entry, "signature") : nullptr;
  if (!url || !signature)
    return make_error("the platform `" + config.target + "` was not found on the response `platforms` object");
  UpdateInfo info;
  info.version = *version;
  info.current_version = current;
  if (const std::string* d = text_field(manifest, "pub_date")) info.date = *d;
  if (const std::string* notes = text_field(manifest, "notes")) info.body = *notes;
  info.url = *url;
  info.signature = *signature;
  info.raw_json = transfer.body;
  return std::optional<UpdateInfo>(std::move(info));
}

Status download_and_install(const UpdaterConfig& config, const UpdateInfo& update, const fs::path& target,
                            const DownloadListener& listener) {
  if (config.public_key.empty()) return make_error("no update key is configured, so no download can be trusted");
  // In the target's own folder, so the rename stays within one file system and swaps the file in
  // one step. Until then the target is untouched.
  fs::path part = target;
  part += ".download";
  std::error_code ec;
  fs::remove(part, ec);
  // The stream lives only inside this lambda, so the file is closed before the signature check
  // reads it.
  Status fetched = [&]() -> Status {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) return make_error("cannot write " + part.string());
    Transfer transfer;
    transfer.file = &out;
    transfer.listener = &listener;
    Status s = fetch(update.url, transfer);
    announce_start(transfer);  // an empty answer still starts and ends
    out.close();
    // Closing flushes the last bytes, so a full disk may show only now. A failed transfer keeps
    // its own message.
    if (s && !out) return make_error("cannot write " + part.string());
    return s;
  }();
  auto discard = [&](Status failure) {
    fs::remove(part, ec);
    return failure;
  };
  if (!fetched) return discard(fetched);
  // Must come before the rename: a file that fails here is deleted and never takes the target's
  // place.
  if (Status verified = minisign_verify(config.public_key, update.signature, part); !verified)
    return discard(make_error("the update's signature is not valid: " + verified.error()));
  // Mode 755; a file newly made by ofstream has no execute bit, and the installed program needs
  // one to start.
  fs::permissions(part, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec, ec);
  fs::rename(part, target, ec);
  if (ec) return discard(make_error("cannot replace " + target.string() + ": " + ec.message()));
  if (listener) listener({DownloadEvent::Kind::Finished, std::nullopt, 0});
  return ok_status();
}

std::string bundle_type(const fs::path& executable) {
  // The AppImage runtime sets this variable, so this case is settled without starting a package
  // tool.
  if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage) return "appimage";
  if (owned_by("dpkg-query", executable)) return "deb";
  if (owned_by("rpm", executable)) return "rpm";
  return "";
}

}  // namespace orvex::framework

namespace orvex::framework {

namespace {

std::string quoted_or_null(const std::string& s) { return s.empty() ? "null" : json_quote(s); }

// `raw_json` goes in unquoted, as a nested object, so it must be valid JSON; check_for_update
// fills it with text it has parsed.
std::string update_json(const UpdateInfo& u) {
  return "{\"version\":" + json_quote(u.version) + ",\"currentVersion\":" + json_quote(u.current_version) +
         ",\"date\":" + quoted_or_null(u.date) + ",\"body\":" + quoted_or_null(u.body) + ",\"rawJson\":" +
         (u.raw_json.empty() ? std::string("null") : u.raw_json) + "}";
}

std::string event_json(const DownloadEvent& e) {
  switch (e.kind) {
    case DownloadEvent::Kind::Started:
      return "{\"event\":\"Started\",\"data\":{\"contentLength\":" +
             (e.content_length ? std::to_string(*e.content_length) : std::string("null")) + "}}";
    case DownloadEvent::Kind::Progress:
      return "{\"event\":\"Progress\",\"data\":{\"chunkLength\":" + std::to_string(e.chunk_length) + "}}";
    case DownloadEvent::Kind::Finished: return "{\"event\":\"Finished\"}";
  }
  return "null";
}

// The update the last check found, which an install takes.
struct PendingUpdate {
  std::mutex lock;
  std::optional<UpdateInfo> update;
  // Set under the lock when an install begins. Each way out after that has to clear it, or later
  // installs are refused.
  bool installing = false;
};

fs::path running_executable() {
  // Inside an AppImage /proc/self/exe leads into the mounted image; the variable names the
  // AppImage file itself, which is the one to replace.
  if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage) return appimage;
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec);
}

}  // namespace

void register_updater(App& app, UpdaterConfig config) {
  auto pending = std::make_shared<PendingUpdate>();
  auto shared = std::make_shared<const UpdaterConfig>(std::move(config));
  app.register_plugin_command("plugin:updater|check", [pending, shared](App& a, InvokeRequest, Responder r) {
    // Copied here so that the thread needs nothing from the App.
    std::string current = a.config().version;
    std::thread([pending, shared, current, r] {
      Result<std::optional<UpdateInfo>> found = check_for_update(*shared, current);
      if (!found) return r.reject(json_quote(found.error()));
      std::lock_guard<std::mutex> hold(pending->lock);
      // A check that finds nothing clears an earlier find; a failed check returned above and
      // leaves it.
      pending->update = found.value();
      r.resolve(found.value() ? update_json(*found.value()) : "null");
    }).detach();
  });
  app.register_plugin_command("plugin:updater|download_and_install", [pending, shared](App& a, InvokeRequest req, Responder r) {
    std::optional<UpdateInfo> update;
    {
      std::lock_guard<std::mutex> hold(pending->lock);
      // Tested and set under one lock, so two quick requests cannot both start. The copy taken
      // here stays the same if a check replaces the pending update meanwhile.
      if (pending->installing) return r.reject(json_quote("an update is already being installed"));
      update = pending->update;
      if (update) pending->installing = true;
    }
    if (!update) return r.reject(json_quote("no update was found to install"));
    // Only an AppImage is a single file to swap; a deb or rpm installation belongs to its package
    // manager.
    if (bundle_type(running_executable()) != "appimage") {
      std::lock_guard<std::mutex> hold(pending->lock);
      pending->installing = false;
      return r.reject(json_quote("this installation cannot replace itself; download the new version from the releases page"));
    }
    App* app_ptr = &a;
    // Progress events go to the window that asked for the install.
    std::string label = req.window_label;
    std::thread([pending, shared, update = *update, r, app_ptr, label] {
      Status done = download_and_install(*shared, update, running_executable(), [&](const DownloadEvent& e) {
        app_ptr->emit_to(label, "updater://download", event_json(e));
      });
      std::lock_guard<std::mutex> hold(pending->lock);
      pending->installing = false;
      if (!done) return r.reject(json_quote(done.error()));
      // Dropped only on success, so a failed install can be tried again without a new check.
      pending->update.reset();
      r.resolve("null");
    }).detach();
  });
  app.register_plugin_command("plugin:app|bundle_type", [](App&, InvokeRequest, Responder r) {
    std::string type = bundle_type(running_executable());
    r.resolve(quoted_or_null(type));
  });
}

}  // namespace orvex::framework
