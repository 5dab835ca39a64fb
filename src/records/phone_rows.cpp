/*
 * Builds the JSON arrays for stored events, paired phones, Bluetooth devices, app usage and
 * drives. The builders stand alone and share no state. Each takes its list by value, so strings
 * can be moved out of it into the rows.
 */
#include "records/phone_rows.h"

#include "json/reader.h"
#include "records/phone_event.h"

namespace orvex::records {

json::Array event_stream_items(std::vector<Item> events) {
  json::Array out;
  out.reserve(events.size());
  for (Item& e : events) {
    // The event comes back from phone_event_to_json as text and is parsed again, so the row nests
    // an object and not a quoted string.
    json::Value item = json::parse(phone_event_to_json(e.seq, e.id, e.kind, e.at, e.payload)).value();
    out.push_back(json::Object{{"item", std::move(item)}, {"type", "item"}});
  }
  return out;
}

json::Array share_payloads(std::vector<Item> events) {
  json::Array out;
  // Other kinds are skipped, so the result can be shorter than the input, down to empty.
  for (Item& e : events)
    if (e.kind == "share") out.push_back(std::move(e.payload));
  return out;
}

json::Array phone_stats_rows(std::vector<std::pair<std::string, std::string>> phones,
                             const std::map<std::string, PhoneStats>& latest) {
  json::Array out;
  out.reserve(phones.size());
  for (auto& [peer, name] : phones) {
    // The lookup must come before peer is moved into the row. The table is const and belongs to
    // the caller, so stats is copied from it.
    auto it = latest.find(peer);
    json::Value at = it == latest.end() ? json::Value() : json::Value(it->second.at);
    json::Value stats = it == latest.end() ? json::Value() : it->second.stats;
    out.push_back(json::Object{{"at", std::move(at)}, {"name", std::move(name)}, {"peer", std::move(peer)},
                               {"stats", std::move(stats)}});
  }
  return out;
}

json::Array bluetooth_device_rows(std::vector<BluetoothDevice> devices) {
  json::Array out;
  out.reserve(devices.size());
  for (BluetoothDevice& d : devices) out.push_back(json::Object{{"connected", d.connected}, {"name", std::move(d.name)}});
  return out;
}

json::Array phone_app_usage_rows(std::vector<AppUsage> apps) {
  json::Array out;
  out.reserve(apps.size());
  for (AppUsage& a : apps) out.push_back(json::Object{{"app", std::move(a.app)}, {"ms", json::Value::integer(a.ms)}});
  return out;
}

json::Array phone_drive_entries(std::vector<DriveSpace> drives) {
  json::Array out;
  out.reserve(drives.size());
  for (DriveSpace& d : drives) {
    // Built before name is moved away below: "C:" gives "C:\".
    std::string path = d.name + "\\";
    out.push_back(json::Object{{"dir", true}, {"drive", true}, {"free", d.free}, {"name", std::move(d.name)},
                               {"path", std::move(path)}, {"total", d.total}});
  }
  return out;
}

json::Array drive_space_rows(std::vector<DriveSpace> drives) {
  json::Array out;
  out.reserve(drives.size());
  for (DriveSpace& d : drives)
    out.push_back(json::Object{{"free", d.free}, {"name", std::move(d.name)}, {"total", d.total}});
  return out;
}

}  // namespace orvex::records
