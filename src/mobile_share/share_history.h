// The phone-share history: the process-wide `ShareState` (entries newest
// first, the limit, where share-history.json lives, the uploads in
// progress) behind one lock that answers "Share unavailable" once broken,
// its saving and trimming, the commands that read and edit it, and the
// notices that tell the windows ("orvex-share-changed") and the phones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/breakable_lock.h"
#include "common/result.h"
#include "json/value.h"
#include "records/phone_share_records.h"
#include "records/share_history.h"

namespace orvex::framework {
class App;
class EventEmitter;
}  // namespace orvex::framework

namespace orvex::mobile_share {

inline constexpr std::string_view kShareUnavailable = "Share unavailable";
inline constexpr std::string_view kChangedEvent = "orvex-share-changed";
inline constexpr std::uint64_t kMaxFileBytes = 1'073'741'824;  // 1 GiB
inline constexpr std::uint64_t kOfferWindowMs = 604'800'000;    // 7 days

// One upload from a phone in progress, kept under its file id.
struct ShareUpload {
  std::string phone;  // certificate fingerprint of the phone that started it
  std::string name;   // safe name
  std::string mime_type;
  std::filesystem::path part_path;
  std::optional<std::string> group_id;
  std::uint64_t size = 0;
  std::uint64_t received = 0;
  std::uint64_t touched_at = 0;
};

struct ShareState {
  std::optional<std::filesystem::path> history_path;  // nothing is saved while absent
  std::vector<records::Entry> history;
  std::optional<unsigned> stored_limit;
  std::map<std::string, ShareUpload> transfers;
  std::size_t limit() const { return stored_limit.value_or(records::kShareHistoryDefaultLimit); }
};

using ShareGuard = BreakableLock<ShareState>::Guard;
BreakableLock<ShareState>& share_state_lock();
// The state, or "Share unavailable" once broken.
Result<ShareGuard> lock_share();

// What the share flow reaches outside itself. `share_install` fills it for
// the running program; tests put their own folders, clock and recorders in.
struct ShareServices {
  framework::EventEmitter* events = nullptr;
  // (fingerprint, display name) of every paired phone, in pairing order.
  std::function<std::vector<std::pair<std::string, std::string>>()> paired_phones;
  // The system Downloads folder ("Couldn't find the Downloads folder").
  std::function<Result<std::filesystem::path>()> downloads;
  std::function<std::uint64_t()> now_ms;
  std::function<Status(const std::string& url)> open_url;
  std::function<Status(const std::string& text)> set_clipboard;
  std::function<std::optional<std::string>()> read_clipboard;
  // Shows a desktop notification without waiting for it.
  std::function<void(const std::string& click_id, const std::string& title, const std::string& body)> notify;
  std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> free_bytes;
};
ShareServices& share_services();
// Wires the services to the application, registers the "--share" queue, the
// phone methods, the "share" item kind and the acknowledgement handler.
void share_install(framework::App& app);

// Reads, trims and stores the history of `data_folder` into the share state
// (nothing is written back). Fails only when the share state is broken.
Status restore_share_history(const std::filesystem::path& data_folder);

// --- operations for the other share modules (callers hold the lock) ---------

// Writes the history compactly via "share-history.json.tmp".
void share_json_save(const ShareState& state);
// Puts the entry first (dropping one with its id), trims and saves.
void share_history_insert(ShareState& state, records::Entry entry);
// A new entry with `at` now and no optional fields.
records::Entry share_new_entry(std::string id, records::ShareDirection direction, records::ShareKind kind,
                               records::ShareStatus status);
// Emits "orvex-share-changed" to every window (a failure is ignored).
void share_emit_changed();
// Appends a "share" event with the payload to every paired phone's log; a
// failure for one phone is logged and the loop goes on.
void mobile_share_notify_phones(const json::Value& payload);
// The display name of the paired phone with this fingerprint.
std::optional<std::string> share_phone_name(const std::string& fingerprint);

// 1 to 128 bytes of ASCII letters, digits, "-" and "_".
bool is_share_id(std::string_view id);
std::vector<std::string> share_valid_ids(const std::vector<std::string>& ids);
// The ids of a phone's "ids" value: the strings that are share ids.
std::vector<std::string> share_ids_of(const json::Value* ids);

// "Only workspace windows can use Share" unless a workspace window or "share-bar".
Status share_check_caller(std::string_view window);

// Downloads/Orvex, made with its missing parents.
Result<std::filesystem::path> share_downloads_folder();
// The path's parent folder equals the folder, component by component.
bool share_file_in_folder(const std::filesystem::path& folder, const std::filesystem::path& path);

// Under the lock: sets the given flags on the entries with these ids, trims, saves.
Status share_set_flags(const std::vector<std::string>& ids, std::optional<bool> pinned, std::optional<bool> saved);
// Keeps pinned and saved entries; deletes the received files of the others
// that lie directly in Downloads/Orvex; the bytes freed.
Result<std::uint64_t> share_clear_history();
// Removes the entries with these ids exactly (all when nullopt) and saves.
Status share_remove_entries(const std::optional<std::vector<std::string>>& ids);

// The phone's listing of the entries at `now`.
json::Value share_phone_view(const std::vector<records::Entry>& entries, std::uint64_t now);
// Marks the texts the phone acknowledged as done (files are marked by their download).
void share_mark_acknowledged(const json::Array& payloads);

// --- commands (their bodies, the caller rule included) ----------------------

Result<json::Value> mobile_share_list();
Status mobile_share_mark(std::string_view window, const std::vector<std::string>& ids, std::optional<bool> pinned,
                         std::optional<bool> saved);
Status mobile_share_remove(std::string_view window, const std::optional<std::vector<std::string>>& ids);
Result<json::Value> mobile_share_clear(std::string_view window);
Result<json::Value> mobile_share_storage();
// With a limit: validates ("Pick 100, 250, 500 or 1000"), stores, trims,
// saves and emits; without: only reads. {"limit","limits"}.
Result<json::Value> mobile_share_apply_limit(std::optional<std::uint64_t> limit);

// Only for tests: an empty, unbroken state.
void share_reset_for_test();

}  // namespace orvex::mobile_share
