// The phone link over real sockets: the endpoint and its certificate check,
// the framing, the connection service and watches, against the phone test
// peer and Debian's gtlsclient.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "json/writer.h"
#include "mobile-link/tls.h"
#include "support/phone_link.h"

namespace orvex::mobile_link {
namespace {

using orvex::test::run_child;
using orvex::test::TempDir;
using test::LinkService;
using test::make_phone_identity;
using test::Phone;
using test::Seen;

std::string text(const json::Value& v) { return json::to_text(v); }

// The line that tells how the connection ended.
json::Value until_closed(Phone& phone) {
  json::Value line;
  do line = phone.next();
  while (!line.is_null() && !line["closed"].is_bool());
  return line;
}

// The next `count` frame lines, in the order the phone got them (fewer when
// the phone printed nothing more).
std::vector<json::Value> first_frames(Phone& phone, std::size_t count) {
  std::vector<json::Value> frames;
  while (frames.size() < count) {
    auto line = phone.next();
    if (line.is_null()) break;
    if (line["frame"].is_object()) frames.push_back(line);
  }
  return frames;
}

// The phone's "connected" line, or whatever came instead.
void expect_connected(Phone& phone) {
  auto line = phone.next();
  ASSERT_TRUE(line["connected"].is_bool()) << text(line);
}

TEST(MobileLinkEndpoint, AdmitsAllowedPhonesWithTheLinkSettings) {
  TempDir dir;
  LinkService service("::");
  auto phone_id = make_phone_identity(dir, "phone");
  service.gate.insert(phone_id.fingerprint, std::nullopt);

  // One dual-stack socket serves IPv4 and IPv6 phones.
  auto ss = run_child({"/usr/bin/ss", "-Hulpn", "sport = :" + std::to_string(service.port)});
  std::size_t sockets = 0;
  for (char c : ss.out) sockets += c == '\n';
  EXPECT_EQ(sockets, 1u) << ss.out;
  for (const char* host : {"127.0.0.1", "::1"}) {
    Phone phone(service.port, &phone_id, host);
    auto line = phone.next();
    EXPECT_EQ(text(line),
              R"({"alpn":"orvex-mobile/1","connected":true,"idleTimeout":30000,"maxStreamsBidi":16,)"
              R"("maxStreamsUni":0,"uni":false})")
        << host;
    phone.send(R"({"method":"echo","version":1})");
    auto reply = phone.next_of_stream(0);
    EXPECT_EQ(text(reply["frame"]), R"({"ok":true,"result":{"echo":{"method":"echo","version":1}}})") << host;
    phone.child.close_input();
    auto closed = until_closed(phone);
    // Nothing of the session can be resumed later: no ticket was issued.
    EXPECT_FALSE(closed["ticket"].as_bool()) << text(closed);
    EXPECT_FALSE(closed["resumed"].as_bool()) << text(closed);
  }
  // A chain of 50 certificates: only the first one names the phone.
  test::PhoneIdentity chained = phone_id;
  chained.cert_pem = dir / "chain.crt";
  std::string chain = orvex::test::read_file(phone_id.cert_pem);
  for (int i = 0; i < 49; ++i) chain += orvex::test::read_file(make_phone_identity(dir, "extra").cert_pem);
  orvex::test::write_file(chained.cert_pem, chain);
  {
    Phone phone(service.port, &chained);
    expect_connected(phone);
  }
  std::lock_guard g(service.seen->lock);
  ASSERT_EQ(service.seen->fingerprints.size(), 2u);
  EXPECT_EQ(service.seen->fingerprints[0], phone_id.fingerprint);
}

TEST(MobileLinkEndpoint, RefusesPhonesTheGateDoesNotAdmit) {
  TempDir dir;
  LinkService service;
  auto known = make_phone_identity(dir, "known");
  auto stranger = make_phone_identity(dir, "stranger");
  service.gate.insert(known.fingerprint, std::nullopt);

  struct Case {
    const char* name;
    const test::PhoneIdentity* identity;
    const char* alpn;
  };
  const std::vector<Case> cases = {
      {"unknown certificate", &stranger, "orvex-mobile/1"},
      {"no certificate", nullptr, "orvex-mobile/1"},
      {"other protocol", &known, "h3"},
  };
  for (const auto& c : cases) {
    Phone phone(service.port, c.identity, "::1", c.alpn);
    expect_refused(phone, c.name);
  }

  // Debian's own client speaks h3 only: the handshake ends with the TLS
  // alert no_application_protocol (crypto error 0x178).
  auto gtls = run_child({"/usr/bin/gtlsclient", "--exit-on-first-stream-close", "--timeout=5s", "--key",
                         known.key_pem.string(), "--cert", known.cert_pem.string(), "::1",
                         std::to_string(service.port), "https://orvex.local/"},
                        {.timeout_ms = 20000});
  EXPECT_FALSE(gtls.timed_out);
  EXPECT_NE(gtls.err.find("CONNECTION_CLOSE(0x1c) error_code=CRYPTO_ERROR(0x178)"), std::string::npos) << gtls.err;

  // After removal the very next handshake fails.
  {
    Phone phone(service.port, &known);
    expect_connected(phone);
  }
  service.gate.remove(known.fingerprint);
  {
    Phone phone(service.port, &known);
    expect_refused(phone, "removed");
  }
  EXPECT_EQ(service.seen->request_count(), 0u);
}

// A saved session (from ngtcp2's gtlsserver, which issues tickets) offered to
// the desktop resumes nothing: the handshake is a full one and checks the
// phone's certificate.
TEST(MobileLinkEndpoint, ASavedSessionGetsAFullHandshake) {
  TempDir dir;
  auto known = make_phone_identity(dir, "known");
  auto stranger = make_phone_identity(dir, "stranger");
  // A free UDP port for gtlsserver: bound, read, released.
  int fd = socket(AF_INET6, SOCK_DGRAM, 0);
  sockaddr_in6 addr{};
  addr.sin6_family = AF_INET6;
  addr.sin6_addr = in6addr_loopback;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const auto port = ntohs(addr.sin6_port);
  close(fd);
  orvex::test::RunningChild server({"/usr/sbin/gtlsserver", "-q", "::1", std::to_string(port),
                                    known.key_pem.string(), known.cert_pem.string()});
  const std::string session = (dir / "session").string();
  bool saved = false;
  // gtlsserver may still be binding: a first attempt can go unanswered.
  for (int attempt = 0; attempt < 5 && !saved; ++attempt) {
    orvex::test::RunningChild peer({ORVEX_PHONE_PEER, "--host", "::1", "--port", std::to_string(port), "--alpn",
                                    "h3", "--session-out", session, "--cert", known.cert_pem.string(), "--key",
                                    known.key_pem.string()});
    for (auto line = peer.read_line(3000); line; line = peer.read_line(3000))
      if (line->find("savedSession") != std::string::npos) {
        saved = true;
        break;
      }
  }
  ASSERT_TRUE(saved);
  {
    // The saved session does resume with the server that issued it.
    orvex::test::RunningChild peer({ORVEX_PHONE_PEER, "--host", "::1", "--port", std::to_string(port), "--alpn",
                                    "h3", "--session-in", session, "--cert", known.cert_pem.string(), "--key",
                                    known.key_pem.string()});
    peer.close_input();
    std::string all;
    for (auto line = peer.read_line(); line; line = peer.read_line()) all += *line + "\n";
    EXPECT_NE(all.find(R"("resumed":true)"), std::string::npos) << all;
  }

  LinkService service;
  service.gate.insert(known.fingerprint, std::nullopt);
  for (const auto* identity : {&known, &stranger}) {
    orvex::test::RunningChild peer({ORVEX_PHONE_PEER, "--host", "::1", "--port", std::to_string(service.port),
                                    "--session-in", session, "--cert", identity->cert_pem.string(), "--key",
                                    identity->key_pem.string()});
    peer.send_line(R"({"method":"resumed?"})");
    peer.close_input();
    std::string all;
    for (auto line = peer.read_line(); line; line = peer.read_line()) all += *line + "\n";
    if (identity == &known) {
      EXPECT_NE(all.find(R"("frame":{"ok":true)"), std::string::npos) << all;
      EXPECT_NE(all.find(R"("resumed":false)"), std::string::npos) << all;
    } else {
      EXPECT_EQ(all.find(R"("frame")"), std::string::npos) << all;
    }
  }
  EXPECT_EQ(service.seen->request_count(), 1u);
}

TEST(MobileLinkEndpoint, CreationReportsTheFirstFailure) {
  auto identity = mobile_link_generate_identity().value();
  Gate gate;
  // Another program holds the port.
  int fd = socket(AF_INET6, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in6 addr{};
  addr.sin6_family = AF_INET6;
  addr.sin6_addr = in6addr_loopback;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  auto taken = asio::ip::udp::endpoint(asio::ip::make_address("::1"), ntohs(addr.sin6_port));
  auto busy = mobile_link_endpoint(identity, gate, taken);
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error(), "Address already in use");
  close(fd);

  auto any = asio::ip::udp::endpoint(asio::ip::make_address("::1"), 0);
  struct Case {
    records::Identity identity;
    const char* error;
  };
  const std::vector<Case> cases = {
      {{"QUJD\nREVG", identity.private_key}, "Invalid identity encoding"},
      {{identity.certificate, "QUJ"}, "Invalid identity encoding"},
      {{std::string(16388, 'A'), identity.private_key}, "Identity is too large"},
  };
  for (const auto& c : cases) {
    auto r = mobile_link_endpoint(c.identity, gate, any);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
  auto mismatched = mobile_link_endpoint({identity.certificate, mobile_link_generate_identity()->private_key}, gate, any);
  EXPECT_FALSE(mismatched.ok());
}

TEST(MobileLinkHeartbeat, ReadsTheRequestedPeriod) {
  struct Case {
    const char* request;
    int secs;
  };
  const std::vector<Case> cases = {
      {R"({"heartbeat":3})", 5},    {R"({"heartbeat":40})", 25},  {R"({"heartbeat":12})", 12},
      {R"({"heartbeat":-4})", 10},  {R"({"heartbeat":7.5})", 10}, {R"({"heartbeat":12.0})", 10},
      {R"({"heartbeat":"10"})", 10}, {R"({})", 10},               {R"({"params":{"heartbeat":20}})", 10},
  };
  for (const auto& c : cases) EXPECT_EQ(mobile_link_heartbeat_secs(json::parse(c.request).value()), c.secs) << c.request;
}

class MobileLinkService : public ::testing::Test {
 protected:
  void SetUp() override {
    identity_ = make_phone_identity(dir_, "phone");
    service_.gate.insert(identity_.fingerprint, std::nullopt);
  }
  TempDir dir_;
  LinkService service_;
  test::PhoneIdentity identity_;
};

TEST_F(MobileLinkService, FramesAndTheirFaults) {
  Phone phone(service_.port, &identity_);
  expect_connected(phone);
  const std::string limit_error = R"({"error":"Message exceeds the connection limit","ok":false})";
  struct Case {
    const char* name;
    std::string line;
    std::string reply;  // the frame's text, or "end" for a stream ended without one
  };
  const std::vector<Case> cases = {
      {"length 0", R"({"peer":"raw","hex":"00000000"})", limit_error},
      {"length 0xffffffff", R"({"peer":"raw","hex":"ffffffff"})", limit_error},
      {"one byte over the limit, no body sent", R"({"peer":"prefix","length":33554433})", limit_error},
      {"exactly the limit", R"({"peer":"sized","length":33554432})", R"({"ok":true,"result":{"length":33554430}})"},
      {"not JSON", R"({"peer":"raw","hex":"00000003616263","finish":true})",
       R"({"error":"Invalid connection message","ok":false})"},
      {"truncated prefix", R"({"peer":"raw","hex":"0000","finish":true})",
       R"({"error":"stream finished early","ok":false})"},
      {"garbage after a frame", R"({"peer":"raw","hex":"000000027b7d7a7a7a7a","finish":true})",
       R"({"ok":true,"result":{"echo":{}}})"},
      {"reset inside the body", R"({"peer":"raw","hex":"0000000a7b22","reset":true})",
       R"({"error":"stream reset by peer: error 7","ok":false})"},
      {"reply over the reply limit", R"({"method":"big"})", "end"},
      {"keys sorted, compact", R"({"z":1,"a":{"y":[1, 2],"b":null}})",
       R"({"ok":true,"result":{"echo":{"a":{"b":null,"y":[1,2]},"z":1}}})"},
  };
  int index = 0;
  for (const auto& c : cases) {
    phone.send(c.line);
    auto reply = phone.next_of_stream(index);
    if (c.reply == "end") {
      auto ended = reply["end"].is_bool() || reply["error"].is_string();
      EXPECT_TRUE(ended) << c.name << ": " << text(reply);
    } else {
      EXPECT_EQ(reply["text"].is_string() ? reply["text"].as_string() : text(reply), c.reply) << c.name;
    }
    ++index;
  }
  // The connection lived through all of it.
  phone.send(R"({"method":"last"})");
  EXPECT_EQ(text(phone.next_of_stream(index)["frame"]), R"({"ok":true,"result":{"echo":{"method":"last"}}})");
}

TEST(MobileLinkServiceTimes, ASilentStreamTimesOutAndTheConnectionGoesOn) {
  TempDir dir;
  auto timings = LinkService::quick_timings();
  timings.request_read = std::chrono::milliseconds(200);
  LinkService service("::1", timings);
  auto identity = make_phone_identity(dir, "phone");
  service.gate.insert(identity.fingerprint, std::nullopt);
  Phone phone(service.port, &identity);
  expect_connected(phone);
  phone.send(R"({"peer":"raw","hex":"00"})");  // stops inside its length
  EXPECT_EQ(phone.next_of_stream(0)["text"].as_string(), R"({"error":"Desktop request timed out","ok":false})");
  phone.send(R"({"method":"next"})");
  EXPECT_EQ(text(phone.next_of_stream(1)["frame"]), R"({"ok":true,"result":{"echo":{"method":"next"}}})");
}

// A router or a watch handler that takes longer than the handler limit gets
// the phone "Desktop request timed out"; the watch's stream ends with it, and
// the connection serves the next stream.
TEST(MobileLinkServiceTimes, SlowHandlersTimeOutAndTheConnectionGoesOn) {
  TempDir dir;
  auto timings = LinkService::quick_timings();
  timings.handler = std::chrono::milliseconds(200);
  LinkService service("::1", timings);
  auto identity = make_phone_identity(dir, "phone");
  service.gate.insert(identity.fingerprint, std::nullopt);
  Phone phone(service.port, &identity);
  expect_connected(phone);
  phone.send(R"({"method":"slow","ms":5000})");
  EXPECT_EQ(text(phone.next_of_stream(0)["frame"]), R"({"error":"Desktop request timed out","ok":false})");
  phone.send(R"({"method":"slow","ms":5000,"watch":true})");
  EXPECT_EQ(text(phone.next_of_stream(1)["frame"]), R"({"error":"Desktop request timed out","ok":false})");
  auto after = phone.next_of_stream(1);
  EXPECT_TRUE(after["end"].is_bool()) << "the watch's stream ends: " << text(after);
  phone.send(R"({"method":"slow","ms":20})");
  EXPECT_EQ(text(phone.next_of_stream(2)["frame"]), R"({"ok":true,"result":{"slow":true}})");
}

// A phone that leaves its reply unread holds the desktop's writer once the
// stream's window (64 KiB here) is full: at the write limit the reply is
// dropped (the stream reset, no frame ever reaches the phone) and the
// connection serves the phone's next stream.
TEST(MobileLinkServiceTimes, AnUnreadReplyIsDroppedAtTheWriteLimit) {
  TempDir dir;
  auto timings = LinkService::quick_timings();
  timings.reply_write = std::chrono::milliseconds(300);
  LinkService service("::1", timings);
  auto identity = make_phone_identity(dir, "phone");
  service.gate.insert(identity.fingerprint, std::nullopt);
  Phone phone({"--host", "::1", "--port", std::to_string(service.port), "--cert", identity.cert_pem.string(), "--key",
               identity.key_pem.string(), "--stream-window", "65536"});
  expect_connected(phone);
  phone.send(R"({"peer":"unread","request":{"method":"large","bytes":1000000}})");
  phone.send(R"({"method":"next"})");
  EXPECT_EQ(text(phone.next_of_stream(1)["frame"]), R"({"ok":true,"result":{"echo":{"method":"next"}}})");
  phone.send(R"({"peer":"read","stream":0})");
  auto dropped = phone.next_of_stream(0);
  EXPECT_TRUE(dropped["error"].is_string()) << text(dropped);
  EXPECT_FALSE(dropped.find("frame")) << text(dropped);
}

// The idle time-out (30 s on the link, shortened here) ends a connection on
// which nothing passes; until then it serves requests.
TEST(MobileLinkServiceTimes, AnIdleConnectionCloses) {
  TempDir dir;
  auto settings = mobile_link_transport_settings();
  settings.max_idle_timeout = std::chrono::milliseconds(300);
  LinkService service("::1", LinkService::quick_timings(), settings);
  auto identity = make_phone_identity(dir, "phone");
  service.gate.insert(identity.fingerprint, std::nullopt);
  Phone phone(service.port, &identity);
  auto connected = phone.next();
  EXPECT_EQ(connected["idleTimeout"].as_uint(), 300u) << text(connected);
  phone.send(R"({"method":"one"})");
  EXPECT_EQ(text(phone.next_of_stream(0)["frame"]), R"({"ok":true,"result":{"echo":{"method":"one"}}})");
  auto closed = until_closed(phone);
  EXPECT_TRUE(closed["idle"].as_bool()) << text(closed);
}

// The answers to a slow request on the phone's first stream and a quick one
// on its second: each on its own stream, and the link served the slow one
// first. The order the phone prints them in is not looked at: answers that
// arrive in one packet are read by two readers, in either order.
void expect_slow_served_first(Phone& phone, Seen& seen) {
  auto frames = first_frames(phone, 2);
  ASSERT_EQ(frames.size(), 2u);
  std::map<std::uint64_t, std::string> answers;
  for (const auto& frame : frames) answers[frame["stream"].as_uint()] = text(frame["frame"]);
  EXPECT_EQ(answers[0], R"({"ok":true,"result":{"slow":true}})");
  EXPECT_EQ(answers[1], R"({"ok":true,"result":{"echo":{"method":"quick"}}})");
  std::vector<std::string> served;
  {
    std::lock_guard g(seen.lock);
    for (const auto& request : seen.requests) served.push_back(text(request["method"]));
  }
  EXPECT_EQ(served, (std::vector<std::string>{R"("slow")", R"("quick")"}));
}

TEST_F(MobileLinkService, RequestsOfOneConnectionAreAnsweredInOrder) {
  Phone phone(service_.port, &identity_);
  expect_connected(phone);
  phone.send(R"({"method":"slow","ms":300})");
  phone.send(R"({"method":"quick"})");
  expect_slow_served_first(phone, *service_.seen);
}

// Streams are served in the order the phone opened them, whatever order
// their first bytes arrive in; one the phone opens and drops before sending
// anything does not hold up the next for long.
TEST_F(MobileLinkService, StreamsAreServedInTheOrderTheyWereOpened) {
  Phone phone(service_.port, &identity_);
  expect_connected(phone);
  phone.send(R"({"peer":"swapped","first":{"method":"slow","ms":300},"second":{"method":"quick"}})");
  expect_slow_served_first(phone, *service_.seen);

  phone.send(R"({"peer":"raw","hex":"","reset":true})");
  phone.send(R"({"method":"after"})");
  EXPECT_EQ(text(phone.next_of_stream(3)["frame"]), R"({"ok":true,"result":{"echo":{"method":"after"}}})");
}

TEST_F(MobileLinkService, StreamCreditAndNoUnidirectionalStreams) {
  Phone phone(service_.port, &identity_);
  auto connected = phone.next();
  EXPECT_FALSE(connected["uni"].as_bool());
  phone.send(R"({"peer":"hold","count":17})");
  EXPECT_EQ(text(phone.next()), R"({"opened":16})");
}

TEST_F(MobileLinkService, WatchesPushHeartbeatAndEnd) {
  Phone phone(service_.port, &identity_);
  expect_connected(phone);
  // Only the JSON value true makes a watch.
  phone.send(R"({"method":"w","watch":"true"})");
  EXPECT_EQ(text(phone.next_of_stream(0)["frame"]), R"({"ok":true,"result":{"echo":{"method":"w","watch":"true"}}})");
  phone.send(R"({"method":"w","watch":1})");
  EXPECT_EQ(text(phone.next_of_stream(1)["frame"]), R"({"ok":true,"result":{"echo":{"method":"w","watch":1}}})");
  phone.send(R"({"method":"refuse","watch":true})");
  EXPECT_EQ(text(phone.next_of_stream(2)["frame"]), R"({"error":"Watch refused","ok":false})");

  phone.send(R"({"heartbeat":5,"method":"events","watch":true})");
  EXPECT_EQ(text(phone.next_of_stream(3)["frame"]), R"({"ok":true,"watching":true})");
  PushSender sender;
  {
    std::lock_guard g(service_.seen->lock);
    ASSERT_EQ(service_.seen->watchers.size(), 1u);
    sender = service_.seen->watchers.back();
  }
  EXPECT_EQ(sender.try_push(json::Object{{"n", 1}}), PushOutcome::Sent);
  EXPECT_EQ(text(phone.next_of_stream(3)["frame"]), R"({"ok":true,"result":{"n":1}})");
  EXPECT_EQ(text(phone.next_of_stream(3)["frame"]), R"({"heartbeat":true,"ok":true})");
  // Ordinary requests go on beside the watch.
  phone.send(R"({"method":"beside"})");
  EXPECT_EQ(text(phone.next_of_stream(4)["frame"]), R"({"ok":true,"result":{"echo":{"method":"beside"}}})");
  // Finishing the phone's side ends the watch; pushes then see it closed.
  phone.send(R"({"peer":"finish","stream":3})");
  for (;;) {
    auto line = phone.next_of_stream(3);
    if (!line["frame"].is_object()) {
      EXPECT_TRUE(line["end"].is_bool()) << text(line);
      break;
    }
    EXPECT_TRUE(line["frame"]["heartbeat"].is_bool()) << text(line);
  }
  while (sender.try_push(json::Object{{"n", 2}}) != PushOutcome::Closed) {
    // The watch task notices the end of the stream on the endpoint's strand.
    phone.send(R"({"method":"sync"})");
  }
}

TEST_F(MobileLinkService, APushBeyondSixtyFourWaitingIsRefused) {
  Phone phone(service_.port, &identity_);
  expect_connected(phone);
  phone.send(R"({"heartbeat":25,"method":"fill","watch":true})");
  EXPECT_EQ(text(phone.next_of_stream(0)["frame"]), R"({"ok":true,"watching":true})");
  for (int i = 0; i < 64; ++i)
    EXPECT_EQ(text(phone.next_of_stream(0)["frame"]), R"({"ok":true,"result":{"n":)" + std::to_string(i) + "}}");
  std::lock_guard g(service_.seen->lock);
  const auto& outcomes = service_.seen->fill_outcomes;
  ASSERT_EQ(outcomes.size(), 65u);
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), PushOutcome::Sent), 64);
  EXPECT_EQ(outcomes.back(), PushOutcome::Full);
}

