/*
 * Decides which session may use local control and app access, and carries out the window's
 * commands on that state. Enabling a lead, authorising a turn and attaching a worker fill the
 * tables, and authorize_request reads them when a request arrives at the endpoint. An answer comes
 * back through reply, which hands it to the ReplySlot the endpoint's worker is waiting on. Several
 * threads share the tables, so they are used under mutex_, and the helpers that take a Tables
 * argument expect the caller to hold it. Folders are compared by canonical path, so they go
 * through resolve_folder before they become checkout keys.
 */
#include "control/control_host.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/home.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "framework/app.h"
#include "harness/harness_host.h"
#include "platform/os_error.h"
#include "platform/private_folder.h"

namespace orvex::control {

namespace fs = std::filesystem;

// The first answer wins. The window, a closing window and shutdown may all send to one slot, and
// later values are dropped so that the waiting worker sees a single result.
void ControlHost::ReplySlot::send(json::Value v) {
  {
    std::lock_guard lock(mutex);
    if (value) return;
    value = std::move(v);
  }
  cv.notify_all();
}

namespace {

std::string os_text(const std::error_code& ec) { return platform::os_error_text(ec.value()); }

// The canonical folder of `cwd` ("~" expanded), or the system's error.
struct ResolvedFolder {
  std::string expanded;
  fs::path canonical;
};
// The folder must exist, because fs::canonical fails on a missing path. Symbolic links are
// resolved, so two spellings of one folder give the same key.
Result<ResolvedFolder> resolve_folder(const std::string& cwd) {
  ResolvedFolder out{expand_home_path(cwd), {}};
  std::error_code ec;
  out.canonical = fs::canonical(out.expanded, ec);
  if (ec) return make_error(os_text(ec));
  return out;
}

}  // namespace

// The retryable field is set for inactive app access alone; other errors leave it out.
json::Value error_reply(std::string_view text) {
  json::Object o{{"error", json::Value(text)}, {"ok", json::Value(false)}};
  if (text == kAppAccessInactive) o.set("retryable", json::Value(false));
  return json::Value(std::move(o));
}

std::string checkout_key(const std::string& canonical_path) { return utf8_lossy(canonical_path); }

// Two checkouts overlap when they are the same folder or one lies inside the other. The slash test
// keeps siblings apart: "/a/b" is below "/a", but "/ab" is not, as its character at index 2 is
// "b".
bool checkout_keys_overlap(std::string_view a, std::string_view b) {
  if (a == b) return true;
  auto below = [](std::string_view inner, std::string_view outer) {
    // The root already ends in its slash, so the general test would look for a second one and miss
    // "/a".
    if (outer == "/") return inner.starts_with("/");
    return inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/';
  };
  return below(a, b) || below(b, a);
}

// Two UUIDs without their hyphens give 2 x 32 = 64 hex characters.
std::string new_access_token() {
  std::string token;
  for (int i = 0; i < 2; ++i)
    for (char c : new_uuid_v4())
      if (c != '-') token.push_back(c);
  return token;
}

// Differences are gathered over the whole length instead of stopping at the first, and volatile
// keeps the compiler from cutting the loop short. Unequal lengths return at once.
bool tokens_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  volatile unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff = diff | static_cast<unsigned char>(static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
  return diff == 0;
}

void remove_control_env(platform::Environment& env) {
  for (const char* name : {kControlEndpointVar, kControlTokenVar, kAppEndpointVar, kAppTokenVar}) env.remove(name);
}

Result<std::string> current_exe_path_text() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return make_error(os_text(ec));
  return utf8_lossy(exe.string());
}

// --- authorisation and grants -------------------------------------------------------

Result<AccessEntry> ControlHost::authorize_request(const Tables& t, std::string_view ns, std::string_view token) {
  const std::unordered_map<std::string, AccessEntry>* table = nullptr;
  if (ns == "control") table = &t.leads;
  else if (ns == "app") table = &t.app_access;
  else return make_error(std::string(kUnknownNamespace));
  // Every entry is compared, so the time taken says nothing about the token.
  const AccessEntry* found = nullptr;
  for (const auto& [id, entry] : *table)
    if (tokens_equal(entry.token, token) && !found) found = &entry;
  if (!found) return make_error(std::string(kUnauthorized));
  // An app token alone is not enough. The session must be neither lead nor worker, and must have a
  // running turn in the same window with app access on, so a token kept from an earlier turn is
  // refused between turns.
  if (ns == "app") {
    auto turn = t.turns.find(found->session_id);
    bool active = !t.leads.count(found->session_id) && !t.workers.count(found->session_id) &&
                  turn != t.turns.end() && turn->second.window_label == found->window_label &&
                  turn->second.app_access;
    if (!active) return make_error(std::string(kAppAccessInactive));
  }
  // Returned as a copy, since the caller goes on using it after releasing the lock.
  return *found;
}

