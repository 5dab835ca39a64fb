// Router port mapping against a NAT-PMP responder (RFC 6886) on a loopback
// address of its own, standing in for the home router, against a loopback
// UPnP gateway, and against a real miniupnpd in a network namespace.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "mobile_access/mobile_access.h"
#include "mobile_router/port_mapping.h"
#include "support/child_process.h"
#include "support/http_loopback.h"
#include "support/secret_service_session.h"
#include "support/temp_dir.h"

namespace orvex::mobile_router {
namespace {

// 127.x.y.z: a gateway address no other test uses at the same time.
std::string loopback_gateway() {
  std::random_device r;
  return "127.77." + std::to_string(r() % 250 + 1) + "." + std::to_string(r() % 250 + 1);
}

// A one-thread UDP responder. The test thread flips the atomic flags and reads the log of requests
// while the serving thread answers, so a switch takes effect from the next datagram handled.
class PmpRouter {
 public:
  // What a request asked for, not what it was answered. An address request (op 0) carries no port
  // or lifetime and is logged with zeros.
  struct Seen {
    int op;
    std::uint16_t public_port;
    std::uint32_t lifetime;
  };

  // The socket is bound before the thread starts, so a request sent right after construction waits
  // in the kernel's queue instead of being lost.
  explicit PmpRouter(std::string public_ip) : public_ip_(std::move(public_ip)), gateway_(loopback_gateway()) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // NAT-PMP has this one well-known port and RouterPlace carries only a gateway address, so
    // routers are told apart by address alone.
    a.sin_port = htons(5351);
    inet_pton(AF_INET, gateway_.c_str(), &a.sin_addr);
    // The ASSERT macros cannot be used in a constructor, so a failed bind is recorded as a failure
    // and construction goes on.
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << gateway_;
    thread_ = std::thread([this] { serve(); });
  }
  ~PmpRouter() {
    // The serving thread notices the flag within about one 50 ms poll. The join comes before close
    // so that the thread never polls or reads a descriptor already given back.
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  const std::string& gateway() const { return gateway_; }
  // From now on, mapping requests are refused ("Not authorized").
  void refuse_mappings() { refuse_ = true; }
  // From now on, mappings are answered with public port 0.
  void answer_port_zero() { port_zero_ = true; }
  // Returns a copy, so a test can index it while the serving thread goes on appending.
  std::vector<Seen> seen() {
    std::lock_guard g(lock_);
    return seen_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The timeout bounds how long stop_ can go unnoticed. A timeout (0) and an error (-1) both
      // lead back to the loop's check.
      if (poll(&p, 1, 50) <= 0) continue;
      unsigned char in[16] = {};
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n = recvfrom(fd_, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &len);
      // The opcode is in the second byte, so a shorter datagram cannot be answered.
      if (n < 2) continue;
      // The reply header: version 0, the opcode plus 128 (a UDP mapping request, 1, is answered as
      // 129), a two-byte result code of 0 for success, and four bytes of router uptime, here 1
      // second. An address reply adds four bytes to these eight, which gives the size of 12.
      unsigned char out[16] = {0, static_cast<unsigned char>(128 + in[1]), 0, 0, 0, 0, 0, 1};
      std::size_t size = 12;
      if (in[1] == 0) {
        inet_pton(AF_INET, public_ip_.c_str(), out + 8);
        std::lock_guard g(lock_);
        seen_.push_back({0, 0, 0});
      } else {
        // The request has its ports at offset 4 and its lifetime at 8; in the reply both sit four
        // bytes later, after the uptime. Copying them unchanged grants exactly the port and
        // lifetime asked for.
        std::memcpy(out + 8, in + 4, 4);  // private and public port
        std::memcpy(out + 12, in + 8, 4);  // lifetime
        size = 16;
        // A lifetime of zero asks for removal. The two switches below leave removals alone, so a
        // client can still clean up after a refusal or a bad port.
        const bool removal = in[8] == 0 && in[9] == 0 && in[10] == 0 && in[11] == 0;
        // The result code is big-endian: out[2] stays 0 and the low byte makes it 2.
        if (refuse_ && !removal) out[3] = 2;
        // Bytes 10 and 11 are the public port of the reply; the result code still says success.
        if (port_zero_ && !removal) out[10] = out[11] = 0;
        std::lock_guard g(lock_);
        // Network byte order: bytes 0x96 0x10 give 0x9610 = 38416, and a lifetime ending in 0x0E
        // 0x10 gives 3600.
        seen_.push_back({in[1], static_cast<std::uint16_t>(in[6] << 8 | in[7]),
                         static_cast<std::uint32_t>(in[8] << 24 | in[9] << 16 | in[10] << 8 | in[11])});
      }
      // The request is logged before its answer leaves, so a test that has received the answer
      // finds the entry in seen().
      sendto(fd_, out, size, 0, reinterpret_cast<sockaddr*>(&from), len);
    }
  }

