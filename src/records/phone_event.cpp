#include "records/phone_event.h"

#include "json/writer.h"

namespace orvex::records {

std::string phone_event_to_json(std::uint64_t seq, const std::string& id, const std::string& kind,
                                std::uint64_t at, const json::Value& payload) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("seq");
  w.uint(seq);
  w.key("id");
  w.string(id);
  w.key("kind");
  w.string(kind);
  w.key("at");
  w.uint(at);
  w.key("payload");
  w.value(payload);
  w.end_object();
  return out;
}

}  // namespace orvex::records
