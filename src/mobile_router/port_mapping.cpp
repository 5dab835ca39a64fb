/*
 * Keeps one UDP port open on the router while router access is wanted. A coroutine wakes about
 * once a second, compares the host's wish with the mapping it holds, and opens, renews or releases
 * it, reporting the address or a status text to the host. NAT-PMP is tried first and UPnP second.
 * `PortMapping` owns the router's entry and deletes it when destroyed; since that, like opening
 * and renewing, waits on the network, the coroutine moves mappings into jobs on the blocking pool.
 */
#include "mobile_router/port_mapping.h"

#include <arpa/inet.h>
#define ENABLE_STRNATPMPERR
#include <natpmp.h>
#include <sys/select.h>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include <asio/ip/address.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "background_work/background_work.h"
#include "common/text.h"

namespace orvex::mobile_router {

namespace {

constexpr std::string_view kBehindNat = "Router is behind another NAT. Add a reachable remote address.";
constexpr std::string_view kNoPort =
    "Router could not open a port. Add a reachable remote address or forward the UDP port manually.";
constexpr std::string_view kExpired = "Router mapping expired. Turn router access off and on to retry.";

// One NAT-PMP client towards the gateway, closed when it goes.
class PmpClient {
 public:
  // An empty gateway lets the library look up the default one; otherwise the text must be a dotted
  // IPv4 address, as host names are not resolved.
  static Result<std::unique_ptr<PmpClient>> open(const std::string& gateway) {
    auto client = std::unique_ptr<PmpClient>(new PmpClient);
    in_addr forced{};
    const bool force = !gateway.empty();
    if (force && inet_pton(AF_INET, gateway.c_str(), &forced) != 1) return make_error("Invalid gateway address");
    int r = initnatpmp(&client->natpmp_, force ? 1 : 0, forced.s_addr);
    if (r < 0) return make_error(strnatpmperr(r));
    client->open_ = true;
    return client;
  }
  ~PmpClient() {
    if (open_) closenatpmp(&natpmp_);
  }
  natpmp_t* get() { return &natpmp_; }

 private:
  PmpClient() { std::memset(&natpmp_, 0, sizeof natpmp_); }
  natpmp_t natpmp_;
  bool open_ = false;
};

// Waits up to 3 s for the answer, asking every 100 ms.
Result<natpmpresp_t> pmp_wait(natpmp_t* client) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (;;) {
    natpmpresp_t response{};
    // Every negative result counts as no answer yet, so a lasting error also ends as the time-out
    // text. The read comes before the deadline check, which gives at least one try.
    if (readnatpmpresponseorretry(client, &response) >= 0) return response;
    if (std::chrono::steady_clock::now() >= deadline) return make_error("Router did not answer NAT-PMP");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

struct Upnp {
  UPNPUrls urls{};
  IGDdatas data{};
  // Turned on once `urls` holds a chosen gateway's strings, which the destructor then frees; a
  // copy would free them twice, hence no copying.
  bool valid = false;
  Upnp() = default;
  Upnp(const Upnp&) = delete;
  ~Upnp() {
    if (valid) FreeUPNPUrls(&urls);
  }
};

constexpr std::string_view kInvalidPort = "Router answered with an invalid port";

// A port as a router writes it: decimal digits only, 1..65535.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  auto port = parse_port_digits(text);
  if (port == std::uint16_t{0}) return std::nullopt;
  return port;
}

std::string upnp_error(int code) {
  const char* text = strupnperror(code);
  return text ? text : "UPnP error " + std::to_string(code);
}

}  // namespace

struct PortMapping::Data {
  enum class Kind { Pmp, Upnp } kind = Kind::Pmp;
  RouterPlace place;
  std::string external_ip;
  std::uint16_t external_port = 0;
  std::string local_ip;  // UPnP: the desktop's address towards the router
  std::unique_ptr<Upnp> upnp;
  bool released = false;