  std::string public_ip_, gateway_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> refuse_{false};
  std::atomic<bool> port_zero_{false};
  // Guards seen_, which both threads use; the flags are atomic and need no lock.
  std::mutex lock_;
  std::vector<Seen> seen_;
  std::thread thread_;
};

// Nothing is expected to listen on this port, so the UPnP step fails at once and these tests
// depend on NAT-PMP alone.
constexpr const char* kNoUpnp = "http://127.0.0.1:1/rootDesc.xml";
// The exact text shown to the user when neither protocol yields a port; comparing it whole means a
// change of wording must be made here too.
constexpr const char* kNoPort =
    "Router could not open a port. Add a reachable remote address or forward the UDP port manually.";

TEST(PortMapping, NatPmpMapsTheLinkPortAndRefusesAnUnreachablePublicAddress) {
  PmpRouter router("203.0.113.7");
  RouterPlace place{router.gateway(), kNoUpnp};
  // One call makes two exchanges, first for the public address and then for the mapping, which is
  // why two entries are expected below.
  auto mapped = mobile_router_pmp_request(place, 38416, 3600);
  ASSERT_TRUE(mapped.ok()) << mapped.error();
  EXPECT_EQ(mapped->first, "203.0.113.7");
  EXPECT_EQ(mapped->second, 38416);
  auto seen = router.seen();
  // An ASSERT, because seen[1] would read past the end of a shorter log.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].op, 1);  // UDP
  EXPECT_EQ(seen[1].public_port, 38416);
  EXPECT_EQ(seen[1].lifetime, 3600u);

  // No port is passed here; the link's own port is expected back as the external one.
  auto opened = mobile_router_open_mapping(place);
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened->external_address(), (mobile_link::Address{"203.0.113.7", 38416}));
  { PortMapping gone = std::move(opened).value(); }
  // The mapping was moved into a scope that has just closed, so its destructor has run. The log is
  // read again because the earlier copy does not grow.
  seen = router.seen();
  EXPECT_EQ(seen.back().op, 1);
  EXPECT_EQ(seen.back().lifetime, 0u);  // the mapping removed
  EXPECT_EQ(seen.back().public_port, 0);

  for (const char* inner : {"192.168.1.1", "100.64.1.1", "10.1.2.3", "0.0.0.0"}) {
    PmpRouter nat(inner);
    RouterPlace behind{nat.gateway(), kNoUpnp};
    EXPECT_EQ(mobile_router_pmp_request(behind, 38416, 3600).error(),
              "Router is behind another NAT. Add a reachable remote address.");
    // An attempt goes on to UPnP, which finds no gateway here.
    EXPECT_EQ(mobile_router_open_mapping(behind).error(), kNoPort) << inner;
    EXPECT_TRUE(mobile_router_pmp_request(behind, 0, 0).ok()) << "removal skips the check";
  }

  // A mapping answered with public port 0 is taken back and refused.
  router.answer_port_zero();
  // The router reports success with port 0, so the client has to check the port itself. The last
  // logged request must then be a removal, which shows the refused mapping was not left behind.
  EXPECT_EQ(mobile_router_pmp_request(place, 38416, 3600).error(), "Router answered with an invalid port");
  seen = router.seen();
  EXPECT_EQ(seen.back().op, 1);
  EXPECT_EQ(seen.back().lifetime, 0u);
}

TEST(PortMapping, ExternalAddressRanges) {
  for (const char* unreachable : {"10.0.0.1", "127.0.0.1", "172.16.0.1", "172.31.255.255", "192.168.0.1", "169.254.1.1",
                                  "224.0.0.1", "239.1.1.1", "100.64.1.1", "100.127.255.255", "0.0.0.0", "::", "::1",
                                  "fe80::1", "fc00::1", "fdff::1", "not an address"})
    EXPECT_TRUE(is_unreachable_external(unreachable)) << unreachable;
  for (const char* reachable : {"8.8.8.8", "172.32.0.1", "100.128.0.1", "203.0.113.7", "2001:db8::1", "fec0::1"})
    EXPECT_FALSE(is_unreachable_external(reachable)) << reachable;
}

TEST(PortMapping, NoGatewayAnsweringGivesTheManualForwardingText) {
  // No PmpRouter is bound to this address, so requests to it go unanswered.
  RouterPlace place{loopback_gateway(), kNoUpnp};
  EXPECT_EQ(mobile_router_pmp_request(place, 38416, 3600).error(), "Router did not answer NAT-PMP");
  EXPECT_EQ(mobile_router_open_mapping(place).error(), kNoPort);
}

