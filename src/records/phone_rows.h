// Rows of the phone's and the activity log's answers: each builder turns a
// list of the program's values into JSON objects, one per element (keys in
// ascending order, as every built object), in input order.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "json/value.h"
#include "records/phone_link_records.h"

namespace orvex::records {

// {"item": the event's JSON object, "type": "item"} per stored event.
json::Array event_stream_items(std::vector<Item> events);
// The payloads of the events whose kind is exactly "share", in order.
json::Array share_payloads(std::vector<Item> events);

struct PhoneStats {
  std::uint64_t at = 0;  // Unix milliseconds
  json::Value stats;
};
// {"at","name","peer","stats"} per paired phone (identifier, name);
// `at` and `stats` null for a phone the table has nothing for.
json::Array phone_stats_rows(std::vector<std::pair<std::string, std::string>> phones,
                             const std::map<std::string, PhoneStats>& latest);

struct BluetoothDevice {
  std::string name;
  bool connected = false;
};
json::Array bluetooth_device_rows(std::vector<BluetoothDevice> devices);

struct AppUsage {
  std::string app;
  std::int64_t ms = 0;
};
json::Array phone_app_usage_rows(std::vector<AppUsage> apps);

struct DriveSpace {
  std::string name;  // the drive letter and a colon
  std::uint64_t free = 0;
  std::uint64_t total = 0;
};
// {"dir":true,"drive":true,"free","name","path": name + "\\","total"}.
json::Array phone_drive_entries(std::vector<DriveSpace> drives);
// {"free","name","total"}.
json::Array drive_space_rows(std::vector<DriveSpace> drives);

}  // namespace orvex::records
