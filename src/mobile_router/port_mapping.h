// Router port mapping for the phone link: while the user allows it (phone
// access on, "openRouter" on, the endpoint listening), a supervisor asks the
// home router to forward a public UDP port to the link's port, first by
// NAT-PMP (RFC 6886), then by UPnP IGD, renews the mapping every 20 minutes
// and removes it when it is no longer wanted. The outcome is reported to the
// phone-access host as a status text and the external address.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "mobile-link/lib.h"
#include "mobile_access/mobile_access.h"

namespace orvex::mobile_router {

inline constexpr std::uint32_t kLeaseSecs = 3600;
inline constexpr std::chrono::seconds kRenewAfter{1200};
inline constexpr std::string_view kDescription = "Orvex mobile";

// Where the router is found: the gateway's IPv4 address (empty: the default
// gateway of the routing table), and a UPnP device description URL used
// instead of an SSDP search (empty: search).
struct RouterPlace {
  std::string gateway;
  std::string upnp_description;
  std::uint16_t local_port = mobile_link::kDefaultPort;
};

// An established mapping; dropping it removes the forwarding at the router
// (blocking for up to a few seconds).
class PortMapping {
 public:
  struct Data;
  explicit PortMapping(std::unique_ptr<Data> data);
  PortMapping(PortMapping&&) noexcept;
  PortMapping& operator=(PortMapping&&) noexcept;
  ~PortMapping();

  // The address phones use: the public IPv4 (NAT-PMP) or the external IP
  // the router reported (UPnP), with the external port.
  mobile_link::Address external_address() const;

 private:
  friend Status mobile_router_renew_mapping(PortMapping& mapping);
  std::unique_ptr<Data> data_;
};

// Blocking exchanges with the router.
Result<PortMapping> mobile_router_open_mapping(const RouterPlace& place);
Status mobile_router_renew_mapping(PortMapping& mapping);
// (public IPv4 text, mapped public port). Lifetime 0 asks for removal.
Result<std::pair<std::string, std::uint16_t>> mobile_router_pmp_request(const RouterPlace& place,
                                                                        std::uint16_t public_port,
                                                                        std::uint32_t lifetime);

// True for addresses a phone outside cannot reach: private, loopback,
// link-local, shared (100.64/10), multicast, unspecified, IPv6 unique-local.
bool is_unreachable_external(const std::string& address);

// Starts the supervisor once per host (`claim_router_worker`).
void mobile_router_start(const mobile_access::MobileAccessHost& host);

}  // namespace orvex::mobile_router