TEST_F(MobileLinkService, ARevokedPhoneLosesItsWatchAndItsConnection) {
  Phone phone(service_.port, &identity_);
  expect_connected(phone);
  phone.send(R"({"heartbeat":5,"watch":true})");
  EXPECT_EQ(text(phone.next_of_stream(0)["frame"]), R"({"ok":true,"watching":true})");
  service_.gate.remove(identity_.fingerprint);
  EXPECT_EQ(text(phone.next_of_stream(0)["frame"]), R"({"error":"Device revoked","ok":false})");
  EXPECT_TRUE(phone.next_of_stream(0)["end"].is_bool());
  phone.send(R"({"method":"after"})");
  auto closed = until_closed(phone);
  EXPECT_EQ(text(closed), R"({"application":true,"closed":true,"code":1,"idle":false,"reason":"Device revoked","resumed":false,"ticket":false})");
}

TEST_F(MobileLinkService, ThirtyThirdConnectionWaitsForAPermit) {
  std::vector<std::unique_ptr<Phone>> phones;
  for (int i = 0; i < 32; ++i) {
    phones.push_back(std::make_unique<Phone>(service_.port, &identity_));
    expect_connected(*phones.back());
  }
  // The handshake is made, but nothing is served until a permit is free.
  Phone extra(service_.port, &identity_);
  expect_connected(extra);
  extra.send(R"({"method":"in"})");
  EXPECT_TRUE(extra.next(800).is_null());
  phones.front()->child.close_input();
  EXPECT_TRUE(until_closed(*phones.front())["closed"].is_bool());
  EXPECT_EQ(text(extra.next_of_stream(0)["frame"]), R"({"ok":true,"result":{"echo":{"method":"in"}}})");
}

