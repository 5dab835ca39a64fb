#include "records/phone_link_records.h"

#include "common/atomic_file.h"
#include "common/uuid.h"
#include "json/writer.h"
#include "records/unread_file.h"

namespace orvex::records {

Result<std::uint64_t> Outbox::append(std::string id, std::string kind, std::uint64_t at, json::Value payload) {
  if (json::to_text(payload).size() > kMaxPayloadBytes) return make_error("Item too large");
  std::uint64_t seq = next_seq++;
  items.push_back(Item{seq, std::move(id), std::move(kind), at, std::move(payload)});
  trim(at);
  return seq;
}

void Outbox::trim(std::uint64_t now_ms) {
  std::uint64_t oldest = now_ms > kMaxAgeMs ? now_ms - kMaxAgeMs : 0;
  auto young = items.begin();
  while (young != items.end() && young->at < oldest) ++young;
  items.erase(items.begin(), young);
  if (items.size() > kMaxItems) items.erase(items.begin(), items.end() - kMaxItems);
}

EventLogs load_event_logs(const std::filesystem::path& file, std::uint64_t now_ms) {
  EventLogs logs = read_or_keep<EventLogs>(file).value_or(EventLogs{});
  for (auto& [fingerprint, outbox] : logs) outbox.trim(now_ms);
  return logs;
}

Outbox& event_log_for(EventLogs& logs, const std::string& fingerprint) {
  auto [it, added] = logs.try_emplace(fingerprint);
  if (added) it->second = Outbox{new_uuid_v4(), 1, {}, {}};
  return it->second;
}

Status save_event_logs(const std::filesystem::path& file, const EventLogs& logs) {
  auto text = TRY(json::to_json(logs));
  return write_file_atomically(file, text);
}

Result<MobileAccessConfig> load_mobile_access(const std::filesystem::path& file) {
  auto text = TRY(read_file_if_exists(file));
  if (!text) return MobileAccessConfig{};
  return json::from_json<MobileAccessConfig>(*text);
}

void Outbox::mark_seen(std::string id) {
  seen.push_back(std::move(id));
  if (seen.size() > kMaxSeen) seen.erase(seen.begin(), seen.end() - kMaxSeen);
}

}  // namespace orvex::records
