#include "mobile_share/share_send.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "common/text.h"
#include "common/unicode.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "mobile_events/mobile_events.h"
#include "mobile_share/phone_share.h"
#include "mobile_share/share_history.h"

namespace orvex::mobile_share {

namespace fs = std::filesystem;
using records::Entry;
using records::ShareDirection;
using records::ShareKind;
using records::ShareStatus;

namespace {

constexpr std::size_t kMaxTextChars = 30'000;
constexpr std::size_t kMaxFilesPerSend = 20;
constexpr std::size_t kMaxNameChars = 150;

struct MimeRow {
  std::string_view ext;
  std::string_view type;
};
constexpr MimeRow kMimeTypes[] = {
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".heic", "image/heic"},
    {".svg", "image/svg+xml"},
    {".mp4", "video/mp4"},
    {".mov", "video/quicktime"},
    {".webm", "video/webm"},
    {".mp3", "audio/mpeg"},
    {".m4a", "audio/mp4"},
    {".wav", "audio/wav"},
    {".pdf", "application/pdf"},
    {".zip", "application/zip"},
    {".json", "application/json"},
    {".apk", "application/vnd.android.package-archive"},
    {".doc", "application/msword"},
    {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {".txt", "text/plain"},
    {".log", "text/plain"},
    {".csv", "text/csv"},
    {".htm", "text/html"},
    {".html", "text/html"},
    {".md", "text/markdown"},
};

bool has_white_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (white_space_at(text, i) > 0) return true;
    std::size_t len = utf8_sequence_length(text, i);
    i += len ? len : 1;
  }
  return false;
}

// The part after the last "/" or "\".
std::string_view file_name_part(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The name a note or a message shows for a path: its file name, or the whole path.
std::string display_name(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  return name.empty() ? path : name;
}

struct FileFacts {
  bool readable = false;
  bool regular = false;
  std::uint64_t size = 0;
};
FileFacts file_facts(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {true, S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_size)};
}

json::Value file_offer(const std::string& file_id, const std::string& name, std::uint64_t size,
                       const std::optional<std::string>& group_id) {
  json::Object o;
  o.set("type", "file");
  o.set("fileId", file_id);
  o.set("name", name);
  o.set("mimeType", share_mime_type(name));
  o.set("size", json::Value(size));
  if (group_id) o.set("groupId", *group_id);
  return json::Value(std::move(o));
}

Entry offered_entry(const std::string& file_id, const std::string& name, std::uint64_t size, const std::string& path,
                    std::optional<std::string> device, std::optional<std::string> group_id) {
  Entry e = share_new_entry(file_id, ShareDirection::out, ShareKind::file, ShareStatus::queued);
  e.name = name;
  e.size = size;
  e.mime_type = share_mime_type(name);
  e.path = path;
  e.device = std::move(device);
  e.group_id = std::move(group_id);
  return e;
}

struct PendingPaths {
  std::vector<std::string> paths;
  bool worker_pending = false;
};
BreakableLock<PendingPaths>& pending_paths() {
  static auto* lock = new BreakableLock<PendingPaths>(std::string(kShareUnavailable), PendingPaths{});
  return *lock;
}

}  // namespace

Result<std::string> mobile_share_check_text(std::string_view text) {
  if (trim_unicode_space(text).empty()) return make_error("Nothing to send");
  if (char_count(text) > kMaxTextChars)
    return make_error("That text is too long to send (30,000 characters at most)");
  return std::string(text);
}

bool share_text_is_link(std::string_view text) {
  std::string_view t = trim_unicode_space(text);
  if (!t.starts_with("https://") && !t.starts_with("http://")) return false;
  return !has_white_space(t);
}

Status share_deliver_to_phones(const json::Value& payload) {
  auto phones = share_services().paired_phones();
  if (phones.empty()) return make_error("Pair a phone first");
  bool delivered = false;
  std::string last_error = "Couldn't send";
  for (const auto& [fingerprint, name] : phones) {
    auto appended = mobile_events::mobile_events_append(fingerprint, "share", payload);
    if (appended.ok()) delivered = true;
    else last_error = appended.error();
  }
  if (!delivered) return make_error(last_error);
  return ok_status();
}