// A UDP socket on 127.0.0.1 at a free port, or on `address`.
int udp_socket(const std::string& address = "127.0.0.1") {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << address;
  return fd;
}

std::uint16_t port_of(int fd) {
  sockaddr_in a{};
  socklen_t size = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  return ntohs(a.sin_port);
}

// The first Initial datagrams (ClientHello, no certificate) of `count`
// phones, each with its own connection id, caught on a socket that never
// answers.
std::vector<std::string> saved_initials(std::size_t count) {
  int catcher = udp_socket();
  std::vector<std::unique_ptr<Phone>> phones;
  for (std::size_t i = 0; i < count; ++i) phones.push_back(std::make_unique<Phone>(port_of(catcher), nullptr, "127.0.0.1"));
  std::map<std::uint16_t, std::string> first;  // by the phone's source port
  while (first.size() < count) {
    pollfd p{catcher, POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1) break;
    char datagram[2048];
    sockaddr_in from{};
    socklen_t size = sizeof from;
    ssize_t n = ::recvfrom(catcher, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &size);
    if (n > 0) first.emplace(ntohs(from.sin_port), std::string(datagram, static_cast<std::size_t>(n)));
  }
  ::close(catcher);
  std::vector<std::string> out;
  for (auto& [port, datagram] : first) out.push_back(datagram);
  return out;
}