// Gives an ordinary session its app entry and returns false for a lead or a worker. An existing
// token is kept while window and key are renewed, so a process that was started with it can go on
// using it in later turns.
bool ControlHost::grant_token(Tables& t, const std::string& session_id, const std::string& window,
                              const std::string& key) {
  if (t.workers.count(session_id) || t.leads.count(session_id)) return false;
  auto old = t.app_access.find(session_id);
  std::string token = old != t.app_access.end() ? old->second.token : new_access_token();
  t.app_access[session_id] = AccessEntry{window, session_id, key, std::move(token)};
  return true;
}

std::vector<std::string> ControlHost::known_session_ids(const Tables& t, const std::string& window) {
  std::vector<std::string> ids;
  for (const auto& [id, e] : t.leads)
    if (e.window_label == window) ids.push_back(id);
  for (const auto& [id, e] : t.app_access)
    if (e.window_label == window) ids.push_back(id);
  // A copy, because ids grows in the loop below. Workers have no window of their own in the table
  // and are found through a lead that belongs to this one.
  std::vector<std::string> owners = ids;
  for (const auto& [worker, lead] : t.workers)
    if (std::find(owners.begin(), owners.end(), lead) != owners.end()) ids.push_back(worker);
  for (const auto& [id, g] : t.turns)
    if (g.window_label == window) ids.push_back(id);
  // One session can be in several tables, such as app_access and turns, so duplicates are removed;
  // unique needs them sorted side by side.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::vector<std::string> ControlHost::known_session_ids(const std::string& window) const {
  std::lock_guard lock(mutex_);
  return known_session_ids(tables_, window);
}

void ControlHost::forget_unattached_folders(Tables& t) {
  std::erase_if(t.worker_folders, [&](const auto& item) { return !t.workers.count(item.first); });
}

// --- commands -------------------------------------------------------------------------

Result<std::string> ControlHost::enable_lead(const std::string& window, const std::string& session_id,
                                             const std::string& cwd) {
  ResolvedFolder folder = TRY(resolve_folder(cwd));
  std::error_code ec;
  if (!fs::is_directory(folder.canonical, ec)) return make_error(std::string(kChooseProjectFolder));
  std::string key = checkout_key(folder.canonical.string());
  {
    std::lock_guard lock(mutex_);
    Tables& t = tables_;
    // A running turn of another session in an overlapping folder blocks the lead, while the
    // session's own turn does not.
    for (const auto& [id, turn] : t.turns)
      if (id != session_id && checkout_keys_overlap(turn.checkout_key, key))
        return make_error("Another session (" + id +
                          ") is running in this checkout. Stop it before enabling orchestration.");
    for (const auto& [id, lead] : t.leads)
      if (checkout_keys_overlap(lead.checkout_key, key) && !(id == session_id && lead.window_label == window))
        return make_error(std::string(kOtherOrchestrator));
    // Has to come before the entry in leads, as grant_token refuses a session that is already a
    // lead. The app token stays unusable while the session leads and counts again after
    // disable_lead.
    grant_token(t, session_id, window, key);
    // Enabling again replaces the control token, so the earlier one stops working.
    t.leads[session_id] = AccessEntry{window, session_id, key, new_access_token()};
  }
  return current_exe_path_text();
}

void ControlHost::disable_lead(const std::string& window, const std::string& session_id) {
  std::lock_guard lock(mutex_);
  Tables& t = tables_;
  auto it = t.leads.find(session_id);
  if (it == t.leads.end() || it->second.window_label != window) return;
  t.leads.erase(it);
  // Workers go with their lead. Their folder entries are dropped afterwards, as
  // forget_unattached_folders keeps those still found in workers.
  std::erase_if(t.workers, [&](const auto& item) { return item.second == session_id; });
  forget_unattached_folders(t);
}

Status ControlHost::authorize_turn(const std::string& window, const std::string& session_id,
                                   const std::string& cwd, bool app_access) {
  auto folder = resolve_folder(cwd);
  if (!folder) return make_error("Working directory " + expand_home_path(cwd) + ": " + folder.error());
  std::string key = checkout_key(folder->canonical.string());
  std::lock_guard lock(mutex_);
  Tables& t = tables_;
  for (const auto& [id, lead] : t.leads) {
    if (!checkout_keys_overlap(lead.checkout_key, key)) continue;
    auto worker = t.workers.find(session_id);
    // In a led checkout only the lead and the workers attached to it may run, and only from the
    // lead's window.
    bool own = id == session_id || (worker != t.workers.end() && worker->second == id);
    if (lead.window_label != window || !own) return make_error(std::string(kControlledByOrchestrator));
    break;  // the first overlapping lead decides
  }
  bool granted = grant_token(t, session_id, window, key);
  // The turn is recorded even when no app token was granted, because enable_lead looks at turns to
  // find busy checkouts.
  t.turns[session_id] = TurnGrant{window, key, app_access && granted};
  return ok_status();
}

void ControlHost::turn_finished(const std::string& session_id) {
  std::lock_guard lock(mutex_);
  tables_.turns.erase(session_id);
}