std::optional<std::string> share_only_phone_name() {
  auto phones = share_services().paired_phones();
  if (phones.size() != 1) return std::nullopt;
  return phones.front().second;
}

Status mobile_share_send_text_entry(const std::string& text, bool clipboard, bool open,
                                    const std::optional<std::string>& group_id) {
  ShareKind kind = clipboard ? ShareKind::clipboard : share_text_is_link(text) ? ShareKind::link : ShareKind::text;
  std::string id = new_uuid_v4();
  json::Object payload;
  payload.set("type", kind == ShareKind::clipboard ? "clipboard" : kind == ShareKind::link ? "link" : "text");
  payload.set("text", text);
  payload.set("entryId", id);
  if (open) payload.set("open", true);
  if (group_id) payload.set("groupId", *group_id);
  TRY(share_deliver_to_phones(json::Value(std::move(payload))));
  std::optional<std::string> device = share_only_phone_name();
  {
    auto state = TRY(lock_share());
    Entry e = share_new_entry(id, ShareDirection::out, kind, ShareStatus::queued);
    e.text = text;
    e.device = std::move(device);
    e.group_id = group_id;
    share_history_insert(*state, std::move(e));
  }
  share_emit_changed();
  return ok_status();
}

Status share_send_text(const std::string& text, bool clipboard, std::optional<bool> open) {
  TRY(mobile_share_check_text(text));
  bool opens = open.value_or(false);
  if (opens && (clipboard || !share_text_is_link(text))) return make_error("Only web links open on the phone");
  return mobile_share_send_text_entry(text, clipboard, opens, std::nullopt);
}

Status share_send_clipboard() {
  auto& read = share_services().read_clipboard;
  std::optional<std::string> text = read ? read() : std::nullopt;
  if (!text || text->empty()) return make_error("The clipboard has no text");
  TRY(mobile_share_check_text(*text));
  return mobile_share_send_text_entry(*text, true, false, std::nullopt);
}

Status share_send_files(const std::vector<std::string>& paths, const std::optional<std::string>& caption) {
  if (paths.empty()) return make_error("Choose a file first");
  if (paths.size() > kMaxFilesPerSend) return make_error("Send at most 20 files at once");
  std::optional<std::string> kept_caption;
  if (caption && !trim_unicode_space(*caption).empty()) kept_caption = TRY(mobile_share_check_text(*caption));
  struct Kept {
    std::string path, name;
    std::uint64_t size;
  };
  std::vector<Kept> kept;
  for (const std::string& path : paths) {
    FileFacts facts = file_facts(path);
    if (!facts.readable) return make_error("Couldn't read " + path);
    if (!facts.regular) return make_error(path + " is not a file (folders can't be sent)");
    if (facts.size > kMaxFileBytes) return make_error(display_name(path) + " is over 1 GB");
    std::string part(file_name_part(path));
    kept.push_back({path, share_safe_file_name(part.empty() ? "file" : part), facts.size});
  }
  std::optional<std::string> group_id;
  if (kept.size() >= 2 || kept_caption) group_id = new_uuid_v4();
  std::optional<std::string> device = share_only_phone_name();
  for (const Kept& file : kept) {
    std::string file_id = new_uuid_v4();
    TRY(share_deliver_to_phones(file_offer(file_id, file.name, file.size, group_id)));
    auto state = TRY(lock_share());
    share_history_insert(*state, offered_entry(file_id, file.name, file.size, file.path, device, group_id));
  }
  if (kept_caption) TRY(mobile_share_send_text_entry(*kept_caption, false, false, group_id));
  share_emit_changed();
  return ok_status();
}