// The supervisor while router access is switched on and off.
TEST(PortMapping, TheSupervisorOpensReportsAndRemovesTheMapping) {
  // The keyring, the folder and the router are declared before the host, so they are destroyed
  // after it and still exist while it shuts down.
  test::SecretServiceSession keyring;
  ASSERT_EQ(keyring.failure(), "");
  test::TempDir dir;
  PmpRouter router("203.0.113.7");
  mobile_access::MobileAccessOptions options;
  options.settings_path = dir / "mobile-access.json";
  options.port = 0;
  // A fixed interface list keeps the address list independent of the machine, so it can be
  // compared as exact text.
  options.interfaces = [] { return std::vector<std::string>{"192.168.1.20"}; };
  options.gateway = router.gateway();
  options.upnp_description = kNoUpnp;
  auto host = mobile_access::MobileAccessHost::load(options).value();
  auto status = [&] { return mobile_access::mobile_status(host).value(); };
  // Polls for up to 200 x 25 ms = 5 s of sleeping. It returns the latest status whether or not the
  // text appeared, so a failed expectation prints what was actually shown.
  auto wait_for = [&](const std::string& text) {
    for (int i = 0; i < 200 && status()["routerStatus"].as_string() != text; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return status()["routerStatus"].as_string();
  };
  ASSERT_TRUE(mobile_access::mobile_configure(host, true, true, "vpn.example").ok());
  EXPECT_EQ(wait_for("Open"), "Open");
  // The order is part of the check: the configured remote host, then the router's external
  // address, then the local interface.
  EXPECT_EQ(json::to_text(status()["addresses"]),
            R"([{"host":"vpn.example","port":38416},{"host":"203.0.113.7","port":38416},)"
            R"({"host":"192.168.1.20","port":38416}])");
  ASSERT_TRUE(mobile_access::mobile_configure(host, true, false, "vpn.example").ok());
  EXPECT_EQ(wait_for("Off"), "Off");
  // By the time the status says "Off", the removal has already reached the router.
  EXPECT_EQ(router.seen().back().lifetime, 0u);
  EXPECT_EQ(json::to_text(status()["addresses"]),
            R"([{"host":"vpn.example","port":38416},{"host":"192.168.1.20","port":38416}])");
}

TEST(PortMapping, ARefusedRenewalDropsTheMappingAndSaysHowToRetry) {
  test::SecretServiceSession keyring;
  ASSERT_EQ(keyring.failure(), "");
  test::TempDir dir;
  PmpRouter router("203.0.113.9");
  mobile_access::MobileAccessOptions options;
  options.settings_path = dir / "mobile-access.json";
  options.port = 0;
  options.interfaces = [] { return std::vector<std::string>{"192.168.1.20"}; };
  options.gateway = router.gateway();
  options.upnp_description = kNoUpnp;
  // Brings the renewal forward to 1.5 s so that it happens within the test.
  options.router_renew_after = std::chrono::milliseconds(1500);
  auto host = mobile_access::MobileAccessHost::load(options).value();
  auto status = [&] { return mobile_access::mobile_status(host).value(); };
  auto wait_for = [&](const std::string& text) {
    // 400 x 25 ms = 10 s, which leaves ample room for the 1.5 s renewal delay.
    for (int i = 0; i < 400 && status()["routerStatus"].as_string() != text; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return status()["routerStatus"].as_string();
  };
  ASSERT_TRUE(mobile_access::mobile_configure(host, true, true, "").ok());
  // An ASSERT, because the refusal below must meet a renewal. If the mapping were not open yet, it
  // would meet the first attempt and lead to a different status.
  ASSERT_EQ(wait_for("Open"), "Open");
  router.refuse_mappings();
  EXPECT_EQ(wait_for("Router mapping expired. Turn router access off and on to retry."),
            "Router mapping expired. Turn router access off and on to retry.");
  // The external address is gone from the list, and with an empty remote host only the local
  // interface is left.
  EXPECT_EQ(json::to_text(status()["addresses"]), R"([{"host":"192.168.1.20","port":38416}])");
  ASSERT_TRUE(mobile_access::mobile_configure(host, false, false, "").ok());
}

TEST(PortMapping, AFailedAttemptIsNotRetriedUntilRouterAccessIsToggled) {
  test::SecretServiceSession keyring;
  ASSERT_EQ(keyring.failure(), "");
  test::TempDir dir;
  // A private public address makes NAT-PMP fail while the router still answers and logs, so any
  // further attempt would show up in seen().
  PmpRouter router("192.168.1.1");
  mobile_access::MobileAccessOptions options;
  options.settings_path = dir / "mobile-access.json";
  options.port = 0;
  options.gateway = router.gateway();
  options.upnp_description = kNoUpnp;
  auto host = mobile_access::MobileAccessHost::load(options).value();
  auto shown = [&] { return mobile_access::mobile_status(host).value()["routerStatus"].as_string(); };
  ASSERT_TRUE(mobile_access::mobile_configure(host, true, true, "").ok());
  for (int i = 0; i < 200 && shown() != kNoPort; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(shown(), kNoPort);
  // Taken once the failure is shown, so all requests of the first attempt are already counted.
  const std::size_t asked = router.seen().size();
  // A retry during these 2.5 s would raise the count; an unchanged count and status show that none
  // was made in that time.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(router.seen().size(), asked);
  EXPECT_EQ(shown(), kNoPort);
}

// One row of a router's port mapping table.
struct MappingRow {
  // All text, because the fields are pasted into the XML answer as they are. Initialisers follow
  // this order, which differs from the order of the elements in the answer.
  std::string external_port, client, internal_port, description;
};

// The text of a SOAP argument element in a request body.
std::string argument(const std::string& body, const std::string& name) {
  // Matches a tag without attributes; a missing element gives an empty string. In
  // "<NewExternalPort>41002</NewExternalPort>" the name has 15 characters, so the value starts at
  // 15 + 2 = 17, and the next "<" at 22 gives a length of 5.
  const std::size_t open = body.find("<" + name + ">");
  if (open == std::string::npos) return "";
  const std::size_t from = open + name.size() + 2;
  return body.substr(from, body.find('<', from) - from);
}

// A UPnP Internet Gateway Device on a loopback HTTP server: its description
// and the SOAP actions of its WANIPConnection service. AddAnyPortMapping
// answers `reserved` as the port it reserved; the UDP rows of `table` are its
// mapping table.
class UpnpRouter {
 public:
  explicit UpnpRouter(std::string external, std::string reserved = "40001", std::vector<MappingRow> table = {})
      : external_(std::move(external)), reserved_(std::move(reserved)), table_(std::move(table)) {
    // The description is built per request because it contains the server's own port.
    http_.server.Get("/rootDesc.xml", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(description(), "text/xml");
    });
    http_.server.Post("/ctl/IPConn", [this](const httplib::Request& req, httplib::Response& res) {
      // The header looks like "urn:schemas-upnp-org:service:WANIPConnection:1#DeletePortMapping"
      // in quotes. The first cut drops everything up to "#", the second the closing quote, leaving
      // the bare action name.
      std::string action = req.get_header_value("SOAPAction");
      action = action.substr(action.find('#') + 1);
      action = action.substr(0, action.find('"'));
      std::string body;
      // Handlers run on the HTTP server's threads while the test reads the lists, so the log is
      // changed under the lock.
      std::lock_guard g(lock_);
      actions_.push_back(action);
      if (action == "GetExternalIPAddress") body = "<NewExternalIPAddress>" + external_ + "</NewExternalIPAddress>";
      if (action == "AddAnyPortMapping") body = "<NewReservedPort>" + reserved_ + "</NewReservedPort>";
      // Only records the port. The table keeps its row, so a test judges a removal by deleted().
      if (action == "DeletePortMapping") deleted_.push_back(argument(req.body, "NewExternalPort"));
      if (action == "GetGenericPortMappingEntry") {
        std::size_t index = std::stoul(argument(req.body, "NewPortMappingIndex"));
        // A client walks the table by counting the index up until it gets this error: with three
        // rows, index 3 ends the walk, and an empty table ends it at 0. UPnP sends such faults
        // with HTTP status 500, and the early return keeps the success envelope below from
        // replacing it.
        if (index >= table_.size()) {
          res.status = 500;
          res.set_content(R"(<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" )"
                          R"(s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body><s:Fault>)"
                          R"(<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>)"
                          R"(<UPnPError xmlns="urn:schemas-upnp-org:control-1-0"><errorCode>713</errorCode>)"
                          R"(<errorDescription>SpecifiedArrayIndexInvalid</errorDescription></UPnPError>)"
                          R"(</detail></s:Fault></s:Body></s:Envelope>)",
                          "text/xml");
          return;
        }
        const MappingRow& row = table_[index];
        body = "<NewRemoteHost></NewRemoteHost><NewExternalPort>" + row.external_port +
               "</NewExternalPort><NewProtocol>UDP</NewProtocol><NewInternalPort>" + row.internal_port +
               "</NewInternalPort><NewInternalClient>" + row.client +
               "</NewInternalClient><NewEnabled>1</NewEnabled><NewPortMappingDescription>" + row.description +
               "</NewPortMappingDescription><NewLeaseDuration>3600</NewLeaseDuration>";
      }
      // The response element is named after the action, as SOAP clients expect. An action without
      // a body, such as DeletePortMapping, gets an empty response, which counts as success.
      res.set_content(R"(<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" )"
                      R"(s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body><u:)" +
                          action + R"(Response xmlns:u="urn:schemas-upnp-org:service:WANIPConnection:1">)" + body +
                          "</u:" + action + "Response></s:Body></s:Envelope>",
                      "text/xml");
    });
  }
  std::string url() const { return http_.url("/rootDesc.xml"); }
  std::vector<std::string> actions() {
    std::lock_guard g(lock_);
    return actions_;
  }
  // The external ports DeletePortMapping was asked for.
  std::vector<std::string> deleted() {
    std::lock_guard g(lock_);
    return deleted_;
  }

 private:
  std::string description() const {
    // The connection service is nested three devices deep, gateway, WAN device, WAN connection
    // device, as UPnP lays it out. Its control URL is relative to this base and must match the
    // Post route registered in the constructor.
    const std::string base = "http://127.0.0.1:" + std::to_string(http_.port()) + "/";
    return R"(<?xml version="1.0"?><root xmlns="urn:schemas-upnp-org:device-1-0"><specVersion><major>1</major>)"
           R"(<minor>0</minor></specVersion><URLBase>)" + base + R"(</URLBase><device><deviceType>)"
           R"(urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType><deviceList><device><deviceType>)"
           R"(urn:schemas-upnp-org:device:WANDevice:1</deviceType><serviceList><service><serviceType>)"
           R"(urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType><serviceId>)"
           R"(urn:upnp-org:serviceId:WANCommonIFC1</serviceId><controlURL>/ctl/CommonIfCfg</controlURL>)"
           R"(<eventSubURL>/evt/CommonIfCfg</eventSubURL><SCPDURL>/WANCfg.xml</SCPDURL></service></serviceList>)"
           R"(<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>)"
           R"(<serviceList><service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>)"
           R"(<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId><controlURL>/ctl/IPConn</controlURL>)"
           R"(<eventSubURL>/evt/IPConn</eventSubURL><SCPDURL>/WANIPCn.xml</SCPDURL></service></serviceList>)"
           R"(</device></deviceList></device></deviceList></device></root>)";
  }
  std::string external_, reserved_;
  std::vector<MappingRow> table_;
  // Guards actions_ and deleted_; the other strings and the table are not changed after
  // construction.
  std::mutex lock_;
  std::vector<std::string> actions_, deleted_;
  // Declared last so that it is built after, and destroyed before, the fields its handlers use.
  test::HttpLoopback http_;
};

