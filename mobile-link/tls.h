// The desktop's QUIC endpoint of the phone link: TLS 1.3 only, the desktop
// identity as its one certificate, a mandatory client certificate that the
// `Gate` must admit (checked inside every handshake), the application
// protocol "orvex-mobile/1" and the link's transport settings. Also the
// heartbeat period a watching phone asks for.
#pragma once

#include <asio/ip/udp.hpp>
#include <asio/ip/v6_only.hpp>

#include <ostream>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/value.h"
#include "mobile-link/lib.h"
#include "mobile-link/quic.h"
#include "records/phone_link_records.h"

namespace orvex::mobile_link {

inline constexpr std::string_view kAlpn = "orvex-mobile/1";

// The client-certificate check handed to the TLS layer.
struct Verifier {
  Gate gate;

  // The phone's end-entity certificate (DER): admitted when the `Gate` allows
  // its fingerprint, else "Device identity is not trusted".
  Status check_client_certificate(std::string_view der) const;
  // TLS 1.2 handshake signatures are never accepted: "TLS 1.3 required".
  Status check_tls12_signature() const;
};
std::ostream& operator<<(std::ostream& out, const Verifier& verifier);

// The link's transport settings: idle time-out 30 s, handshake 10 s, 16
// bidirectional streams from the phone at once and no unidirectional ones.
quic::TransportSettings mobile_link_transport_settings();

// The endpoint on `bind` (the host passes [::]:38416; a v6 address serves
// IPv4 peers too). Fails with the text of the first failing step, leaving
// nothing listening. Runs on a strand of the shared asynchronous runtime.
// `settings` are the link's own except in tests of the time-outs.
Result<quic::Endpoint> mobile_link_endpoint(const records::Identity& identity, Gate gate,
                                            const asio::ip::udp::endpoint& bind,
                                            quic::TransportSettings settings = mobile_link_transport_settings());

// The seconds between heartbeat frames on a watching stream: the request's
// top-level "heartbeat" when it is a non-negative integer, clamped to 5..25;
// 10 otherwise.
int mobile_link_heartbeat_secs(const json::Value& request);

}  // namespace orvex::mobile_link