  // Blocks on the network, and a refusal by the router is ignored. In NAT-PMP a lifetime of 0
  // deletes the mapping of the local port; UPnP deletes by the external port instead.
  void release() {
    if (released) return;
    released = true;
    if (kind == Kind::Pmp) {
      (void)mobile_router_pmp_request(place, 0, 0);
    } else if (upnp) {
      const std::string port = std::to_string(external_port);
      UPNP_DeletePortMapping(upnp->urls.controlURL, upnp->data.first.servicetype, port.c_str(), "UDP", nullptr);
    }
  }
};

PortMapping::PortMapping(std::unique_ptr<Data> data) : data_(std::move(data)) {}
// The source is left without data, so its destructor has nothing to release and the router's entry
// keeps one owner.
PortMapping::PortMapping(PortMapping&&) noexcept = default;
PortMapping& PortMapping::operator=(PortMapping&& other) noexcept {
  if (this != &other) {
    // The mapping held so far is taken off the router first; replacing the pointer alone would
    // leave it open until its lease ends.
    if (data_) data_->release();
    data_ = std::move(other.data_);
  }
  return *this;
}
PortMapping::~PortMapping() {
  if (data_) data_->release();
}

mobile_link::Address PortMapping::external_address() const { return {data_->external_ip, data_->external_port}; }

bool is_unreachable_external(const std::string& text) {
  asio::error_code ec;
  asio::ip::address address = asio::ip::make_address(text, ec);
  if (ec) return true;
  if (address.is_v4()) {
    const std::uint32_t a = address.to_v4().to_uint();
    auto in = [a](std::uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
    return a == 0 || in(0x0A000000, 8) || in(0x7F000000, 8) || in(0xAC100000, 12) || in(0xC0A80000, 16) ||
           in(0xA9FE0000, 16) || in(0xE0000000, 4) || in(0x64400000, 10);
  }
  const asio::ip::address_v6 v6 = address.to_v6();
  const auto bytes = v6.to_bytes();
  // The mask drops the last bit, so both fc and fd as first byte count as unique local addresses.
  return v6.is_unspecified() || v6.is_loopback() || v6.is_link_local() || (bytes[0] & 0xFE) == 0xFC;
}

// Makes, renews or, with a lifetime of 0, deletes a mapping. `public_port` is only a wish; the
// result holds the port the router gave. Each of the two answers may take about 3 s.
Result<std::pair<std::string, std::uint16_t>> mobile_router_pmp_request(const RouterPlace& place,
                                                                        std::uint16_t public_port,
                                                                        std::uint32_t lifetime) {
  auto client = TRY(PmpClient::open(place.gateway));
  if (int r = sendpublicaddressrequest(client->get()); r < 0) return make_error(strnatpmperr(r));
  natpmpresp_t address = TRY(pmp_wait(client->get()));
  if (address.type != NATPMP_RESPTYPE_PUBLICADDRESS) return make_error("Invalid NAT-PMP response");
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.pnu.publicaddress.addr, text, sizeof text);
  std::string public_ip = text;
  // Checked before the mapping is asked for, so a router behind another NAT leaves nothing to
  // undo. A deletion skips it, since it must work whatever the address.
  if (lifetime != 0 && is_unreachable_external(public_ip)) return make_error(std::string(kBehindNat));
  if (int r = sendnewportmappingrequest(client->get(), NATPMP_PROTOCOL_UDP, place.local_port, public_port, lifetime);
      r < 0)
    return make_error(strnatpmperr(r));
  natpmpresp_t mapping = TRY(pmp_wait(client->get()));
  if (mapping.type != NATPMP_RESPTYPE_UDPPORTMAPPING) return make_error("Invalid NAT-PMP mapping");
  const std::uint16_t mapped = mapping.pnu.newportmapping.mappedpublicport;
  if (lifetime != 0 && mapped == 0) {
    // Nothing can reach port 0: the mapping is taken back.
    if (sendnewportmappingrequest(client->get(), NATPMP_PROTOCOL_UDP, place.local_port, 0, 0) >= 0)
      (void)pmp_wait(client->get());
    return make_error(std::string(kInvalidPort));
  }
  return std::pair<std::string, std::uint16_t>(public_ip, mapped);
}

namespace {

Result<std::unique_ptr<Upnp>> find_gateway(const RouterPlace& place, std::string& lan_address) {
  auto upnp = std::make_unique<Upnp>();
  char lan[64] = {};
  int found = 0;
  if (!place.upnp_description.empty()) {
    found = UPNP_GetIGDFromUrl(place.upnp_description.c_str(), &upnp->urls, &upnp->data, lan, sizeof lan);
  } else {
    int error = 0;
    UPNPDev* devices = upnpDiscover(3000, nullptr, nullptr, 0, 0, 2, &error);
    if (devices) {
      found = UPNP_GetValidIGD(devices, &upnp->urls, &upnp->data, lan, sizeof lan);
      freeUPNPDevlist(devices);
    }
    // `valid` is still false at this point, so the destructor won't free the same strings again.
    if (found && found != 1) {
      // A device that is not a connected IGD cannot map anything.
      FreeUPNPUrls(&upnp->urls);
      found = 0;
    }
  }
  if (!found) return make_error(std::string(kNoPort));
  upnp->valid = true;
  lan_address = lan;
  return upnp;
}

// Deletes the router's UDP mappings of our description to this desktop's
// link port: the one just made when the router's answer named no valid
// external port. Another device's mapping is never touched.
void delete_own_mappings(const Upnp& upnp, const std::string& lan, const std::string& local_port) {
  // Deleting can shift the router's numbering, so the entries are collected first and removed
  // after the walk.
  std::vector<std::string> ours;
  for (int index = 0; index < 1024; ++index) {
    char external[8] = {}, client[40] = {}, internal[8] = {}, protocol[8] = {}, description[96] = {};
    char enabled[8] = {}, remote[64] = {}, duration[16] = {};
    const std::string at = std::to_string(index);
    if (UPNP_GetGenericPortMappingEntry(upnp.urls.controlURL, upnp.data.first.servicetype, at.c_str(), external,
                                        client, internal, protocol, description, enabled, remote, duration) != 0)
      break;
    if (std::string_view(protocol) == "UDP" && lan == client && local_port == internal &&
        std::string_view(description) == kDescription && parse_port(external))
      ours.emplace_back(external);
  }
  for (const std::string& port : ours)
    UPNP_DeletePortMapping(upnp.urls.controlURL, upnp.data.first.servicetype, port.c_str(), "UDP", nullptr);
}

}  // namespace

Result<PortMapping> mobile_router_open_mapping(const RouterPlace& place) {
  // Any NAT-PMP failure leads on to UPnP and its text is dropped; the caller sees the UPnP error.
  if (auto pmp = mobile_router_pmp_request(place, mobile_link::kDefaultPort, kLeaseSecs); pmp.ok()) {
    auto data = std::make_unique<PortMapping::Data>();
    data->kind = PortMapping::Data::Kind::Pmp;
    data->place = place;
    data->external_ip = pmp->first;
    data->external_port = pmp->second;
    return PortMapping(std::move(data));
  }
  std::string lan;
  auto upnp = TRY(find_gateway(place, lan));
  char external[64] = {};
  if (int r = UPNP_GetExternalIPAddress(upnp->urls.controlURL, upnp->data.first.servicetype, external); r != 0)
    return make_error(upnp_error(r));
  if (is_unreachable_external(external)) return make_error(std::string(kBehindNat));
  if (lan.empty()) return make_error("The local address towards the router is unknown");
  const std::string local_port = std::to_string(place.local_port);
  const std::string lease = std::to_string(kLeaseSecs);
  const std::string description(kDescription);
  char reserved[8] = {};
  // The router may pick another external port than the one asked for and writes it to `reserved`.
  int r = UPNP_AddAnyPortMapping(upnp->urls.controlURL, upnp->data.first.servicetype, local_port.c_str(),
                                 local_port.c_str(), lan.c_str(), description.c_str(), "UDP", nullptr, lease.c_str(),
                                 reserved);
  std::string external_port = reserved;
  if (r == 401) {
    // A gateway without AddAnyPortMapping: ask for the link's own port.
    r = UPNP_AddPortMapping(upnp->urls.controlURL, upnp->data.first.servicetype, local_port.c_str(),
                            local_port.c_str(), lan.c_str(), description.c_str(), "UDP", nullptr, lease.c_str());
    external_port = local_port;
  }
  if (r != 0) return make_error(upnp_error(r));
  // An answer without a port is taken as the one asked for: with local port 7000, no text gives
  // 7000, "7001" gives 7001 and "0" gives none.
  std::optional<std::uint16_t> mapped = parse_port(external_port.empty() ? local_port : external_port);
  if (!mapped) {
    delete_own_mappings(*upnp, lan, local_port);
    return make_error(std::string(kInvalidPort));
  }
  auto data = std::make_unique<PortMapping::Data>();
  data->kind = PortMapping::Data::Kind::Upnp;
  data->place = place;
  // Can't throw on bad text: `is_unreachable_external` has already turned away what does not
  // parse.
  data->external_ip = asio::ip::make_address(external).to_string();
  data->external_port = *mapped;
  data->local_ip = lan;
  data->upnp = std::move(upnp);
  return PortMapping(std::move(data));
}

Status mobile_router_renew_mapping(PortMapping& mapping) {
  PortMapping::Data& d = *mapping.data_;
  if (d.kind == PortMapping::Data::Kind::Pmp) {
    TRY(mobile_router_pmp_request(d.place, d.external_port, kLeaseSecs));
    return ok_status();
  }
  const std::string external_port = std::to_string(d.external_port);
  const std::string local_port = std::to_string(d.place.local_port);
  const std::string lease = std::to_string(kLeaseSecs);
  const std::string description(kDescription);
  // Adding the same entry again asks for a new lease; a refusal leaves `mapping` with the caller,
  // who decides on its release.
  int r = UPNP_AddPortMapping(d.upnp->urls.controlURL, d.upnp->data.first.servicetype, external_port.c_str(),
                              local_port.c_str(), d.local_ip.c_str(), description.c_str(), "UDP", nullptr,
                              lease.c_str());
  if (r != 0) return make_error(upnp_error(r));
  return ok_status();
}

namespace {

using mobile_access::MobileAccessHost;

// Releases a mapping on the blocking pool and waits for it.
asio::awaitable<void> release(std::optional<PortMapping>& held) {
  if (!held) co_return;
  // Each job is made before its co_await (g++ 12 destroys a moved-into
  // lambda of an awaited expression twice).
  auto work = [m = std::move(*held)]() mutable { PortMapping gone = std::move(m); };
  // The mapping is destroyed inside the job, so the router is called on a pool thread and the
  // coroutine only waits. What stays in `held` is an emptied shell.
  co_await background_work::run_blocking_work(std::move(work));
  held.reset();
}

// Both arguments are taken by value because the coroutine outlives its caller. It holds the host
// weakly and ends when the host is gone.
asio::awaitable<void> supervise(std::weak_ptr<MobileAccessHost::Shared> weak, RouterPlace place) {
  std::optional<PortMapping> held;
  // One try per switch-on: after a failed opening or renewal this stays true, and nothing is tried
  // until access is turned off and on.
  bool attempted = false;
  auto since = std::chrono::steady_clock::now();
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    auto host = MobileAccessHost::from_weak(weak);
    if (!host) break;
    if (!host->router_wanted()) {
      co_await release(held);
      attempted = false;
      host->set_router_result(std::nullopt, "Off");
    } else if (!attempted) {
      attempted = true;
      host->set_router_result(std::nullopt, "Asking the router\u2026");
      // The outer result tells whether the job ran, the inner one what the router answered.
      auto open = [place]() -> Result<Result<PortMapping>> { return mobile_router_open_mapping(place); };
      auto opened = co_await background_work::run_blocking_work(std::move(open));
      if (!opened) {
        host->set_router_result(std::nullopt, "Router setup failed");
      } else if (!*opened) {
        host->set_router_result(std::nullopt, opened->error());
      } else {
        std::optional<PortMapping> fresh(std::move(opened->value()));
        // Opening can take seconds, and access may be turned off meanwhile; the new mapping is
        // then released and never announced.
        if (host->router_wanted()) {
          co_await release(held);
          host->set_router_result(fresh->external_address(), "Open");
          held = std::move(fresh);
          since = std::chrono::steady_clock::now();
        } else {
          co_await release(fresh);
        }
      }
    } else if (held && std::chrono::steady_clock::now() - since >= host->options().router_renew_after) {
      // The mapping travels into the job and back with the status, so it has one owner throughout.
      // If the job itself fails, it does not come back.
      auto renew = [m = std::move(*held)]() mutable -> Result<std::pair<PortMapping, Status>> {
        Status s = mobile_router_renew_mapping(m);
        return std::pair<PortMapping, Status>(std::move(m), std::move(s));
      };
      auto renewed = co_await background_work::run_blocking_work(std::move(renew));
      held.reset();
      if (!renewed) {
        host->set_router_result(std::nullopt, "Router renewal failed");
      } else if (renewed->second) {
        held.emplace(std::move(renewed->first));
        since = std::chrono::steady_clock::now();
      } else {
        // Released through the pool, as letting the mapping go out of scope here would call the
        // router from the coroutine.
        std::optional<PortMapping> refused(std::move(renewed->first));
        co_await release(refused);
        host->set_router_result(std::nullopt, std::string(kExpired));
      }
    }
    // Dropped before the wait, so the worker does not keep the host alive while it sleeps.
    host.reset();
    timer.expires_after(std::chrono::seconds(1));
    co_await timer.async_wait(asio::use_awaitable);
  }
  // The host is gone, but the router's entry is still taken back instead of staying until its
  // lease ends.
  co_await release(held);
}

}  // namespace

void mobile_router_start(const MobileAccessHost& host) {
  if (!host.claim_router_worker()) return;
  // These options are read once, so the worker keeps this gateway, description and port until it
  // ends; port 0 becomes the default one.
  RouterPlace place{host.options().gateway, host.options().upnp_description, host.options().port};
  if (place.local_port == 0) place.local_port = mobile_link::kDefaultPort;
  background_work::Runtime::shared().spawn(supervise(host.weak(), std::move(place)));
}

}  // namespace orvex::mobile_router
