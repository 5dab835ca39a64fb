// The phone link's own records: TLS identities, link addresses, paired
// devices, the phone-access settings (mobile-access.json) and each phone's
// event log (mobile-events.json).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/result.h"
#include "json/record.h"

namespace orvex::records {

struct Identity {
  std::string certificate;  // DER, base64
  std::string private_key;  // base64
};
ORVEX_JSON_RECORD(Identity,
    json::field("certificate", &Identity::certificate),
    json::field("privateKey", &Identity::private_key));

// Written only, into value trees.
struct LinkAddress {
  std::string host;
  std::uint16_t port = 0;
};
ORVEX_JSON_RECORD(LinkAddress, json::field("host", &LinkAddress::host), json::field("port", &LinkAddress::port));

struct Device {
  std::string id;
  std::string name;
  std::string fingerprint;  // lower-case hex SHA-256 of the certificate's DER bytes
};
ORVEX_JSON_RECORD(Device,
    json::field("id", &Device::id),
    json::field("name", &Device::name),
    json::field("fingerprint", &Device::fingerprint));

struct Item {
  std::uint64_t seq = 0;
  std::string id;
  std::string kind;
  std::uint64_t at = 0;  // Unix milliseconds
  json::Value payload;
};
ORVEX_JSON_RECORD(Item,
    json::field("seq", &Item::seq),
    json::field("id", &Item::id),
    json::field("kind", &Item::kind),
    json::field("at", &Item::at),
    json::field("payload", &Item::payload));

struct Outbox {
  std::string epoch;
  std::uint64_t next_seq = 0;
  std::vector<Item> items;
  std::vector<std::string> seen;

  static constexpr std::size_t kMaxItems = 200;
  static constexpr std::size_t kMaxSeen = 500;
  static constexpr std::size_t kMaxPayloadBytes = 65536;
  static constexpr std::uint64_t kMaxAgeMs = 604'800'000;  // 7 days

  // Appends an event with the next sequence number (`at` is the current
  // time), then trims the log; "Item too large" for a payload over 64 KiB
  // of text.
  Result<std::uint64_t> append(std::string id, std::string kind, std::uint64_t at, json::Value payload);
  // Drops, from the front, the items more than 7 days older than `now_ms`,
  // then the oldest items beyond 200. Items stamped later than now stay.
  void trim(std::uint64_t now_ms);
  // Records a delivered item as handled, dropping the oldest ids beyond the limit.
  void mark_seen(std::string id);
};
ORVEX_JSON_RECORD(Outbox,
    json::field("epoch", &Outbox::epoch),
    json::field("nextSeq", &Outbox::next_seq),
    json::field("items", &Outbox::items),
    json::field("seen", &Outbox::seen));

// mobile-events.json: each paired phone's log by its certificate fingerprint.
using EventLogs = std::map<std::string, Outbox>;

// Reads the logs and trims each one. A missing file, or one that does not
// read, gives no logs (each phone then starts a new log when it next needs
// one); a file that exists but does not read is kept as "{name}.bad".
EventLogs load_event_logs(const std::filesystem::path& file, std::uint64_t now_ms);
// The log of the phone with this certificate fingerprint; a phone without
// one gets a new log: a fresh random epoch, `nextSeq` 1, no items, nothing seen.
Outbox& event_log_for(EventLogs& logs, const std::string& fingerprint);
// Rewrites the whole file as one compact object, through "{name}.tmp".
Status save_event_logs(const std::filesystem::path& file, const EventLogs& logs);

// mobile-access.json.
struct MobileAccessConfig {
  bool enabled = false;
  bool open_router = false;
  std::string remote_address;  // host or VPN address, optionally ":port"; empty = none
  std::vector<Device> devices;
};
ORVEX_JSON_RECORD_NAMED(MobileAccessConfig, "Config",
    json::field("enabled", &MobileAccessConfig::enabled),
    json::field("openRouter", &MobileAccessConfig::open_router, json::defaulted),
    json::field("remoteAddress", &MobileAccessConfig::remote_address, json::defaulted),
    json::field("devices", &MobileAccessConfig::devices, json::defaulted));

// The settings: with no file, access off and the router left alone (the
// port is opened only once the user asks for it); a file that cannot be
// read or does not read gives the reader's or the system's message.
Result<MobileAccessConfig> load_mobile_access(const std::filesystem::path& file);

}  // namespace orvex::records