// Sends each saved Initial from its own socket every second, never reading a
// reply, until it goes.
class SilentSenders {
 public:
  SilentSenders(const std::vector<std::string>& initials, const std::vector<std::string>& addresses,
                std::uint16_t to) {
    for (std::size_t i = 0; i < initials.size(); ++i) {
      sockets_.push_back(udp_socket(addresses[i % addresses.size()]));
      datagrams_.push_back(initials[i]);
    }
    target_.sin_family = AF_INET;
    target_.sin_port = htons(to);
    ::inet_pton(AF_INET, "127.0.0.1", &target_.sin_addr);
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return rounds_ > 0; });
  }
  ~SilentSenders() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
    for (int fd : sockets_) ::close(fd);
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      for (std::size_t i = 0; i < sockets_.size(); ++i)
        ::sendto(sockets_[i], datagrams_[i].data(), datagrams_[i].size(), 0, reinterpret_cast<sockaddr*>(&target_),
                 sizeof target_);
      ++rounds_;
      changed_.notify_all();
      changed_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; });
    }
  }
  std::vector<int> sockets_;
  std::vector<std::string> datagrams_;
  sockaddr_in target_{};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int rounds_ = 0;
  bool stop_ = false;
};

// How long a phone may take to connect or be answered while others crowd
// the link: well inside the 10 s handshake time-out for which a held attempt
// would keep its place.
constexpr int kPromptMs = 3000;

