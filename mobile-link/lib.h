// The phone link's identities and trust: certificate fingerprints, the
// size-bounded Base64 of identities and proofs, self-signed P-256
// identities, the `Gate` of fingerprints allowed to connect, the check of a
// phone's enrollment proof and the "host[:port]" addresses users type.
//
// Everything here is pure and thread-safe apart from the `Gate`, whose
// table sits behind a reader-writer lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/result.h"
#include "records/phone_link_records.h"

namespace orvex::mobile_link {

// The UDP port the desktop listens on, and the default of typed addresses.
inline constexpr std::uint16_t kDefaultPort = 38416;
// Longest Base64 text of a certificate, key or proof.
inline constexpr std::size_t kMaxEncodedIdentity = 16384;

// SHA-256 of the bytes as 64 lower-case hexadecimal characters.
std::string mobile_link_fingerprint(std::string_view der);

// Strict padded standard Base64 of at most 16,384 characters:
// "Identity is too large", "Invalid identity encoding".
Result<std::string> mobile_link_decode_base64(std::string_view text);

// The fingerprint of the Base64 certificate text.
Result<std::string> mobile_link_fingerprint_base64(std::string_view text);

// Whole seconds since 1970-01-01 UTC; 0 before that date.
std::uint64_t mobile_link_now_secs();

// A fresh ECDSA P-256 key and its self-signed certificate (one subject
// alternative name, DNS "orvex.local"), as Base64 DER and PKCS#8 DER.
Result<records::Identity> mobile_link_generate_identity();

// Checks that `proof` is the ECDSA P-256 SHA-256 signature, DER-encoded, of
// "orvex-mobile-enroll/v1:" + `challenge` by the key of `certificate`
// (Base64 DER of one X.509 certificate); gives that certificate's
// fingerprint.
Result<std::string> mobile_link_verify_enrollment(std::string_view certificate, std::string_view challenge,
                                                  std::string_view proof);

// The fingerprints that may connect, each with an optional expiry in
// seconds since 1970 (allowed strictly before it). Copies share one table.
// Lapsed entries stay until removed.
class Gate {
 public:
  using Clock = std::function<std::uint64_t()>;

  // An empty table read against `clock` (mobile_link_now_secs by default).
  explicit Gate(Clock clock = {});

  void insert(std::string fingerprint, std::optional<std::uint64_t> expiry);
  // A hash lookup under the read lock and one clock reading; allocates nothing.
  bool is_allowed(std::string_view fingerprint) const;
  void remove(std::string_view fingerprint);

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  struct Table {
    mutable std::shared_mutex lock;
    std::unordered_map<std::string, std::optional<std::uint64_t>, Hash, std::equal_to<>> entries;
    Clock clock;
  };
  std::shared_ptr<Table> table_;
};

struct Address {
  std::string host;  // as typed, brackets of an IPv6 literal removed
  std::uint16_t port = kDefaultPort;
  friend bool operator==(const Address&, const Address&) = default;
};

// Parses "host", "host:port", a bare IPv6 address or "[ipv6]:port".
Result<Address> mobile_link_parse_address(std::string_view text);

}  // namespace orvex::mobile_link