Status ControlHost::revoke_app_access(const std::string& window, const std::string& session_id) {
  std::lock_guard lock(mutex_);
  Tables& t = tables_;
  if (auto it = t.app_access.find(session_id); it != t.app_access.end() && it->second.window_label != window)
    return make_error(std::string(kOtherWindow));
  if (auto it = t.turns.find(session_id); it != t.turns.end()) {
    // The window is tested on the turn as well, since a lead or worker can have a turn without an
    // app entry.
    if (it->second.window_label != window) return make_error(std::string(kOtherWindow));
    it->second.app_access = false;
  }
  return ok_status();
}

Result<std::string> ControlHost::attach_worker(const std::string& window, const std::string& lead_id,
                                               const std::string& session_id) {
  std::lock_guard lock(mutex_);
  Tables& t = tables_;
  auto lead = t.leads.find(lead_id);
  if (lead == t.leads.end() || lead->second.window_label != window) return make_error(std::string(kLeadInactive));
  std::string folder;
  std::error_code ec;
  // A recorded folder is reused only while it is still a directory; if it was deleted, a new one
  // is made.
  if (auto it = t.worker_folders.find(session_id); it != t.worker_folders.end() && fs::is_directory(it->second, ec)) {
    folder = it->second;
  } else {
    // Under the user's own temporary folder and owner-only: what a worker
    // keeps there is nobody else's to read.
    fs::path temp = TRY(platform::user_temp_folder());
    fs::path made = temp / ("orvex-worker-" + new_uuid_v4());
    if (::mkdir(made.c_str(), 0700) != 0) return make_error(platform::os_error_text(errno));
    fs::path canonical = fs::canonical(made, ec);
    if (ec) return make_error(os_text(ec));
    folder = utf8_lossy(canonical.string());
  }
  t.workers[session_id] = lead_id;
  // A worker gives up its app token, so apply_session_env no longer passes one to it. If the
  // session is detached later, its next turn creates a fresh token.
  t.app_access.erase(session_id);
  t.worker_folders[session_id] = folder;
  return folder;
}

void ControlHost::reply(const std::string& window, const std::string& id, json::Value response) {
  std::shared_ptr<ReplySlot> slot;
  {
    std::lock_guard lock(mutex_);
    auto it = tables_.pending.find(id);
    // An id that has timed out, was answered before or belongs to another window is ignored.
    if (it == tables_.pending.end() || it->second.window_label != window) return;
    // The slot is taken out under the lock and answered after it, so waking the worker doesn't
    // hold up the tables.
    slot = std::move(it->second.slot);
    tables_.pending.erase(it);
  }
  slot->send(std::move(response));
}

// --- services ---------------------------------------------------------------------------

void ControlHost::apply_session_env(const std::string& session_id, platform::Environment& env) const {
  // Clears inherited values first; otherwise a session without access would pass on the tokens of
  // the process that started it.
  remove_control_env(env);
  std::lock_guard lock(mutex_);
  const Tables& t = tables_;
  if (auto it = t.leads.find(session_id); it != t.leads.end()) {
    env.set(kControlEndpointVar, endpoint_);
    env.set(kControlTokenVar, it->second.token);
  }
  if (auto it = t.app_access.find(session_id); it != t.app_access.end()) {
    env.set(kAppEndpointVar, endpoint_);
    env.set(kAppTokenVar, it->second.token);
  }
  // All three common names are set, so that programs reading any one of them use the worker's
  // folder.
  if (auto it = t.worker_folders.find(session_id); it != t.worker_folders.end())
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) env.set(name, it->second);
}

// Sessions are killed before the tables are cleared and without holding mutex_, so other threads
// can go on using the tables meanwhile.
void ControlHost::close_window_sessions(framework::App& app, const std::string& window) {
  std::vector<std::string> sessions = known_session_ids(window);
  if (auto agents = app.state<harness::HarnessHost>())
    for (const std::string& id : sessions) agents->kill_session(id);
  std::vector<std::shared_ptr<ReplySlot>> waiting;
  {
    std::lock_guard lock(mutex_);
    Tables& t = tables_;
    // Listed anew, as the tables may have changed during the kills. The list is complete before
    // the first erase, so workers found through their lead are still included once that lead is
    // gone.
    for (const std::string& id : known_session_ids(t, window)) {
      t.leads.erase(id);
      t.app_access.erase(id);
      t.workers.erase(id);
      t.worker_folders.erase(id);
      t.turns.erase(id);
    }
    for (auto it = t.pending.begin(); it != t.pending.end();) {
      if (it->second.window_label != window) {
        ++it;
        continue;
      }
      waiting.push_back(std::move(it->second.slot));
      it = t.pending.erase(it);
    }
  }
  // Answered outside the lock. The waiting clients learn at once that the window closed, instead
  // of running into the time-out.
  for (auto& slot : waiting) slot->send(error_reply(kWindowClosed));
}

}  // namespace orvex::control
