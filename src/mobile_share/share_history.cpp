/*
 * Keeps the share history in memory behind one lock, mirrors it to a JSON file, and holds the
 * replaceable services that the sharing code calls. The share_ functions make the changes; the
 * mobile_share_ functions build on them to check the window, announce the change or shape the
 * reply. A change is edited and saved under the lock, and the change event and the notices to
 * phones follow after its release. restore_share_history has to run first for anything to reach
 * the disk, since saving does nothing without a history path.
 */
#include "mobile_share/share_history.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>

#include "app_services/window.h"
#include "common/clock.h"
#include "framework/events.h"
#include "json/codec.h"
#include "json/writer.h"
#include "mobile_events/mobile_events.h"

namespace orvex::mobile_share {

namespace fs = std::filesystem;
using records::Entry;
using records::ShareDirection;
using records::ShareKind;
using records::ShareStatus;

namespace {

// The only limits accepted; the same list goes out in the reply of mobile_share_apply_limit, so a
// caller can offer these choices.
constexpr unsigned kLimits[] = {100, 250, 500, 1000};

void log_line(const std::string& line) {
  std::string text = line + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

json::Value ids_value(const std::vector<std::string>& ids) {
  json::Array out;
  for (const std::string& id : ids) out.push_back(json::Value(id));
  return json::Value(std::move(out));
}

// Null ids leave the field out altogether, as "clear" needs; an empty list would still be written
// as [].
json::Value meta_notice(std::string_view action, const std::vector<std::string>* ids) {
  json::Object o;
  o.set("type", "meta");
  o.set("action", std::string(action));
  if (ids) o.set("ids", ids_value(*ids));
  return json::Value(std::move(o));
}

std::uint64_t file_size_or_zero(const fs::path& path) {
  std::error_code ec;
  std::uint64_t size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

// Also guarantees that the path is set, which callers rely on when they dereference it.
bool is_received_file(const Entry& e) {
  return e.direction == ShareDirection::in && e.kind == ShareKind::file && e.path;
}

}  // namespace

namespace {
// A pointer, so that share_reset_for_test can put a fresh lock in place of a broken one.
BreakableLock<ShareState>* g_share_state = nullptr;
}

BreakableLock<ShareState>& share_state_lock() {
  static std::once_flag made;
  std::call_once(made, [] { g_share_state = new BreakableLock<ShareState>(std::string(kShareUnavailable), {}); });
  return *g_share_state;
}

Result<ShareGuard> lock_share() { return share_state_lock().lock(); }

// The phone list and the clock have defaults and can be called before share_install. The other
// functions start empty, so they are tested before use.
ShareServices& share_services() {
  static ShareServices services = [] {
    ShareServices s;
    s.now_ms = unix_now_ms;
    s.paired_phones = [] { return std::vector<std::pair<std::string, std::string>>{}; };
    return s;
  }();
  return services;
}

// The files are read before the lock is taken. Without a stored limit the default applies to the
// cut, but stored_limit stays empty, so the state still shows that none was chosen.
Status restore_share_history(const fs::path& data_folder) {
  fs::path file = data_folder / "share-history.json";
  std::vector<Entry> history = records::load_share_history(file);
  std::optional<unsigned> stored = records::read_share_limit(data_folder / "share-settings.json");
  records::cut_share_history(history, stored.value_or(records::kShareHistoryDefaultLimit));
  auto state = TRY(lock_share());
  state->history_path = file;
  state->history = std::move(history);
  state->stored_limit = stored;
  return ok_status();
}

// Call it with the share lock held, since it reads the state and all savers use the same ".tmp"
// name. The new text goes to that file and then replaces the old one by rename, so a failed write
// leaves the previous history intact.
void share_json_save(const ShareState& state) {
  if (!state.history_path) return;
  auto text = json::to_json(state.history);
  if (!text.ok()) return;
  fs::path tmp = *state.history_path;
  tmp += ".tmp";
  {
    // The inner block closes the stream before the rename.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << *text;
    out.flush();
    if (!out) return;
  }
  std::error_code ec;
  fs::rename(tmp, *state.history_path, ec);
  if (ec) log_line("orvex: couldn't save the Share history: " + ec.message());
}

// The caller holds the lock. Cutting after the insertion makes the new entry count towards the
// limit.
void share_history_insert(ShareState& state, Entry entry) {
  records::add_share_entry(state.history, std::move(entry));
  records::cut_share_history(state.history, state.limit());
  share_json_save(state);
}

Entry share_new_entry(std::string id, ShareDirection direction, ShareKind kind, ShareStatus status) {
  Entry e;
  e.id = std::move(id);
  e.direction = direction;
  e.kind = kind;
  e.status = status;
  e.at = share_services().now_ms();
  return e;
}

// The event carries no data, so listeners have to fetch the list again. It is sent after the share
// lock is released, so such a fetch is not held up by the sender.
void share_emit_changed() {
  if (framework::EventEmitter* events = share_services().events) events->emit(kChangedEvent, "null");
}

// A failure for one phone is logged and the loop goes on, so the other phones still hear of the
// change.
void mobile_share_notify_phones(const json::Value& payload) {
  for (const auto& [fingerprint, name] : share_services().paired_phones()) {
    auto appended = mobile_events::mobile_events_append(fingerprint, "share", payload);
    if (!appended.ok()) log_line("orvex: couldn't tell the phone about a Share change: " + appended.error());
  }
}

std::optional<std::string> share_phone_name(const std::string& fingerprint) {
  for (const auto& [fp, name] : share_services().paired_phones())
    if (fp == fingerprint) return name;
  return std::nullopt;
}

// Accepts 1 to 128 ASCII letters, digits, "-" and "_". A UUID with its 36 characters passes;
// slashes, dots and spaces do not.
bool is_share_id(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

std::vector<std::string> share_valid_ids(const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  for (const std::string& id : ids)
    if (is_share_id(id)) out.push_back(id);
  return out;
}

// A missing or non-array value gives an empty list, and bad elements are dropped without failing
// the rest.
std::vector<std::string> share_ids_of(const json::Value* ids) {
  std::vector<std::string> out;
  if (!ids || !ids->is_array()) return out;
  for (const json::Value& v : ids->as_array())
    if (v.is_string() && is_share_id(v.as_string())) out.push_back(v.as_string());
  return out;
}

Status share_check_caller(std::string_view window) {
  if (app::is_workspace_window_label(window) || window == "share-bar") return ok_status();
  return make_error("Only workspace windows can use Share");
}

// Creates the folder when needed; one that already exists is no error.
Result<fs::path> share_downloads_folder() {
  auto& find = share_services().downloads;
  if (!find) return make_error("Couldn't find the Downloads folder");
  auto downloads = find();
  if (!downloads.ok()) return make_error("Couldn't find the Downloads folder");
  fs::path folder = *downloads / "Orvex";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return make_error("Couldn't create " + folder.string() + ": " + ec.message());
  return folder;
}

// Compares path elements, not text, and accepts direct children only. For /d/Orvex, the file
// /d/Orvex/a.png matches, but /d/Orvex/sub/a.png and /d/Orvex2/a.png do not. Links are not
// resolved.
bool share_file_in_folder(const fs::path& folder, const fs::path& path) {
  fs::path parent = path.parent_path();
  return std::equal(parent.begin(), parent.end(), folder.begin(), folder.end());
}

// Unknown ids are ignored, and a flag given as nullopt keeps its value.
Status share_set_flags(const std::vector<std::string>& ids, std::optional<bool> pinned, std::optional<bool> saved) {
  auto state = TRY(lock_share());
  // The views point into the caller's strings, which outlive the set and spare a copy.
  std::set<std::string_view> wanted(ids.begin(), ids.end());
  for (Entry& e : state->history) {
    if (!wanted.contains(e.id)) continue;
    if (pinned) e.pinned = *pinned;
    if (saved) e.saved = *saved;
  }
  records::cut_share_history(state->history, state->limit());
  share_json_save(*state);
  return ok_status();
}

// Deletes files only for dropped entries that the phone sent and that lie directly in the share
// folder; files sent from the computer stay. If the folder can't be found, the entries still go
// but no file is touched.
Result<std::uint64_t> share_clear_history() {
  auto folder = share_downloads_folder();
  auto state = TRY(lock_share());
  // Moves the history out of the state; the kept part is put back below under the same lock, so
  // nobody sees the gap.
  records::ShareHistorySplit split = records::split_share_history(std::move(state->history));
  std::uint64_t freed = 0;
  for (const Entry& e : split.removed) {
    if (!is_received_file(e) || !folder.ok() || !share_file_in_folder(*folder, *e.path)) continue;
    // Read before the deletion, as there is nothing to measure afterwards. Only real deletions
    // count: files of 100 and 200 bytes plus one already missing give 300.
    std::uint64_t size = file_size_or_zero(*e.path);
    std::error_code ec;
    if (fs::remove(*e.path, ec) && !ec) freed += size;
  }
  state->history = std::move(split.kept);
  share_json_save(*state);
  return freed;
}

// Absent ids mean everything, an empty list means nothing. Files on disk are left alone.
Status share_remove_entries(const std::optional<std::vector<std::string>>& ids) {
  auto state = TRY(lock_share());
  if (!ids) {
    state->history.clear();
  } else {
    std::set<std::string_view> wanted(ids->begin(), ids->end());
    std::erase_if(state->history, [&](const Entry& e) { return wanted.contains(e.id); });
  }
  share_json_save(*state);
  return ok_status();
}

// Shows the history from the phone's side. Optional fields and unset flags are left out, not sent
// as null or false.
json::Value share_phone_view(const std::vector<Entry>& entries, std::uint64_t now) {
  json::Array out;
  for (const Entry& e : entries) {
    json::Object o;
    o.set("id", e.id);
    o.set("kind", json::to_value(e.kind).value());
    o.set("at", json::Value(e.at));
    // Swapped on purpose: what left the computer came in on the phone.
    o.set("direction", e.direction == ShareDirection::out ? "in" : "out");
    if (e.text) o.set("text", *e.text);
    if (e.name) o.set("name", *e.name);
    if (e.size) o.set("size", json::Value(*e.size));
    if (e.mime_type) o.set("mimeType", *e.mime_type);
    if (e.group_id) o.set("groupId", *e.group_id);
    if (e.pinned) o.set("pinned", true);
    if (e.saved) o.set("saved", true);
    if (e.direction == ShareDirection::out && e.kind == ShareKind::file) {
      // The numbers are unsigned, so an entry dated after now, say 1000 against 900, would
      // otherwise get a huge age and lose its offer. It counts as age 0.
      std::uint64_t age = e.at > now ? 0 : now - e.at;
      std::error_code ec;
      o.set("offered", age <= kOfferWindowMs && e.path && fs::is_regular_file(*e.path, ec));
    }
    out.push_back(json::Value(std::move(o)));
  }
  return json::Value(std::move(out));
}

// Only queued entries become done, so a repeated acknowledgement neither saves nor emits again.
void share_mark_acknowledged(const json::Array& payloads) {
  std::set<std::string> ids;
  for (const json::Value& p : payloads) {
    const json::Value* type = p.find("type");
    // The acknowledgement of a file's event does not show that the file was downloaded, so its
    // entry keeps its status.
    if (type && type->is_string() && type->as_string() == "file") continue;
    const json::Value* id = p.find("entryId");
    if (id && id->is_string()) ids.insert(id->as_string());
  }
  if (ids.empty()) return;
  bool changed = false;
  {
    auto state = lock_share();
    if (!state.ok()) return;
    for (Entry& e : (*state)->history) {
      if (e.status == ShareStatus::queued && ids.contains(e.id)) {
        e.status = ShareStatus::done;
        changed = true;
      }
    }
    if (changed) share_json_save(**state);
  }
  if (changed) share_emit_changed();
}

// Copies the entries under the lock and builds the JSON after releasing it, so a long history does
// not hold up other users.
Result<json::Value> mobile_share_list() {
  const std::size_t phones = share_services().paired_phones().size();
  std::vector<Entry> items;
  std::size_t limit = 0;
  {
    auto state = TRY(lock_share());
    items = state->history;
    limit = state->limit();
  }
  json::Object out;
  out.set("items", TRY(json::to_value(items)));
  out.set("phones", json::Value(static_cast<std::uint64_t>(phones)));
  out.set("limit", json::Value(static_cast<std::uint64_t>(limit)));
  return json::Value(std::move(out));
}

// With no valid id it ends early, without an event or notice. When both flags are given, the
// phones get two notices, one for each.
Status mobile_share_mark(std::string_view window, const std::vector<std::string>& ids, std::optional<bool> pinned,
                         std::optional<bool> saved) {
  TRY(share_check_caller(window));
  std::vector<std::string> valid = share_valid_ids(ids);
  if (valid.empty()) return ok_status();
  TRY(share_set_flags(valid, pinned, saved));
  share_emit_changed();
  if (pinned) mobile_share_notify_phones(meta_notice(*pinned ? "pin" : "unpin", &valid));
  if (saved) mobile_share_notify_phones(meta_notice(*saved ? "save" : "unsave", &valid));
  return ok_status();
}

Status mobile_share_remove(std::string_view window, const std::optional<std::vector<std::string>>& ids) {
  TRY(share_check_caller(window));
  TRY(share_remove_entries(ids));
  share_emit_changed();
  if (ids) {
    // The local removal compares ids as given; only well-formed ones go to the phones.
    std::vector<std::string> valid = share_valid_ids(*ids);
    if (!valid.empty()) mobile_share_notify_phones(meta_notice("remove", &valid));
  }
  return ok_status();
}

Result<json::Value> mobile_share_clear(std::string_view window) {
  TRY(share_check_caller(window));
  std::uint64_t freed = TRY(share_clear_history());
  share_emit_changed();
  mobile_share_notify_phones(meta_notice("clear", nullptr));
  return json::Value(json::Object{{"freed", json::Value(freed)}});
}

// When the folder is unavailable the file totals stay 0, but the size of the history is still
// reported.
Result<json::Value> mobile_share_storage() {
  auto folder = share_downloads_folder();
  std::uint64_t history_bytes = 0, files_bytes = 0, files = 0;
  {
    auto state = TRY(lock_share());
    if (state->history_path) history_bytes = file_size_or_zero(*state->history_path);
    for (const Entry& e : state->history) {
      if (!is_received_file(e) || !folder.ok() || !share_file_in_folder(*folder, *e.path)) continue;
      std::error_code ec;
      // Asks for the size directly instead of using file_size_or_zero, to tell a missing file,
      // which is skipped, from an empty one, which counts as a file of 0 bytes.
      std::uint64_t size = fs::file_size(*e.path, ec);
      if (ec) continue;
      ++files;
      files_bytes += size;
    }
  }
  return json::Value(json::Object{{"historyBytes", json::Value(history_bytes)},
                                  {"filesBytes", json::Value(files_bytes)},
                                  {"files", json::Value(files)}});
}

// Without a limit it only reports the one in force; with one it stores it, cuts the history and
// announces the change. A value outside the list, such as 300, is refused before anything changes.
Result<json::Value> mobile_share_apply_limit(std::optional<std::uint64_t> limit) {
  if (limit && std::find(std::begin(kLimits), std::end(kLimits), *limit) == std::end(kLimits))
    return make_error("Pick 100, 250, 500 or 1000");
  std::size_t now_in_force = 0;
  {
    auto state = TRY(lock_share());
    if (limit) {
      // The cast loses nothing, as the check above leaves 1000 as the largest value.
      state->stored_limit = static_cast<unsigned>(*limit);
      if (state->history_path) {
        std::ofstream out(state->history_path->parent_path() / "share-settings.json", std::ios::binary | std::ios::trunc);
        out << "{\"limit\":" << *limit << "}";
      }
      records::cut_share_history(state->history, state->limit());
      share_json_save(*state);
    }
    now_in_force = state->limit();
  }
  if (limit) share_emit_changed();
  json::Array limits;
  for (unsigned l : kLimits) limits.push_back(json::Value(l));
  return json::Value(json::Object{{"limit", json::Value(static_cast<std::uint64_t>(now_in_force))},
                                  {"limits", json::Value(std::move(limits))}});
}

void share_reset_for_test() {
  // Makes sure the one-time creation has already happened; otherwise the next first use would
  // replace the lock set below. The old lock is not deleted, so references to it stay valid.
  share_state_lock();
  g_share_state = new BreakableLock<ShareState>(std::string(kShareUnavailable), {});  // the old one may be broken
}

}  // namespace orvex::mobile_share