// Saved Initials re-sent each second, from the phone's own address or from
// many, hold nothing: each only gets a Retry, and the paired phone still
// connects at once and is served.
TEST(MobileLinkAdmission, SilentInitialsDoNotLockThePairedPhoneOut) {
  const std::vector<std::string> initials = saved_initials(64);
  ASSERT_EQ(initials.size(), 64u);
  std::vector<std::string> many;
  for (int i = 2; i < 66; ++i) many.push_back("127.0.0." + std::to_string(i));
  struct Case {
    std::size_t silent;
    bool several_addresses;
  };
  for (const Case c : {Case{0, false}, Case{31, false}, Case{64, false}, Case{31, true}, Case{64, true}}) {
    const std::string name = std::to_string(c.silent) + (c.several_addresses ? " from several addresses" : " from one");
    TempDir dir;
    LinkService service("127.0.0.1");
    auto identity = make_phone_identity(dir, "phone");
    service.gate.insert(identity.fingerprint, std::nullopt);
    SilentSenders senders(std::vector<std::string>(initials.begin(), initials.begin() + c.silent),
                          c.several_addresses ? many : std::vector<std::string>{"127.0.0.1"}, service.port);
    Phone phone(service.port, &identity, "127.0.0.1");
    auto line = phone.next(kPromptMs);
    ASSERT_TRUE(line["connected"].is_bool()) << name << ": " << text(line);
    phone.send(R"({"method":"in"})");
    EXPECT_EQ(text(phone.next_of_stream(0, kPromptMs)["frame"]), R"({"ok":true,"result":{"echo":{"method":"in"}}})") << name;
  }
}