Result<json::Value> mobile_share_offer_file(const std::string& fingerprint, const std::string& path, bool auto_sent) {
  FileFacts facts = file_facts(path);
  if (!facts.readable || !facts.regular) return make_error("Couldn't read the file");
  if (facts.size > kMaxFileBytes) return make_error("The file is over 1 GB");
  std::string part(file_name_part(path));
  std::string name = share_safe_file_name(part.empty() ? "file" : part);
  std::string file_id = new_uuid_v4();
  json::Value payload = file_offer(file_id, name, facts.size, std::nullopt);
  payload.as_object().set("auto", auto_sent);
  auto appended = mobile_events::mobile_events_append(fingerprint, "share", std::move(payload));
  if (!appended.ok()) return make_error(appended.error());
  std::optional<std::string> device = share_phone_name(fingerprint);
  {
    auto state = TRY(lock_share());
    share_history_insert(*state, offered_entry(file_id, name, facts.size, path, device, std::nullopt));
  }
  share_emit_changed();
  return json::Value(json::Object{{"fileId", file_id}, {"name", name}, {"size", json::Value(facts.size)}});
}

void share_queue_paths(std::vector<std::string> paths) {
  {
    auto queue = pending_paths().lock();
    if (!queue.ok()) return;
    for (std::string& p : paths) (*queue)->paths.push_back(std::move(p));
    if ((*queue)->worker_pending) return;
    (*queue)->worker_pending = true;
  }
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<std::string> batch;
    {
      auto queue = pending_paths().lock();
      if (!queue.ok()) return;
      (*queue)->worker_pending = false;
      batch = std::move((*queue)->paths);
      (*queue)->paths.clear();
    }
    share_send_batch(batch);
  }).detach();
}

void share_send_batch(const std::vector<std::string>& paths) {
  std::set<std::string> seen;
  std::vector<std::string> accepted, notes;
  for (const std::string& path : paths) {
    if (!seen.insert(path).second) continue;
    std::string name = display_name(path);
    FileFacts facts = file_facts(path);
    if (!facts.readable) notes.push_back(name + " (couldn't be read)");
    else if (!facts.regular) notes.push_back(name + " (a folder)");
    else if (facts.size > kMaxFileBytes) notes.push_back(name + " (over 1 GB)");
    else accepted.push_back(path);
  }
  const std::string id = new_uuid_v4();
  if (!notes.empty()) {
    std::string body;
    for (const std::string& note : notes) body += (body.empty() ? "" : ", ") + note;
    share_toast(id, notes.size() == 1 ? "Not sent to your phone" : "Some files weren't sent", body);
  }
  for (std::size_t start = 0; start < accepted.size(); start += kMaxFilesPerSend) {
    std::size_t end = std::min(accepted.size(), start + kMaxFilesPerSend);
    std::vector<std::string> chunk(accepted.begin() + static_cast<std::ptrdiff_t>(start),
                                   accepted.begin() + static_cast<std::ptrdiff_t>(end));
    Status sent = share_send_files(chunk, std::nullopt);
    if (!sent) {
      share_toast(id, "Couldn't send to your phone", sent.error());
      return;
    }
  }
}

std::optional<std::string_view> share_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > 16) return std::nullopt;
  return name.substr(dot);
}

std::string share_mime_type(std::string_view name) {
  auto ext = share_extension(name);
  if (!ext) return "application/octet-stream";
  std::string lower = ascii_lower(*ext);
  for (const MimeRow& row : kMimeTypes)
    if (row.ext == lower) return std::string(row.type);
  return "application/octet-stream";
}

std::string share_safe_file_name(std::string_view name) {
  std::string cleaned;
  sanitize_file_name_chars(file_name_part(name), cleaned);
  std::string_view t = trim_unicode_space(cleaned);
  while (!t.empty() && (t.back() == '.' || t.back() == ' ')) t.remove_suffix(1);
  std::string out(t);
  if (out.find_first_not_of('.') == std::string::npos) return "file";
  std::string stem = ascii_lower(std::string_view(out).substr(0, out.find('.')));
  bool reserved = stem == "con" || stem == "prn" || stem == "aux" || stem == "nul" ||
                  (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '0' &&
                   stem[3] <= '9');
  if (reserved) out = "_" + out;
  if (char_count(out) > kMaxNameChars) {
    std::string ext(share_extension(out).value_or(""));
    std::size_t keep = kMaxNameChars - char_count(ext);
    out = first_chars(std::string_view(out).substr(0, out.size() - ext.size()), keep) + ext;
  }
  return out;
}

}  // namespace orvex::mobile_share
