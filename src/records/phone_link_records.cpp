#include "records/phone_link_records.h"

#include "json/writer.h"

namespace orvex::records {

Result<std::uint64_t> Outbox::append(std::string id, std::string kind, std::uint64_t at, json::Value payload) {
  if (json::to_text(payload).size() > kMaxPayloadBytes) return make_error("Item too large");
  std::uint64_t seq = next_seq++;
  items.push_back(Item{seq, std::move(id), std::move(kind), at, std::move(payload)});
  if (items.size() > kMaxItems) items.erase(items.begin(), items.end() - kMaxItems);
  return seq;
}

void Outbox::mark_seen(std::string id) {
  seen.push_back(std::move(id));
  if (seen.size() > kMaxSeen) seen.erase(seen.begin(), seen.end() - kMaxSeen);
}

}  // namespace orvex::records