// Phones whose handshakes stop half way: each phone's datagrams pass through
// a relay socket on its own address, which hands the desktop's Retry back
// but drops everything once the desktop has made the connection (its first
// packet that is not a Retry), so that handshake stays in progress. Legs
// from `stalling` on relay everything: a phone behind one of them shares its
// address with the stalled ones and connects normally.
class StallingRelay {
 public:
  StallingRelay(const std::vector<std::string>& addresses, std::uint16_t server,
                std::size_t stalling = static_cast<std::size_t>(-1)) {
    for (const auto& address : addresses) {
      Leg leg;
      leg.passes = legs_.size() >= stalling;
      leg.front = udp_socket();
      leg.back = udp_socket(address);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(server);
      ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
      ::connect(leg.back, reinterpret_cast<sockaddr*>(&to), sizeof to);
      legs_.push_back(leg);
    }
    thread_ = std::thread([this] { run(); });
  }
  ~StallingRelay() {
    stop_ = true;
    thread_.join();
    for (auto& leg : legs_) {
      ::close(leg.front);
      ::close(leg.back);
    }
  }
  std::uint16_t front_port(std::size_t i) const { return port_of(legs_[i].front); }
  // Waits (at most 30 s) until `count` handshakes have stalled; how many have.
  std::size_t wait_stalled(std::size_t count) {
    for (int i = 0; i < 3000 && stalled_ < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return stalled_;
  }
  std::size_t stalled() const { return stalled_; }

 private:
  struct Leg {
    int front = -1, back = -1;
    sockaddr_in phone{};
    bool stalled = false;
    bool passes = false;
  };
  void run() {
    std::vector<pollfd> polls;
    for (auto& leg : legs_) {
      polls.push_back({leg.front, POLLIN, 0});
      polls.push_back({leg.back, POLLIN, 0});
    }
    char datagram[2048];
    while (!stop_) {
      if (::poll(polls.data(), polls.size(), 50) <= 0) continue;
      for (std::size_t k = 0; k < polls.size(); ++k) {
        if (!(polls[k].revents & POLLIN)) continue;
        Leg& leg = legs_[k / 2];
        if (k % 2 == 0) {
          socklen_t size = sizeof leg.phone;
          ssize_t n = ::recvfrom(leg.front, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&leg.phone), &size);
          if (n > 0 && !leg.stalled) ::send(leg.back, datagram, static_cast<std::size_t>(n), 0);
        } else {
          ssize_t n = ::recv(leg.back, datagram, sizeof datagram, 0);
          if (n <= 0 || leg.stalled) continue;
          const bool retry = (static_cast<unsigned char>(datagram[0]) & 0xF0) == 0xF0;  // long header, type Retry
          if (retry || leg.passes) {
            ::sendto(leg.front, datagram, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&leg.phone),
                     sizeof leg.phone);
          } else {
            leg.stalled = true;
            ++stalled_;
          }
        }
      }
    }
  }
  std::vector<Leg> legs_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> stalled_{0};
};

