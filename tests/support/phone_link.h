// The desktop's side of the phone link in a test: an endpoint on loopback
// with a recording router and watch handler, and phones played by the phone
// test peer as child processes.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "json/value.h"
#include "mobile-link/lib.h"
#include "mobile-link/quic.h"
#include "mobile-link/tls.h"
#include "mobile-link/transport.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace orvex::mobile_link::test {

// A phone identity as the PEM files the peer loads.
struct PhoneIdentity {
  std::filesystem::path cert_pem;
  std::filesystem::path key_pem;
  std::string fingerprint;
};
PhoneIdentity make_phone_identity(const orvex::test::TempDir& dir, const std::string& name);

// What the service's router and watch handler saw.
struct Seen {
  std::mutex lock;
  std::vector<json::Value> requests;
  std::vector<std::string> fingerprints;
  std::vector<PushSender> watchers;
  std::vector<PushOutcome> fill_outcomes;
  std::size_t request_count() {
    std::lock_guard g(lock);
    return requests.size();
  }
};

// Router: {"method":"slow","ms":N} answers after N ms, "big" answers a text
// over the reply limit, {"method":"large","bytes":N} a text of N bytes, a
// JSON string request gets {"length":n}; anything
// else gets {"echo":request}. Watch handler: "method":"refuse" is refused,
// "slow" takes "ms" before it answers,
// "fill" pushes 65 values before it answers.
class LinkService {
 public:
  explicit LinkService(const std::string& bind_address = "::1", LinkTimings timings = quick_timings(),
                       quic::TransportSettings settings = mobile_link_transport_settings());
  ~LinkService();

  // The service's time limits with heartbeat seconds of 20 ms.
  static LinkTimings quick_timings();

  Gate gate;
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();
  quic::Endpoint endpoint;
  std::uint16_t port = 0;
};

class Phone {
 public:
  // `identity` null: no client certificate.
  Phone(std::uint16_t port, const PhoneIdentity* identity, const std::string& host = "::1",
        const std::string& alpn = "orvex-mobile/1");

  // The peer with these arguments (after its path).
  explicit Phone(std::vector<std::string> peer_args);

  // The next line the peer printed, parsed; null when it printed nothing more.
  json::Value next(int timeout_ms = 20000);
  // The next line that concerns stream `k` (lines of other streams are kept).
  json::Value next_of_stream(int k, int timeout_ms = 20000);
  void send(const std::string& line) { child.send_line(line); }

  orvex::test::RunningChild child;

 private:
  std::vector<json::Value> kept_;
};

// A refused phone: its handshake fails, or (TLS 1.3 checks the client's
// certificate after the client has finished) the desktop closes the
// connection with a TLS alert before any request of the phone is read.
void expect_refused(Phone& phone, const char* name);

}  // namespace orvex::mobile_link::test