TEST(PortMapping, UpnpMapsAnyFreePortAfterNatPmpAndRefusesASharedExternalAddress) {
  UpnpRouter router("198.51.100.20");
  // The gateway address has no NAT-PMP responder, so opening a mapping has to fall through to
  // UPnP.
  RouterPlace place{loopback_gateway(), router.url()};
  auto opened = mobile_router_open_mapping(place);
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened->external_address(), (mobile_link::Address{"198.51.100.20", 40001}));
  { PortMapping gone = std::move(opened).value(); }
  // The order matters: the external address is checked before a port is asked for, and the
  // deletion comes from the mapping's destructor in the scope above.
  EXPECT_EQ(router.actions(), (std::vector<std::string>{"GetExternalIPAddress", "AddAnyPortMapping", "DeletePortMapping"}));

  UpnpRouter shared("100.64.1.1");
  EXPECT_EQ(mobile_router_open_mapping(RouterPlace{loopback_gateway(), shared.url()}).error(),
            "Router is behind another NAT. Add a reachable remote address.");
  // The unreachable address ends the attempt before any mapping is made, so there is nothing to
  // delete.
  EXPECT_EQ(shared.actions(), std::vector<std::string>{"GetExternalIPAddress"});
}

// A reserved port that is not 1..65535 is refused: the mapping it made (found
// in the router's table by our description, this desktop and the link
// port) is deleted, and another device's mapping on that table is not.
TEST(PortMapping, AnInvalidReservedPortDeletesTheMappingJustMade) {
  const std::string link_port = std::to_string(mobile_link::kDefaultPort);
  const std::vector<MappingRow> table = {
      {"41000", "192.168.1.77", link_port, "Orvex mobile"},  // another desktop behind the router
      {"41001", "127.0.0.1", "22", "Orvex mobile"},
      {"41002", "127.0.0.1", link_port, "Orvex mobile"},  // the one just made
  };
  // Covers text, zero, a negative number and both sides of careless narrowing: cut to 16 bits,
  // 70000 would become 4464 and -1 would become 65535, each a plausible port.
  for (const std::string reserved : {"abc", "70000", "65536", "0", "-1"}) {
    // A new router per value, so deleted() holds this attempt's deletions alone.
    UpnpRouter router("198.51.100.20", reserved, table);
    auto opened = mobile_router_open_mapping(RouterPlace{loopback_gateway(), router.url()});
    ASSERT_FALSE(opened.ok()) << reserved;
    EXPECT_EQ(opened.error(), "Router answered with an invalid port") << reserved;
    EXPECT_EQ(router.deleted(), std::vector<std::string>{"41002"}) << reserved;
  }
  // The highest valid port, with the same table present, shows that the upper bound is inclusive.
  UpnpRouter honest("198.51.100.20", "65535", table);
  auto opened = mobile_router_open_mapping(RouterPlace{loopback_gateway(), honest.url()});
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened->external_address(), (mobile_link::Address{"198.51.100.20", 65535}));
  // Checked while opened still holds the mapping; its destructor would ask for a deletion.
  EXPECT_TRUE(honest.deleted().empty());
}