// Handshakes that answered the Retry and then went silent are not finished
// connections: more of them than the 32 permits leave the paired phone
// served, and one address holds at most 4 of them.
TEST(MobileLinkAdmission, StalledHandshakesHoldNoPermit) {
  struct Case {
    std::size_t phones, addresses, stalled;
  };
  for (const Case c : {Case{40, 10, 40}, Case{12, 1, 4}}) {
    const std::string name = std::to_string(c.phones) + " from " + std::to_string(c.addresses);
    TempDir dir;
    LinkService service("127.0.0.1");
    auto identity = make_phone_identity(dir, "phone");
    service.gate.insert(identity.fingerprint, std::nullopt);
    std::vector<std::string> addresses;
    for (std::size_t i = 0; i < c.phones; ++i) addresses.push_back("127.0.1." + std::to_string(2 + i % c.addresses));
    StallingRelay relay(addresses, service.port);
    std::vector<std::unique_ptr<Phone>> stalling;
    for (std::size_t i = 0; i < c.phones; ++i)
      stalling.push_back(std::make_unique<Phone>(relay.front_port(i), &identity, "127.0.0.1"));
    ASSERT_EQ(relay.wait_stalled(c.stalled), c.stalled) << name;

    Phone phone(service.port, &identity, "127.0.0.1");
    auto line = phone.next(kPromptMs);
    ASSERT_TRUE(line["connected"].is_bool()) << name << ": " << text(line);
    phone.send(R"({"method":"in"})");
    EXPECT_EQ(text(phone.next_of_stream(0, kPromptMs)["frame"]), R"({"ok":true,"result":{"echo":{"method":"in"}}})") << name;
    EXPECT_EQ(relay.stalled(), c.stalled) << name;
  }
}

