// The phone link's own records: TLS identities, link addresses, paired
// devices and each phone's event log (mobile-events.json).
#pragma once

#include <cstdint>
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

  // Appends an event with the next sequence number, dropping the oldest items
  // beyond the limit; "Item too large" for a payload over 64 KiB of text.
  Result<std::uint64_t> append(std::string id, std::string kind, std::uint64_t at, json::Value payload);
  // Records a delivered item as handled, dropping the oldest ids beyond the limit.
  void mark_seen(std::string id);
};
ORVEX_JSON_RECORD(Outbox,
    json::field("epoch", &Outbox::epoch),
    json::field("nextSeq", &Outbox::next_seq),
    json::field("items", &Outbox::items),
    json::field("seen", &Outbox::seen));

}  // namespace orvex::records