// The UDP forwards miniupnpd has put in the kernel's tables (its DNAT rules),
// as nft lists them.
std::string miniupnpd_rules() {
  // nft sees the tables of the caller's network namespace, so this has to run in the child. The
  // chain is the one the setup script creates for miniupnpd.
  return test::run_child({"/usr/sbin/nft", "list", "chain", "inet", "filter", "prerouting_miniupnpd"}).out;
}

// Between the desktop and miniupnpd: passes every request on and, when
// `reserved` is given, answers it in AddAnyPortMapping's reply in place of
// the port miniupnpd reserved.
class LyingProxy {
 public:
  explicit LyingProxy(std::string reserved) : reserved_(std::move(reserved)) {
    auto pass = [this](const httplib::Request& req, httplib::Response& res) {
      // A new client per request, since the handler can run on several server threads at once.
      httplib::Client router("192.168.77.1", 5000);
      httplib::Headers headers;
      // Passes on just the action header, in either spelling, as the comparison is case-sensitive.
      // Length and host headers are left to the client, which writes its own for the forwarded
      // request.
      for (const auto& [name, value] : req.headers)
        if (name == "SOAPAction" || name == "SOAPACTION") headers.emplace(name, value);
      auto answer = req.method == "GET" ? router.Get(req.path)
                                        : router.Post(req.path, headers, req.body, req.get_header_value("Content-Type"));
      // No reply at all from the router becomes a 502, so the caller sees a failed request rather
      // than an empty success.
      if (!answer) {
        res.status = 502;
        return;
      }
      std::string body = answer->body;
      const std::size_t open = body.find("<NewReservedPort>");
      if (open != std::string::npos) {
        // The tag is 17 characters long, and the text from there to the next "<" is swapped. The
        // new value may differ in length, as with "abc" for a five-digit port, because set_content
        // sets the length afterwards.
        const std::size_t from = open + std::string_view("<NewReservedPort>").size();
        body.replace(from, body.find('<', from) - from, reserved_);
      }
      res.status = answer->status;
      res.set_content(body, answer->get_header_value("Content-Type"));
    };
    server_.Get(".*", pass);
    server_.Post(".*", pass);
    // Binding first makes the port known before the listening thread starts, so url() can be used
    // as soon as the constructor returns.
    port_ = server_.bind_to_any_port("192.168.77.1");
    // The constructor then waits until the server runs. Otherwise a destructor called early could
    // stop a server not yet listening and wait on the join for a thread that never ends.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LyingProxy() {
    // Makes listen_after_bind return, which lets the join finish.
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://192.168.77.1:" + std::to_string(port_) + "/rootDesc.xml"; }

 private:
  std::string reserved_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Runs one test of this program again, as a child in a network namespace of
// its own: miniupnpd between a LAN side 192.168.77.1 and an external side
// 5.5.5.1, with its nftables chains, UPnP on and NAT-PMP as `natpmp` says
// ("yes" or "no"). The child finds the router's pid file and lease file in
// the folder ORVEX_MINIUPNPD_DIR names, and prints "MINIUPNPD passed" when
// all of it held. Skips where miniupnpd or namespaces are missing.
void run_under_miniupnpd(const std::string& test_name, const std::string& natpmp) {
  // A skip returns from this helper and marks the calling test as skipped; the caller itself
  // carries on after the call.
  for (const char* tool : {"/usr/sbin/miniupnpd", "/usr/sbin/nft", "/usr/bin/curl"})
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << tool << " is not installed";
  // A trial run, because creating a network namespace needs rights that the tool's presence does
  // not guarantee.
  if (test::run_child({"/usr/bin/unshare", "-n", "true"}).exit_code != 0) GTEST_SKIP() << "no network namespaces here";
  test::TempDir dir;
  // In the script $1 is the temporary folder, $2 this program, $3 the test name and $4 the NAT-PMP
  // setting. Setup stops at the first error, and "kill -0" ends the wait for the description if
  // miniupnpd has died. "set +e" then lets a failing test still reach the cleanup. CONT is sent
  // before the ending signal because a test may fail while it holds the router stopped, and a
  // stopped process does not handle that signal until it continues.
  const std::string script = R"SH(
set -e
cd "$1"
ip link set lo up
ip link add ext0 type veth peer name ext1 && ip addr add 5.5.5.1/24 dev ext0
ip link add lan0 type veth peer name lan1 && ip addr add 192.168.77.1/24 dev lan0
for i in ext0 ext1 lan0 lan1; do ip link set $i up; done
nft -f - <<NFT
table inet filter {
  chain forward { type filter hook forward priority 0; policy accept; jump miniupnpd; }
  chain miniupnpd { }
  chain prerouting { type nat hook prerouting priority -100; policy accept; jump prerouting_miniupnpd; }
  chain postrouting { type nat hook postrouting priority 100; policy accept; jump postrouting_miniupnpd; }
  chain prerouting_miniupnpd { }
  chain postrouting_miniupnpd { }
}
NFT
cat > miniupnpd.conf <<CONF
ext_ifname=ext0
listening_ip=lan0
http_port=5000
enable_natpmp=$4
enable_upnp=yes
secure_mode=yes
lease_file=$1/leases
uuid=3c5cd1ce-1b0b-4d4f-9a0c-4b3f1d0e8a11
allow 1024-65535 192.168.77.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
/usr/sbin/miniupnpd -f miniupnpd.conf -d -4 -P "$1/miniupnpd.pid" > miniupnpd.log 2>&1 &
router=$!
until curl -sf -o /dev/null http://192.168.77.1:5000/rootDesc.xml; do
  kill -0 $router
  sleep 0.05
done
set +e
ORVEX_MINIUPNPD_CHILD=1 ORVEX_MINIUPNPD_DIR="$1" ORVEX_MINIUPNPD_NATPMP="$4" "$2" --gtest_filter="$3"
kill -CONT $router
kill $router
wait $router
)SH";
  // An absolute path is needed because the script changes into the temporary folder before it
  // starts this program again.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  test::ChildOptions options;
  // Leaves room for the child's own waits: the supervisor test can sleep 3 x 20 s for the status
  // and 10 s for the rules, 70 s in all.
  options.timeout_ms = 120000;
  auto r = test::run_child(
      {"/usr/bin/unshare", "-n", "/bin/sh", "-c", script, "sh", dir.path().string(), self, test_name, natpmp}, options);
  // The script ends with waiting for the router, so its exit status says nothing about the test.
  // The printed line does, and it is also absent if the child ran no test or stopped at an ASSERT.
  EXPECT_NE(r.out.find("MINIUPNPD passed"), std::string::npos)
      << "NAT-PMP " << natpmp << ":\n" << r.out << r.err << test::read_file(dir.path() / "miniupnpd.log");
}

// A mapping the real miniupnpd grants is offered and removed; an answer
// rewritten to an invalid port is refused and the forward miniupnpd made for
// it is gone from the kernel's rules.
TEST(PortMapping, RealMiniupnpdMapsAndLosesNothingToAnInvalidAnswer) {
  // The script sets this variable, so the same test acts as the child when it is set and as the
  // launcher otherwise. Without the check the child would launch itself again.
  if (std::getenv("ORVEX_MINIUPNPD_CHILD")) {
    const RouterPlace direct{"192.168.77.1", "http://192.168.77.1:5000/rootDesc.xml"};
    {
      // Scoped so that the mapping's destructor runs at the closing brace; the check after it
      // expects the kernel rule to be gone.
      auto opened = mobile_router_open_mapping(direct);
      ASSERT_TRUE(opened.ok()) << opened.error();
      EXPECT_EQ(opened->external_address().host, "5.5.5.1");
      // miniupnpd picks the port, so only its being nonzero can be expected.
      EXPECT_NE(opened->external_address().port, 0);
      EXPECT_NE(miniupnpd_rules().find("dnat"), std::string::npos) << miniupnpd_rules();
    }
    EXPECT_EQ(miniupnpd_rules().find("dnat"), std::string::npos) << miniupnpd_rules();
    for (const char* reserved : {"abc", "70000"}) {
      LyingProxy proxy(reserved);
      // NAT-PMP goes to the real gateway, where it is switched off for this test, and UPnP goes
      // through the proxy, so the rewritten answer is the one the client acts on.
      auto opened = mobile_router_open_mapping(RouterPlace{"192.168.77.1", proxy.url()});
      ASSERT_FALSE(opened.ok()) << reserved;
      EXPECT_EQ(opened.error(), "Router answered with an invalid port") << reserved;
      // miniupnpd did make the forward, and the client was never told its true port, so it has to
      // find the mapping in the router's table to delete it.
      EXPECT_EQ(miniupnpd_rules().find("dnat"), std::string::npos) << reserved << ": " << miniupnpd_rules();
    }
    // EXPECT failures do not end the test, so they are checked here before the line the launcher
    // looks for is printed.
    if (!::testing::Test::HasFailure()) std::printf("MINIUPNPD passed\n");
    return;
  }
  run_under_miniupnpd("PortMapping.RealMiniupnpdMapsAndLosesNothingToAnInvalidAnswer", "no");
}

// Router access switched on and off through the supervisor, against the real
// miniupnpd: while the router is held still the status says it is being
// asked; once it answers, "Open" with its external address and a UDP forward
// to the link's port in the kernel's rules (by NAT-PMP when the router
// speaks it, else by UPnP under the program's description); switched off,
// the forward goes.
TEST(PortMapping, RealMiniupnpdThroughTheSupervisor) {
  if (std::getenv("ORVEX_MINIUPNPD_CHILD")) {
    const std::filesystem::path place = std::getenv("ORVEX_MINIUPNPD_DIR");
    test::SecretServiceSession keyring;
    ASSERT_EQ(keyring.failure(), "");
    test::TempDir dir;
    mobile_access::MobileAccessOptions options;
    options.settings_path = dir / "mobile-access.json";
    options.interfaces = [] { return std::vector<std::string>{"192.168.77.1"}; };
    options.gateway = "192.168.77.1";
    options.upnp_description = "http://192.168.77.1:5000/rootDesc.xml";
    auto host = mobile_access::MobileAccessHost::load(options).value();
    auto status = [&] { return mobile_access::mobile_status(host).value(); };
    auto wait_for = [&](const std::string& text) {
      // 800 x 25 ms = 20 s, longer than in the loopback tests, as a real router has to answer.
      for (int i = 0; i < 800 && status()["routerStatus"].as_string() != text; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      return status()["routerStatus"].as_string();
    };
    // The child has a network namespace of its own but shares the process IDs, so the number in
    // the file can be signalled directly. stoi stops at the line end after the digits.
    const pid_t router = std::stoi(test::read_file(place / "miniupnpd.pid"));
    const std::string link_port = ":" + std::to_string(mobile_link::kDefaultPort);

    // Stopped before router access is switched on, so the first request stays unanswered and the
    // waiting status lasts long enough to be seen.
    ASSERT_EQ(::kill(router, SIGSTOP), 0);
    ASSERT_TRUE(mobile_access::mobile_configure(host, true, true, "").ok());
    EXPECT_EQ(wait_for("Asking the router\u2026"), "Asking the router\u2026");
    EXPECT_EQ(miniupnpd_rules().find("dnat"), std::string::npos) << miniupnpd_rules();
    ASSERT_EQ(::kill(router, SIGCONT), 0);
    EXPECT_EQ(wait_for("Open"), "Open");
    const std::string addresses = json::to_text(status()["addresses"]);
    EXPECT_NE(addresses.find(R"("host":"5.5.5.1")"), std::string::npos) << addresses;
    const std::string rules = miniupnpd_rules();
    // nft writes the match on the IPv4 protocol byte as "@nh,72,8 0x11": 17, UDP.
    EXPECT_NE(rules.find("@nh,72,8 0x11 th dport"), std::string::npos) << rules;
    // The forward's target: the desktop's LAN address followed by a colon and the link port.
    EXPECT_NE(rules.find("192.168.77.1" + link_port), std::string::npos) << rules;
    // The router's lease file names who asked: its own NAT-PMP entry, or the
    // program's description given over UPnP.
    const std::string leases = test::read_file(place / "leases");
    // The setting passed to the script decides which protocol must have made the lease, so a
    // silent fall back to UPnP would fail the "yes" run.
    const bool natpmp = std::string_view(std::getenv("ORVEX_MINIUPNPD_NATPMP")) == "yes";
    EXPECT_NE(leases.find(natpmp ? "NAT-PMP" : "Orvex mobile"), std::string::npos) << leases;

    ASSERT_TRUE(mobile_access::mobile_configure(host, true, false, "").ok());
    // Waits up to 400 x 25 ms = 10 s for the kernel rule itself to go, so the check does not rest
    // on the status text alone.
    for (int i = 0; i < 400 && miniupnpd_rules().find("dnat") != std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(miniupnpd_rules().find("dnat"), std::string::npos) << miniupnpd_rules();
    EXPECT_EQ(wait_for("Off"), "Off");
    ASSERT_TRUE(mobile_access::mobile_configure(host, false, false, "").ok());
    if (!::testing::Test::HasFailure()) std::printf("MINIUPNPD passed\n");
    return;
  }
  // Two full runs, each with its own namespace and miniupnpd, so both protocols pass through the
  // same supervisor steps.
  for (const char* natpmp : {"yes", "no"}) run_under_miniupnpd("PortMapping.RealMiniupnpdThroughTheSupervisor", natpmp);
}

}  // namespace
}  // namespace orvex::mobile_router