// A handshake that stalls ends at the handshake limit, so its slot comes
// back: four stalled attempts fill their address's places, and a phone from
// that address connects once they have ended. The transport's own handshake
// time-out is far beyond the test, so only the link's limit can end them.
TEST(MobileLinkAdmission, AStalledHandshakeEndsAtItsLimit) {
  TempDir dir;
  auto timings = LinkService::quick_timings();
  timings.handshake = std::chrono::milliseconds(300);
  auto settings = mobile_link_transport_settings();
  settings.handshake_timeout = std::chrono::minutes(10);
  LinkService service("127.0.0.1", timings, settings);
  auto identity = make_phone_identity(dir, "phone");
  service.gate.insert(identity.fingerprint, std::nullopt);
  StallingRelay relay(std::vector<std::string>(kHandshakesPerAddress + 1, "127.0.1.2"), service.port,
                      kHandshakesPerAddress);
  std::vector<std::unique_ptr<Phone>> stalling;
  for (std::size_t i = 0; i < kHandshakesPerAddress; ++i)
    stalling.push_back(std::make_unique<Phone>(relay.front_port(i), &identity, "127.0.0.1"));
  ASSERT_EQ(relay.wait_stalled(kHandshakesPerAddress), kHandshakesPerAddress);

  Phone phone(relay.front_port(kHandshakesPerAddress), &identity, "127.0.0.1");
  auto line = phone.next(30000);
  ASSERT_TRUE(line["connected"].is_bool()) << text(line);
  phone.send(R"({"method":"in"})");
  EXPECT_EQ(text(phone.next_of_stream(0)["frame"]), R"({"ok":true,"result":{"echo":{"method":"in"}}})");
}

}  // namespace
}  // namespace orvex::mobile_link
