// Phone access end to end: settings files, the Secret Service identity, the
// endpoint, invitations and pairing with the phone test peer, and the
// request router's checks.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <thread>

#include "background_work/runtime.h"
#include "common/base64.h"
#include "framework/state.h"
#include "json/reader.h"
#include "json/writer.h"
#include "mobile-link/lib.h"
#include "mobile_access/invitations.h"
#include "mobile_access/mobile_access.h"
#include "mobile_access/request_router.h"
#include "mobile_events/mobile_events.h"
#include "platform/secret_service.h"
#include "support/command_invoke.h"
#include "support/enrollment_proof.h"
#include "support/env_guard.h"
#include "support/phone_link.h"
#include "support/secret_service_session.h"
#include "support/temp_dir.h"

namespace orvex::mobile_access {
namespace {

using mobile_link::test::Phone;

// The settings path outlives a host, so calling host() again on the same Desktop loads what the
// earlier host saved, which is how the tests play a restart. The directory is declared first
// because the path is built from it.
struct Desktop {
  test::TempDir dir;
  std::filesystem::path file = dir / "mobile-access.json";

  MobileAccessHost host(std::vector<std::string> interfaces = {"192.168.1.20"}) {
    MobileAccessOptions options;
    options.settings_path = file;
    // Port 0 lets the system choose a free port for the listener, so tests do not collide on a
    // fixed one. Addresses given to phones still carry 38416, which is why peers are pointed at
    // port_of() instead.
    options.port = 0;
    options.interfaces = [interfaces] { return interfaces; };
    return MobileAccessHost::load(std::move(options)).value();
  }
};

std::string text(const json::Value& v) { return json::to_text(v); }

bool has(const json::Value& v, std::string_view key) { return v.is_object() && v.as_object().contains(key); }

json::Value status_of(const MobileAccessHost& host) { return mobile_status(host).value(); }

std::uint16_t port_of(const MobileAccessHost& host) {
  auto guard = host.lock();
  // Without an endpoint the answer is 0, which no bound listener can have, so a test can use it to
  // tell whether the link is open.
  return (*guard)->endpoint ? (*guard)->endpoint->local_port() : 0;
}

// The router's outcome as "ok {json}" or "err {text}".
std::string route(const MobileAccessHost& host, const std::string& fingerprint, const std::string& request) {
  auto parsed = json::parse(request);
  EXPECT_TRUE(parsed.ok()) << request;
  // The arguments are taken by value so that the coroutine frame owns them while it is suspended;
  // references could outlive what they point to.
  auto routed = [](MobileAccessHost h, std::string fp, json::Value request) -> asio::awaitable<std::string> {
    Result<json::Value> r = co_await mobile_route_request(std::move(h), std::move(fp), std::move(request));
    co_return r.ok() ? "ok " + text(*r) : "err " + r.error();
  };
  // Blocks the test thread until the coroutine has finished on the shared runtime. Let go of the
  // host's guard before calling, or a handler that needs the same lock would wait for this thread.
  return asio::co_spawn(background_work::Runtime::shared().io_context(), routed(host, fingerprint, parsed.value()),
                        asio::use_future)
      .get();
}

json::Value invitation_of(const std::string& url) {
  const std::string prefix = "orvex://pair?i=";
  EXPECT_EQ(url.rfind(prefix, 0), 0u);
  auto decoded = base64url_decode(url.substr(prefix.size()));
  EXPECT_TRUE(decoded.has_value()) << url;
  // A failed decode has already been recorded as a test failure; parsing "null" in its place gives
  // a JSON null instead of reading an empty optional.
  return json::parse(decoded.value_or("null")).value();
}

// A phone scanning the code: the peer enrolls over the provisional identity.
Phone pairing_phone(const MobileAccessHost& host, const std::string& url, std::vector<std::string> extra = {}) {
  // The peer dials loopback and the port really bound, because the addresses inside the link name
  // the configured interfaces and 38416, where nothing of this test listens.
  std::vector<std::string> args = {"--pair", url, "--host", "::1", "--port", std::to_string(port_of(host))};
  args.insert(args.end(), extra.begin(), extra.end());
  return Phone(args);
}

// The stream-0 frame of a pairing peer, skipping the lines before it.
json::Value enroll_reply(Phone& phone) { return phone.next_of_stream(0)["frame"]; }

TEST(MobileAccess, StatusWithoutSettingsFile) {
  test::SecretServiceSession keyring;
  ASSERT_EQ(keyring.failure(), "");
  Desktop d;
  auto host = d.host({"127.0.0.1", "10.0.0.7", "0.0.0.0", "::", "::1", "fe80::1", "febf::2", "fec0::3", "10.0.0.7",
                      "2001:db8::5"});
  json::Value status = status_of(host);
  // The name depends on the machine running the test, so it is taken out of the text comparison
  // and checked separately below.
  status.as_object().erase("name");
  EXPECT_EQ(text(status),
            R"({"addresses":[{"host":"10.0.0.7","port":38416},{"host":"fec0::3","port":38416},)"
            R"({"host":"10.0.0.7","port":38416},{"host":"2001:db8::5","port":38416}],"devices":[],"enabled":false,)"
            R"("fingerprint":null,"listening":false,"openRouter":false,"remoteAddress":"","routerStatus":"Off"})");
  EXPECT_EQ(status_of(host)["name"].as_string(), desktop_host_name());
  // Loading a host and asking for its status must not create the settings file; that is left to
  // the first save.
  EXPECT_FALSE(std::filesystem::exists(d.file));
}

TEST(MobileAccess, TheLinkPortComesFromItsSettingsFile) {
  test::TempDir dir;
  const auto file = dir / "mobile-link.json";
  EXPECT_EQ(mobile_link_port_setting(file), 38416) << "no file";
  // A port counts when it is a whole JSON number from 1 to 65535. Text, fractions, 0, 65536,
  // negative numbers, a non-object and broken JSON all fall back to 38416 instead of failing.
  const std::pair<std::string, std::uint16_t> cases[] = {
      {R"({"port":40123})", 40123}, {R"({"port":1})", 1},       {R"({"port":65535})", 65535},
      {R"({"port":0})", 38416},     {R"({"port":65536})", 38416}, {R"({"port":-5})", 38416},
      {R"({"port":"40123"})", 38416}, {R"({"port":401.5})", 38416}, {R"({})", 38416},
      {R"([40123])", 38416},        {"{not json", 38416},
  };
  for (const auto& [content, port] : cases) {
    test::write_file(file, content);
    EXPECT_EQ(mobile_link_port_setting(file), port) << content;
  }
}

// Twenty interfaces plus the remote address make 21 candidates, cut to 16. The remote address
// leads, so the cut falls on the last interfaces.
TEST(MobileAccess, AddressesPutRemoteThenRouterFirstDropRepeatsAndKeepSixteen) {
  Desktop d;
  std::vector<std::string> many;
  for (int i = 1; i <= 20; ++i) many.push_back("10.0.1." + std::to_string(i));
  auto host = d.host(many);
  {
    auto guard = host.lock();
    (*guard)->config.remote_address = "203.0.113.9";
    (*guard)->public_address = mobile_link::Address{"203.0.113.9", 38416};
  }
  json::Value addresses = status_of(host)["addresses"];
  ASSERT_EQ(addresses.as_array().size(), 16u);
  EXPECT_EQ(text(addresses.as_array()[0]), R"({"host":"203.0.113.9","port":38416})");
  EXPECT_EQ(text(addresses.as_array()[1]), R"({"host":"10.0.1.1","port":38416})");
  // The router's address now differs from the remote one in host and port, so it gets its own
  // entry, second after the remote address and ahead of the interfaces.
  host.set_router_result(mobile_link::Address{"198.51.100.4", 4100}, "Open");
  addresses = status_of(host)["addresses"];
  EXPECT_EQ(text(addresses.as_array()[1]), R"({"host":"198.51.100.4","port":4100})");
  EXPECT_EQ(status_of(host)["routerStatus"].as_string(), "Open");
}

TEST(MobileAccess, ConfigureSavesCompactlyListensOnceAndRefusesBadAddresses) {
  test::SecretServiceSession keyring;
  ASSERT_EQ(keyring.failure(), "");
  Desktop d;
  auto host = d.host();
  ASSERT_TRUE(mobile_configure(host, true, false, " 10.0.0.5:4000 ").ok());
  EXPECT_EQ(test::read_file(d.file), R"({"enabled":true,"openRouter":false,"remoteAddress":"10.0.0.5:4000","devices":[]})");
  // A save goes through a temporary file with this prefix; one still present here would mean it
  // was not moved into place or removed.
  for (const auto& entry : std::filesystem::directory_iterator(d.dir.path()))
    EXPECT_EQ(entry.path().filename().string().rfind(".mobile-access-", 0), std::string::npos) << entry.path();
  const std::uint16_t port = port_of(host);
  ASSERT_NE(port, 0);
  // Configuring again with the same values must keep the running endpoint. As the system picks the
  // port, a second bind would most likely show up as a different number.
  ASSERT_TRUE(mobile_configure(host, true, false, "10.0.0.5:4000").ok());
  EXPECT_EQ(port_of(host), port);
  json::Value status = status_of(host);
  EXPECT_TRUE(status["listening"].as_bool());
  EXPECT_EQ(status["fingerprint"].as_string().size(), 64u);
  EXPECT_EQ(text(status["addresses"].as_array()[0]), R"({"host":"10.0.0.5","port":4000})");

  const std::string saved = test::read_file(d.file);
  // These calls also ask to disable access and open the router, so the unchanged file here and the
  // link still listening at the end show that the address is checked before any part of the
  // request is applied.
  for (const char* bad : {"10.0.0.5:99999", "http://x", "[fe80::1", "bad!host"}) {
    auto r = mobile_configure(host, false, true, bad);
    EXPECT_FALSE(r.ok()) << bad;
    EXPECT_EQ(test::read_file(d.file), saved) << bad;
  }
  EXPECT_EQ(mobile_configure(host, true, false, "10.0.0.5:99999").error(), "Invalid port");
  EXPECT_TRUE(status_of(host)["listening"].as_bool());
}

TEST(MobileAccess, DisablingClosesTheLinkAndEndsCodesWatchesAndWaitingRequests) {
  test::SecretServiceSession keyring;
  ASSERT_EQ(keyring.failure(), "");
  Desktop d;
  auto host = d.host();
  ASSERT_TRUE(mobile_configure(host, true, false, "").ok());
  std::string url = mobile_invite_create(host).value()["url"].as_string();
  // This phone uses up the first code and stays connected, so that disabling has a live connection
  // to close.
  Phone phone = pairing_phone(host, url, {"--save-identity", d.dir.path().string()});
  ASSERT_TRUE(enroll_reply(phone)["ok"].as_bool());
  auto waiter = std::make_shared<int>(0);
  // The weak pointer tells whether the waiting callback still exists. The only strong reference is
  // moved into that callback below, so it expires exactly when the pending request is destroyed;
  // keeping a copy here would defeat the check.
  std::weak_ptr<int> waiting = waiter;
  {
    auto guard = host.lock();
    (*guard)->pending_requests["r1"] = PendingRequest{"main", [w = std::move(waiter)](json::Value) {}};
    (*guard)->watches["w1"] = WatchEntry{"main", "ff", {}};
  }
  // The first code was consumed by pairing, so a second is made to have an unused invitation
  // pending when access is switched off.
  std::string second = mobile_invite_create(host).value()["url"].as_string();
  ASSERT_TRUE(mobile_configure(host, false, false, "").ok());
  EXPECT_FALSE(status_of(host)["listening"].as_bool());
  EXPECT_TRUE(waiting.expired());
  {
    auto guard = host.lock();
    EXPECT_TRUE((*guard)->watches.empty());
    EXPECT_TRUE((*guard)->invites.empty());
  }
  json::Value closed;
  // Other lines can arrive before the close notice, so up to ten are read. If none reports a
  // close, the reason check below fails rather than the test waiting forever.
  for (int i = 0; i < 10 && !has(closed, "closed"); ++i) closed = phone.next(5000);
  EXPECT_EQ(closed["reason"].as_string(), "Mobile access disabled");
  EXPECT_EQ(closed["code"].as_double(), 1u);
  // Emptying the invitation map is not enough: the provisional certificate inside the unused link
  // must also leave the gate, or a phone holding that link would still be let through.
  auto provisional = invitation_of(second)["identity"];
  EXPECT_FALSE(host.gate().is_allowed(
      mobile_link::mobile_link_fingerprint_base64(provisional["certificate"].as_string()).value()));
}

TEST(MobileAccess, IdentityLivesInTheSecretServiceAcrossRestarts) {
  test::SecretServiceSession keyring;
  ASSERT_EQ(keyring.failure(), "");
  Desktop d;
  std::string fingerprint;
  {
    // This host is destroyed at the end of the block, so the second host cannot get the identity
    // from memory and has to read it from the store.
    auto host = d.host();
    ASSERT_TRUE(mobile_configure(host, true, false, "").ok());
    fingerprint = status_of(host)["fingerprint"].as_string();
  }
  // The account contains the settings path, so desktops with different settings files keep
  // separate identities within the one service.
  auto stored = platform::shared_secret_lookup(kIdentityService, "desktop:" + d.file.string());
  ASSERT_TRUE(stored.ok() && stored->has_value());
  auto identity = json::parse(**stored).value();
  EXPECT_EQ(mobile_link::mobile_link_fingerprint_base64(identity["certificate"].as_string()).value(), fingerprint);
  EXPECT_TRUE(identity["privateKey"].is_string());
  EXPECT_EQ(std::filesystem::directory_iterator(d.dir.path())->path().filename(), "mobile-access.json");

  auto again = d.host();
  // Loading alone does not fetch the identity. The fingerprint stays null until access is
  // configured, which then finds the stored identity and reuses it instead of making a new one.
  EXPECT_TRUE(status_of(again)["fingerprint"].is_null());
  ASSERT_TRUE(mobile_configure(again, true, false, "").ok());
  EXPECT_EQ(status_of(again)["fingerprint"].as_string(), fingerprint);
}

// The settings file lists a paired phone in all four cases. That phone knows the desktop by its
// old fingerprint, so a missing identity has to be reported: silently generating another would
// leave the phone unable to recognise the desktop.
TEST(MobileAccess, StoredIdentityFaultsAreReportedAtLaunch) {
  test::SecretServiceSession keyring;
  ASSERT_EQ(keyring.failure(), "");
  Desktop d;
  const std::string account = "desktop:" + d.file.string();
  const std::string device = R"({"id":"d1","name":"Pixel","fingerprint":")" + std::string(64, 'a') + R"("})";
  test::write_file(d.file, R"({"enabled":true,"devices":[)" + device + "]}");
  struct Case {
    std::optional<std::string> secret;
    std::string status;
  };
  // The last text is 16388 characters, a multiple of four and so well-formed base64, which makes
  // its size the reason for refusal. The one before it fails on characters outside the alphabet.
  std::vector<Case> cases = {
      {std::nullopt, "Desktop mobile identity is missing. Remove paired devices before creating a new identity."},
      {"{}", "Saved desktop mobile identity is invalid"},
      {R"({"certificate":"!!!!","privateKey":"AAAA"})", "Invalid identity encoding"},
      {R"({"certificate":")" + std::string(16388, 'A') + R"(","privateKey":"AAAA"})", "Identity is too large"},
  };
  for (const Case& c : cases) {
    // The store is shared by the cases, so the previous secret is cleared first; without this the
    // first case could find one left over and later cases would depend on order.
    ASSERT_TRUE(platform::shared_secret_clear(kIdentityService, account).ok());
    if (c.secret) ASSERT_TRUE(platform::shared_secret_store(kIdentityService, account, *c.secret).ok());
    auto host = d.host();
    mobile_endpoint_start_at_launch(host);
    std::string shown;
    // The start runs in the background and reports through routerStatus, which begins as "Off".
    // Polling ends at the first other text or after 200 waits of 25 ms, about five seconds.
    for (int i = 0; i < 200 && (shown = status_of(host)["routerStatus"].as_string()) == "Off"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(shown, c.status);
    EXPECT_FALSE(status_of(host)["listening"].as_bool());
  }
  auto missing = platform::shared_secret_lookup(kIdentityService, account);
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(text(json::parse(missing->value()).value()).substr(0, 16), R"({"certificate":")");
}

TEST(MobileAccess, WithoutSecretServiceTheStoresErrorIsShownAndNothingIsWritten) {
  Desktop d;
  test::EnvGuard env;
  // The bus address names a socket that does not exist, so connecting to the Secret Service fails
  // whether or not the machine has one running.
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (d.dir / "no-bus").string());
  test::write_file(d.file, R"({"enabled":true})");
  auto host = d.host();
  // The expected text is taken from a direct lookup, so the test requires the store's error to be
  // passed on unchanged without fixing its wording.
  auto expected = platform::shared_secret_lookup(kIdentityService, "desktop:" + d.file.string());
  ASSERT_FALSE(expected.ok());
  EXPECT_EQ(mobile_configure(host, true, false, "").error(), expected.error());
  EXPECT_EQ(status_of(host)["fingerprint"].is_null(), true);
  std::vector<std::string> names;
  // The settings file must be the sole entry: when the store cannot be reached, the private key
  // must not end up in a file instead.
  for (const auto& entry : std::filesystem::directory_iterator(d.dir.path())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"mobile-access.json"});
}

TEST(MobileAccess, InvitationLinkCarriesTheInvitationAndCodesAreOneAtATime) {
  test::SecretServiceSession keyring;
  ASSERT_EQ(keyring.failure(), "");
  Desktop d;
  auto host = d.host({"192.168.1.20"});
  EXPECT_EQ(mobile_invite_create(host).error(), "Enable mobile access first");
  ASSERT_TRUE(mobile_configure(host, true, false, "").ok());
  // The clock is read before and after the invitation is made, so the 15-minute expiry (900
  // seconds) is held between two bounds and a second ticking over in between does no harm.
  const std::uint64_t before = mobile_link::mobile_link_now_secs();
  auto made = mobile_invite_create(host);
  ASSERT_TRUE(made.ok()) << made.error();
  json::Value first = made.value();
  json::Value invitation = invitation_of(first["url"].as_string());
  const std::string link = first["url"].as_string();
  // The search starts past the prefix, which has an equals sign of its own. The encoded part must
  // have none, so base64 padding is left out of the link.
  EXPECT_EQ(link.find('=', std::string("orvex://pair?i=").size()), std::string::npos);
  std::vector<std::string> keys;
  for (const auto& m : invitation.as_object()) keys.push_back(m.key);
  // The exact key list pins what a scanning phone reads: a field added, removed or renamed fails
  // here. The keys come in alphabetical order.
  EXPECT_EQ(keys, (std::vector<std::string>{"addresses", "expires", "fingerprint", "identity", "name", "version"}));
  EXPECT_EQ(invitation["version"].as_double(), 1u);
  EXPECT_EQ(invitation["expires"].as_double(), first["expires"].as_double());
  EXPECT_GE(first["expires"].as_double(), before + 900);
  EXPECT_LE(first["expires"].as_double(), mobile_link::mobile_link_now_secs() + 900);
  EXPECT_EQ(invitation["fingerprint"].as_string(), status_of(host)["fingerprint"].as_string());
  EXPECT_EQ(text(invitation["addresses"]), R"([{"host":"192.168.1.20","port":38416}])");
  EXPECT_EQ(invitation["name"].as_string(), desktop_host_name());

  // Making a new code withdraws the one before it, so the first link is refused even though its
  // 900 seconds are not over.
  json::Value second = mobile_invite_create(host).value();
  Phone stale = pairing_phone(host, link);
  mobile_link::test::expect_refused(stale, "replaced code");

  // Clearing the pending invitation is the cancel path, and must withdraw a code that has been
  // neither used nor replaced.
  mobile_invite_pending_clear(host);
  Phone cancelled = pairing_phone(host, second["url"].as_string());
  mobile_link::test::expect_refused(cancelled, "cancelled code");
}

TEST(MobileAccess, PairingEnrollsThePhoneAndOnlyItsOwnCertificateConnectsAfterwards) {
  test::SecretServiceSession keyring;
  ASSERT_EQ(keyring.failure(), "");
  Desktop d;
  auto host = d.host({"192.168.1.20"});
  ASSERT_TRUE(mobile_configure(host, true, false, "").ok());
  std::string url = mobile_invite_create(host).value()["url"].as_string();
  // The padded name shows that the desktop trims it before recording. Saving the identity leaves
  // phone.crt and phone.key in the directory for the reconnect further down.
  Phone phone = pairing_phone(host, url, {"--name", "  Pixel 9  ", "--save-identity", d.dir.path().string()});
  // The saved-identity line comes before the enrollment reply and has to be read first. Its
  // fingerprint is the phone's own, later compared with the one the desktop recorded.
  json::Value saved = phone.next();
  ASSERT_TRUE(saved["savedIdentity"].is_bool()) << text(saved);
  json::Value reply = enroll_reply(phone);
  ASSERT_TRUE(reply["ok"].as_bool()) << text(reply);
  json::Value result = reply["result"];
  json::Value status = status_of(host);
  ASSERT_EQ(status["devices"].as_array().size(), 1u);
  json::Value device = status["devices"].as_array()[0];
  EXPECT_EQ(device["name"].as_string(), "Pixel 9");
  EXPECT_EQ(device["fingerprint"].as_string(), saved["fingerprint"].as_string());
  EXPECT_EQ(result["deviceId"].as_string(), device["id"].as_string());
  EXPECT_EQ(result["fingerprint"].as_string(), status["fingerprint"].as_string());
  EXPECT_EQ(text(result["addresses"]), R"([{"host":"192.168.1.20","port":38416}])");
  EXPECT_EQ(result["name"].as_string(), desktop_host_name());
  // The file keeps its fields in a fixed order, unlike the alphabetical status text, and the
  // comparison is exact, so reordering the fields when saving fails here.
  EXPECT_EQ(test::read_file(d.file), R"({"enabled":true,"openRouter":false,"remoteAddress":"","devices":[{"id":")" +
                                         device["id"].as_string() + R"(","name":"Pixel 9","fingerprint":")" +
                                         device["fingerprint"].as_string() + R"("}]})");
  phone.send(R"({"peer":"close"})");

  // A successful enrollment consumes the invitation, so the same link is refused the second time.
  Phone again = pairing_phone(host, url);
  mobile_link::test::expect_refused(again, "used code");

  // No pairing link this time: the phone presents the certificate it enrolled, which the gate now
  // accepts in place of the provisional one.
  Phone own({"--host", "::1", "--port", std::to_string(port_of(host)), "--cert", (d.dir / "phone.crt").string(),
             "--key", (d.dir / "phone.key").string()});
  EXPECT_TRUE(own.next()["connected"].as_bool());
  own.send(R"({"version":1,"method":"workspace.list","params":{}})");
  json::Value listing = own.next_of_stream(0)["frame"];
  EXPECT_EQ(text(listing),
            R"({"ok":true,"result":{"addresses":[{"host":"192.168.1.20","port":38416}],"bookmarks":true,)"
            R"("orvos":[],"phoneTools":true,"projects":[],"sessions":[],"shareLimit":true}})");

  ASSERT_TRUE(mobile_revoke(host, device["id"].as_string()).ok());
  // The request goes out on a connection whose device is already gone. Lines before the close are
  // skipped, and what matters is that the link ends with the revocation as its reason.
  own.send(R"({"version":1,"method":"workspace.list","params":{}})");
  json::Value closed;
  for (int i = 0; i < 6 && !has(closed, "closed"); ++i) closed = own.next(5000);
  EXPECT_EQ(closed["reason"].as_string(), "Device revoked");
  EXPECT_EQ(status_of(host)["devices"].as_array().size(), 0u);
}

// "events.watch" over the real link: a paired phone resumes from a sequence
// number, a phone with another epoch gets every event from the oldest, more
// events than one batch arrive in order, a change signal is carried, and a
// second watch of the phone ends the first.
TEST(MobileAccess, EventWatchOverTheLinkResumesAndASecondWatchEndsTheFirst) {
  test::SecretServiceSession keyring;
  ASSERT_EQ(keyring.failure(), "");
  Desktop d;
  // The event store belongs to the process and not to the host, so it is reset before the test and
  // again at its end to keep sequence numbers and epochs from leaking between tests.
  mobile_events::mobile_events_reset_for_test();
  ASSERT_TRUE(mobile_events::mobile_events_load_file(d.dir / "mobile-events.json").ok());
  auto host = d.host({"192.168.1.20"});
  ASSERT_TRUE(mobile_configure(host, true, false, "").ok());
  std::string url = mobile_invite_create(host).value()["url"].as_string();
  Phone pairing = pairing_phone(host, url, {"--save-identity", d.dir.path().string()});
  const std::string fingerprint = pairing.next()["fingerprint"].as_string();
  ASSERT_TRUE(enroll_reply(pairing)["ok"].as_bool());
  // The pairing connection is closed so that the watches below run on a fresh connection made with
  // the phone's own certificate.
  pairing.send(R"({"peer":"close"})");

  // These events are queued while no phone is watching and take sequence numbers 1 to 40; the
  // epoch read next identifies this run of numbers.
  for (int i = 1; i <= 40; ++i) mobile_events::mobile_events_append(fingerprint, "ring", json::Value(i)).value();
  const std::string epoch = mobile_events::mobile_events_outbox(fingerprint)->epoch;

  Phone phone({"--host", "::1", "--port", std::to_string(port_of(host)), "--cert", (d.dir / "phone.crt").string(),
               "--key", (d.dir / "phone.key").string()});
  ASSERT_TRUE(phone.next()["connected"].as_bool());
  // The epoch is passed as raw JSON, quotes included, so one helper can send a text epoch and a
  // null one. Each request opens the next stream: the three watches are streams 0, 1 and 2.
  auto watch = [&](const std::string& epoch_json, int after) {
    phone.send(R"({"version":1,"method":"events.watch","watch":true,"params":{"epoch":)" + epoch_json +
               R"(,"after":)" + std::to_string(after) + "}}");
  };
  // The messages pushed on a watching stream come as {"ok":true,"result":M}
  // after the link's {"ok":true,"watching":true}.
  auto pushed = [&](int stream) { return phone.next_of_stream(stream)["frame"]["result"]; };
  // The hello of a watch and the sequence numbers of its first `count` items;
  // `signal_after` is how many items came before the first signal.
  std::size_t signal_after = 0;
  // Reads the watching acknowledgement, then the hello, then messages until enough items have
  // come. One signal among the items is noted and skipped; a further one after that, or another
  // kind of message, fails the test and ends the loop, so it returns short instead of hanging.
  auto items_of = [&](int stream, std::size_t count, json::Value& hello) {
    signal_after = 0;
    std::vector<std::uint64_t> seqs;
    EXPECT_EQ(text(phone.next_of_stream(stream)["frame"]), R"({"ok":true,"watching":true})");
    hello = pushed(stream);
    while (seqs.size() < count) {
      json::Value message = pushed(stream);
      if (message["type"] == json::Value("signal") && signal_after == 0) {
        signal_after = seqs.size();
        continue;
      }
      if (message["type"] != json::Value("item")) {
        ADD_FAILURE() << text(message);
        break;
      }
      seqs.push_back(message["item"]["seq"].as_uint());
    }
    return seqs;
  };
  auto run = [](std::uint64_t from, std::uint64_t to) {
    std::vector<std::uint64_t> seqs;
    for (std::uint64_t s = from; s <= to; ++s) seqs.push_back(s);
    return seqs;
  };

  json::Value hello;
  watch("\"" + epoch + "\"", 5);
  // "after" is the last number the phone already has, so 5 resumes at 6, and 6 to 40 makes 35
  // items.
  EXPECT_EQ(items_of(0, 35, hello), run(6, 40));
  EXPECT_EQ(text(hello), R"({"epoch":")" + epoch + R"(","last":40,"resume":true,"type":"hello"})");
  mobile_events::mobile_events_append(fingerprint, "ring", json::Value("late")).value();
  // The watch stays open after the backlog, so a new event is pushed without another request and
  // continues the numbering at 41.
  json::Value late = pushed(0);
  EXPECT_EQ(text(late["item"]["payload"]), R"("late")");
  // The time and id vary from run to run, so they are copied from the message itself; the
  // comparison pins the set of fields, their order and the other values.
  EXPECT_EQ(text(late["item"]), R"({"at":)" + text(late["item"]["at"]) + R"(,"id":)" + text(late["item"]["id"]) +
                                    R"(,"kind":"ring","payload":"late","seq":41})");
  mobile_events::mobile_events_signal("tasks.changed", json::Object{{"taskId", "t3"}});
  // A signal carries no sequence number, unlike an item, so it takes no place in the numbering
  // that a phone resumes from.
  EXPECT_EQ(text(pushed(0)), R"({"kind":"tasks.changed","payload":{"taskId":"t3"},"type":"signal"})");

  // Another epoch (and a missing one): every event from the oldest, a batch
  // of 32 and the unsent signal, then the rest; the newer watch ends the
  // older one's stream.
  watch(R"("not-the-epoch")", 5);
  // The requested position 5 is ignored because it belongs to another epoch. There are now 41
  // events, sent as 32, then the signal, then the remaining 9, which is where signal_after gets
  // its 32.
  EXPECT_EQ(items_of(1, 41, hello), run(1, 41));
  EXPECT_EQ(signal_after, 32u);
  EXPECT_EQ(text(hello), R"({"epoch":")" + epoch + R"(","last":41,"resume":false,"type":"hello"})");
  json::Value ended = phone.next_of_stream(0);
  // Either way of finishing the older stream is accepted; the point is that it ends once the newer
  // watch has started.
  EXPECT_TRUE(has(ended, "end") || has(ended, "error")) << text(ended);
  watch("null", 0);
  EXPECT_EQ(items_of(2, 41, hello), run(1, 41));
  EXPECT_FALSE(hello["resume"].as_bool());
  phone.send(R"({"peer":"close"})");
  mobile_events::mobile_events_reset_for_test();
}

// Enrollment's rules, from the state a pending invitation leaves.
TEST(MobileAccess, EnrollmentChecksTheInvitationTheProofAndTheName) {
  Desktop d;
  auto host = d.host();
  auto phone = mobile_link::mobile_link_generate_identity().value();
  // Stands for the fingerprint of a provisional certificate. Enrollment only looks it up in the
  // invitation map and checks the proof against it, so this test needs no endpoint or keyring.
  const std::string provisional(64, 'c');
  const std::string proof = mobile_link::test::enrollment_proof(phone, provisional).value();
  // The proof is tied to the provisional fingerprint. This one is well formed and made with the
  // right key but for another value, so it must be refused as unproven rather than as malformed.
  const std::string other_proof = mobile_link::test::enrollment_proof(phone, "other").value();
  auto params = [&](std::optional<std::string> name, std::string p) {
    json::Object o{{"certificate", phone.certificate}, {"proof", std::move(p)}};
    if (name) o.set("name", *name);
    return json::Value(std::move(o));
  };
  // Sets up a fresh invitation for each row, because a success consumes it. Enrollment works on
  // the state passed in, so the guard is held across the call.
  auto enroll = [&](const json::Value& p, std::uint64_t expires_in = 900) {
    auto guard = host.lock();
    (*guard)->invites.clear();
    (*guard)->invites[provisional] = mobile_link::mobile_link_now_secs() + expires_in;
    auto r = mobile_device_enroll(host, **guard, provisional, p);
    return r.ok() ? std::string("ok") : r.error();
  };
  struct Case {
    json::Value params;
    std::uint64_t expires_in;
    std::string outcome;
    std::string name;  // the recorded name on success
  };
  // A missing name becomes "Phone", a blank one is trimmed to empty and kept so, and 100
  // characters are cut to 80. With 0 seconds left the expiry equals the current second, which
  // already counts as expired.
  std::vector<Case> cases = {
      {params(std::nullopt, proof), 900, "ok", "Phone"},
      {params(std::string(100, 'n'), proof), 900, "ok", std::string(80, 'n')},
      {params("   ", proof), 900, "ok", ""},
      {params("Pixel", proof), 0, "Invitation expired", ""},
      {json::Object{{"proof", proof}}, 900, "Missing device identity", ""},
      {json::Object{{"certificate", phone.certificate}, {"proof", 5}}, 900, "Missing device proof", ""},
      {params("Pixel", other_proof), 900, "Device could not prove its identity", ""},
      {params("Pixel", "AAAA"), 900, "Invalid device proof", ""},
      {json::Object{{"certificate", "AAA"}, {"proof", proof}}, 900, "Invalid identity encoding", ""},
  };
  std::string last_id;
  for (const Case& c : cases) {
    EXPECT_EQ(enroll(c.params, c.expires_in), c.outcome) << text(c.params);
    auto status = status_of(host);
    // The first row succeeds, so the count is 1 from then on. Later successes use the same
    // certificate and replace the device instead of adding one, and failures leave it in place.
    ASSERT_EQ(status["devices"].as_array().size(), 1u - (last_id.empty() && c.outcome != "ok"));
    if (c.outcome != "ok") continue;
    json::Value device = status["devices"].as_array()[0];
    EXPECT_EQ(device["name"].as_string(), c.name);
    // Enrolling again gives the device a new id even though its certificate is the same, so an id
    // kept from the earlier pairing no longer names it.
    EXPECT_NE(device["id"].as_string(), last_id);
    last_id = device["id"].as_string();
  }
  auto guard = host.lock();
  (*guard)->invites.clear();
  // With no invitation under this fingerprint, a valid proof does not help; the answer is the same
  // for a used code and a withdrawn one.
  EXPECT_EQ(mobile_device_enroll(host, **guard, provisional, params("x", proof)).error(),
            "Invitation already used or revoked");
}

TEST(MobileAccess, AFailedEnrollmentSaveKeepsTheInvitationAndTheFile) {
  Desktop d;
  auto host = d.host();
  // Written after the host has loaded, so it is not the host's configuration but a marker: the
  // failed save must leave this exact text.
  test::write_file(d.file, R"({"enabled":true})");
  auto phone = mobile_link::mobile_link_generate_identity().value();
  const std::string provisional(64, 'c');
  json::Value p = json::Object{{"certificate", phone.certificate},
                               {"proof", mobile_link::test::enrollment_proof(phone, provisional).value()}};
  // Without write permission on the directory no new file can be created or renamed into it, which
  // makes the save fail while the settings file stays readable.
  std::filesystem::permissions(d.dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  auto guard = host.lock();
  (*guard)->invites[provisional] = mobile_link::mobile_link_now_secs() + 900;
  auto r = mobile_device_enroll(host, **guard, provisional, p);
  // Restored before the checks, since the root branch returns early and the temporary directory
  // has to be writable again to be removed.
  std::filesystem::permissions(d.dir.path(), std::filesystem::perms::owner_all);
  if (::geteuid() == 0) {
    // Root writes anyway; the rule is then shown by the save going through.
    EXPECT_TRUE(r.ok());
    return;
  }
  EXPECT_FALSE(r.ok());
  // The invitation is still there and the device is not, so memory agrees with the file and the
  // phone can try the same code again.
  EXPECT_EQ((*guard)->invites.count(provisional), 1u);
  EXPECT_TRUE((*guard)->config.devices.empty());
  EXPECT_EQ(test::read_file(d.file), R"({"enabled":true})");
}

// Pins which refusal wins when several apply: version, method type, parameters, pairing, then
// whether the method exists. An unpaired phone thus gets the same answer for a real and an unknown
// method and learns nothing about which exist.
TEST(MobileAccess, RouterChecksComeInOrder) {
  Desktop d;
  auto host = d.host();
  const std::string paired(64, 'b');
  test::write_file(d.file,
                   R"({"enabled":true,"devices":[{"id":"d1","name":"Pixel","fingerprint":")" + paired + R"("}]})");
  // The first host was loaded before the file was written, so the host is loaded again to pick up
  // the paired device.
  host = d.host();
  struct Case {
    std::string fingerprint, request, outcome;
  };
  const std::string stranger(64, 'e');
  // The version must be the integer 1; 1.0 and "1" are refused like 2. device.enroll skips the
  // pairing check, as a phone has to call it before it is paired, and is stopped by the invitation
  // check instead.
  std::vector<Case> cases = {
      {paired, R"({"version":1.0,"method":"workspace.list","params":{}})", "err Update Orvex on both devices"},
      {paired, R"({"version":2,"method":"workspace.list","params":{}})", "err Update Orvex on both devices"},
      {paired, R"({"version":"1","method":"workspace.list","params":{}})", "err Update Orvex on both devices"},
      {paired, R"({"method":"workspace.list","params":{}})", "err Update Orvex on both devices"},
      {paired, R"([1])", "err Update Orvex on both devices"},
      {paired, R"({"version":1,"method":5,"params":{}})", "err Invalid mobile method"},
      {paired, R"({"version":1,"method":"workspace.list","params":null})", "err Invalid mobile parameters"},
      {paired, R"({"version":1,"method":"workspace.list","params":[]})", "err Invalid mobile parameters"},
      {paired, R"({"version":1,"method":"workspace.list"})", "err Invalid mobile parameters"},
      {stranger, R"({"version":1,"method":"workspace.list","params":{}})", "err Device revoked or not paired"},
      {stranger, R"({"version":1,"method":"no.such","params":{}})", "err Device revoked or not paired"},
      {stranger, R"({"version":1,"method":"device.enroll","params":{}})", "err Invitation already used or revoked"},
      {paired, R"({"version":1,"method":"no.such","params":{}})", "err Unsupported mobile operation"},
      {paired, R"({"version":1,"method":"bookmarks.list","params":{}})", "err Unsupported mobile operation"},
      {paired, R"({"version":1,"method":"pc.power","params":{"action":"lock"}})",
       "err This command has no time; update Orvex on the phone"},
      {paired, R"({"version":1,"method":"conversation.read","params":{}})", "err Missing workspace item"},
  };
  for (const Case& c : cases) EXPECT_EQ(route(host, c.fingerprint, c.request), c.outcome) << c.request;

  ASSERT_TRUE(mobile_configure(host, false, false, "").ok());
  // With access off, the paired phone and the enrollment method get the same refusal, so this
  // check comes ahead of the ones for pairing and invitations.
  for (const char* method : {"workspace.list", "device.enroll"})
    EXPECT_EQ(route(host, paired, std::string(R"({"version":1,"params":{},"method":")") + method + "\"}"),
              "err Mobile access disabled");
}

TEST(MobileAccess, HandlersThatEndAbnormallyAnswerTheirAreasText) {
  Desktop d;
  const std::string paired(64, 'b');
  test::write_file(d.file,
                   R"({"enabled":true,"devices":[{"id":"d1","name":"Pixel","fingerprint":")" + paired + R"("}]})");
  auto host = d.host();
  // The handler sits in the second slot, which receives the call alone. The first slot, used for
  // notifications.list below, also receives the locked state.
  auto throwing = MobileMethodHandler{{}, [](const MobileCall&) -> Result<json::Value> { throw std::runtime_error("boom"); }, {}};
  // Registration takes no host, so it is not tied to this test's Desktop. RouterChecksComeInOrder
  // expects bookmarks.list to have no handler and therefore has to run earlier when both share a
  // process.
  for (const char* method : {"share.limit", "pc.stats", "tasks.list", "bookmarks.list"})
    ASSERT_TRUE(register_mobile_method(method, throwing));
  ASSERT_TRUE(register_mobile_method(
      "notes.list", {{}, [](const MobileCall& c) -> Result<json::Value> { return make_error("own " + c.device_id); }, {}}));
  ASSERT_TRUE(register_mobile_method(
      "notifications.list", {[](const MobileCall&, MobileAccessState& s) -> Result<json::Value> {
                               return json::Value(s.config.devices.size());
                             }, {}, {}}));
  // Registration is refused for a method the router answers itself and for a name it does not
  // know, so a module cannot replace the listing or invent a method.
  EXPECT_FALSE(register_mobile_method("workspace.list", throwing));
  EXPECT_FALSE(register_mobile_method("no.such", throwing));
  auto call = [&](const char* method) { return route(host, paired, std::string(R"({"version":1,"params":{},"method":")") + method + "\"}"); };
  // An exception must become an answer and not escape the router. The share and pc methods hide
  // its text behind a fixed sentence, while tasks and bookmarks include the message.
  EXPECT_EQ(call("share.limit"), "err Share failed");
  EXPECT_EQ(call("pc.stats"), "err The computer couldn't do that");
  EXPECT_NE(call("tasks.list").find("panicked with message \"boom\""), std::string::npos) << call("tasks.list");
  EXPECT_NE(call("bookmarks.list").find("panicked with message \"boom\""), std::string::npos);
  // An error returned in the normal way reaches the phone unchanged. It also shows that the router
  // turned the fingerprint into the device id d1 before calling the handler.
  EXPECT_EQ(call("notes.list"), "err own d1");
  EXPECT_EQ(call("notifications.list"), "ok 1");
}

TEST(MobileAccess, WorkspaceListingMergesCatalogsAndLeaveUnpairs) {
  Desktop d;
  const std::string paired(64, 'b');
  test::write_file(d.file, R"({"enabled":true,"devices":[{"id":"d1","name":"A","fingerprint":")" + paired +
                               R"("},{"id":"d2","name":"B","fingerprint":")" + std::string(64, 'f') + R"("}]})");
  auto host = d.host({});
  ASSERT_TRUE(mobile_publish(host, "main",
                             json::parse(R"({"projects":[{"id":"p","name":"b"},{"id":"q","name":"a"}],"orvos":[],)"
                                         R"("sessions":[{"id":"s1","updatedAt":5},{"id":"s2","updatedAt":9}],)"
                                         R"("linkPreviews":{"mode":"card"}})")
                                 .value())
                  .ok());
  // The second window publishes s1 again with a newer time, so the merged listing must hold s1
  // once, with 7 and the busy flag instead of 5.
  ASSERT_TRUE(mobile_publish(host, "workspace-2",
                             json::parse(R"({"projects":[],"orvos":[],"sessions":[{"id":"s1","updatedAt":7,"busy":true}]})").value())
                  .ok());
  // Projects are sorted by name, so q ("a") precedes p ("b"); sessions run from newest to oldest,
  // 9 before 7. The link preview setting comes through from the one window that published it.
  EXPECT_EQ(route(host, paired, R"({"version":1,"method":"workspace.list","params":{}})"),
            R"(ok {"addresses":[],"bookmarks":true,"linkPreviews":{"mode":"card"},"orvos":[],"phoneTools":true,)"
            R"("projects":[{"id":"q","name":"a"},{"id":"p","name":"b"}],)"
            R"("sessions":[{"id":"s2","updatedAt":9},{"busy":true,"id":"s1","updatedAt":7}],"shareLimit":true})");

  {
    auto guard = host.lock();
    (*guard)->watches["w"] = WatchEntry{"main", paired, {}};
    (*guard)->watches["x"] = WatchEntry{"main", std::string(64, 'f'), {}};
  }
  // The phone is unpaired by its own request, yet that request is still answered; the next one
  // already fails the pairing check.
  EXPECT_EQ(route(host, paired, R"({"version":1,"method":"device.leave","params":{}})"), "ok null");
  EXPECT_EQ(route(host, paired, R"({"version":1,"method":"workspace.list","params":{}})"),
            "err Device revoked or not paired");
  EXPECT_FALSE(host.gate().is_allowed(paired));
  EXPECT_TRUE(host.gate().is_allowed(std::string(64, 'f')));
  auto guard = host.lock();
  EXPECT_EQ((*guard)->watches.size(), 1u);
  EXPECT_EQ(test::read_file(d.file), R"({"enabled":true,"openRouter":false,"remoteAddress":"","devices":[{"id":"d2","name":"B","fingerprint":")" +
                                         std::string(64, 'f') + R"("}]})");
}

TEST(MobileAccess, RevokingAnUnknownIdRewritesTheFileUnchanged) {
  Desktop d;
  const std::string file_text = R"({"enabled":false,"openRouter":true,"remoteAddress":"vpn","devices":[{"id":"d1","name":"A","fingerprint":")" +
                                std::string(64, 'b') + R"("}]})";
  // The trailing newline is not part of the saved form, so its disappearance proves that the file
  // was rewritten even though no device matched.
  test::write_file(d.file, file_text + "\n");
  auto host = d.host();
  ASSERT_TRUE(mobile_revoke(host, "nobody").ok());
  EXPECT_EQ(test::read_file(d.file), file_text);
  EXPECT_TRUE(host.gate().is_allowed(std::string(64, 'b')));
  {
    // The watch is keyed by the phone's fingerprint while revoking takes the device id, so
    // removing d1 has to map one to the other to drop this watch as well.
    auto guard = host.lock();
    (*guard)->watches["w"] = WatchEntry{"main", std::string(64, 'b'), {}};
  }
  ASSERT_TRUE(mobile_revoke(host, "d1").ok());
  EXPECT_FALSE(host.gate().is_allowed(std::string(64, 'b')));
  auto guard = host.lock();
  EXPECT_TRUE((*guard)->watches.empty());
  EXPECT_TRUE((*guard)->config.devices.empty());
}

TEST(MobileAccess, AnUnreadableFileTurnsAccessOffKeepsTheFileAndCopiesItBeforeTheFirstSave) {
  struct Case {
    std::string text, status;
  };
  // The columns point into each text: 52 is the brace that closes the device without a
  // fingerprint, 2 closes the empty object, and 13 is the end of the cut-off text. An unknown key
  // is no fault, so the last file loads normally.
  std::vector<Case> cases = {
      {R"({"enabled":true,"devices":[{"id":"d","name":"Phone"}]})", "missing field `fingerprint` at line 1 column 52"},
      {"{}", "missing field `enabled` at line 1 column 2"},
      {"{\"enabled\":tr", "EOF while parsing a value at line 1 column 13"},
      {R"({"enabled":false,"surprise":1})", "Off"},
  };
  for (const Case& c : cases) {
    Desktop d;
    test::write_file(d.file, c.text);
    auto host = d.host();
    json::Value status = status_of(host);
    EXPECT_EQ(status["routerStatus"].as_string(), c.status) << c.text;
    // The first file asks for access to be on, but a file that cannot be read in full must not
    // open the link, so it counts as off.
    EXPECT_FALSE(status["enabled"].as_bool());
    EXPECT_EQ(test::read_file(d.file), c.text);
    // Revoking an unknown id changes nothing but still saves, which makes it the simplest way to
    // trigger the first write. The unreadable text must be copied to the .bad file before that
    // write replaces it.
    ASSERT_TRUE(mobile_revoke(host, "x").ok());
    const bool unread = c.status != "Off";
    EXPECT_EQ(std::filesystem::exists(d.dir / "mobile-access.json.bad"), unread) << c.text;
    if (unread) EXPECT_EQ(test::read_file(d.dir / "mobile-access.json.bad"), c.text);
  }
}

TEST(MobileAccess, ReplyAndPublishCommandsReadTheCallingWindow) {
  Desktop d;
  framework::StateRegistry states;
  auto host = std::make_shared<MobileAccessHost>(d.host());
  states.manage(host);
  std::vector<std::string> delivered;
  {
    auto guard = host->lock();
    (*guard)->pending_requests["r1"] = PendingRequest{"main", [&](json::Value v) { delivered.push_back(text(v)); }};
  }
  // The request was sent to the window "main", so a reply from another window is answered with
  // null but not delivered, and the request stays pending for the right window.
  EXPECT_EQ(test::invoke_command_from(states, "workspace-2", "mobile_reply", R"({"id":"r1","response":1})").json,
            "null");
  EXPECT_TRUE(delivered.empty());
  // A reply without a response is an error, whereas an explicit null is a valid response, as the
  // next call shows.
  EXPECT_NE(test::invoke_error(states, "mobile_reply", R"({"id":"r1"})").find("response"), std::string::npos);
  EXPECT_EQ(test::invoke_command(states, "mobile_reply", R"({"id":"r1","response":null})").json, "null");
  // The first accepted reply removes the request, so this repeat finds nothing to answer and the
  // callback runs once.
  EXPECT_EQ(test::invoke_command(states, "mobile_reply", R"({"id":"r1","response":2})").json, "null");
  EXPECT_EQ(delivered, std::vector<std::string>{"null"});

  auto from = [&](const std::string& window, const std::string& body) {
    auto a = test::invoke_command_from(states, window, "mobile_publish", body);
    return (a.ok ? "ok " : "err ") + a.json;
  };
  // Publishing is decided by the calling window's label before the catalog matters: this catalog
  // is valid and is refused all the same.
  EXPECT_EQ(from("share-bar", R"({"catalog":{"projects":[],"orvos":[],"sessions":[]}})"),
            R"(err "Only workspace windows can publish mobile data")");
  EXPECT_EQ(from("main", R"({"catalog":{"projects":[],"orvos":[],"sessions":{}}})"), R"(err "Invalid mobile catalog")");
  EXPECT_EQ(from("main", R"({"catalog":[]})"), R"(err "Invalid mobile catalog")");
  EXPECT_EQ(from("main", R"({"catalog":{"projects":[],"orvos":[],"sessions":[]}})"), "ok null");
  EXPECT_EQ(from("workspace-2", R"({"catalog":{"projects":[],"orvos":[],"sessions":[]}})"), "ok null");
  // Catalogs are kept per window, so the two successful calls leave two entries and the refused
  // ones leave none.
  EXPECT_EQ(host->lock().value()->catalogs.size(), 2u);

  // The exception unwinds while the guard is alive, which marks the shared state as unusable. From
  // here on locking fails, so the commands below must report that instead of working on
  // half-changed state.
  try {
    auto guard = host->lock();
    throw std::runtime_error("a holder fails");
  } catch (const std::exception&) {
  }
  for (const char* name : {"mobile_status", "mobile_invite", "mobile_revoke"})
    EXPECT_EQ(test::invoke_error(states, name, R"({"deviceId":"x"})"), "Mobile service unavailable") << name;
  EXPECT_EQ(from("main", R"({"catalog":{"projects":[],"orvos":[],"sessions":[]}})"), R"(err "Mobile service unavailable")");
  // Replying and cancelling have nothing useful to report to their callers, so with the lock
  // unusable they still answer null, and the list of paired phones is empty.
  EXPECT_EQ(test::invoke_command(states, "mobile_reply", R"({"id":"r1","response":1})").json, "null");
  EXPECT_EQ(test::invoke_command(states, "mobile_cancel_invite", "{}").json, "null");
  EXPECT_TRUE(mobile_access_paired_phones(states).empty());
}

TEST(MobileAccess, PairedPhonesAreListedOnlyWhileAccessIsOn) {
  Desktop d;
  framework::StateRegistry states;
  // No host has been registered yet; the lookup must give an empty list in that case and not fail.
  EXPECT_TRUE(mobile_access_paired_phones(states).empty());
  test::write_file(d.file, R"({"enabled":false,"devices":[{"id":"d1","name":"A","fingerprint":"ab"}]})");
  auto host = std::make_shared<MobileAccessHost>(d.host());
  states.manage(host);
  EXPECT_TRUE(mobile_access_paired_phones(states).empty());
  // Switches access on in memory alone, leaving the file as it was. The list must follow the live
  // configuration, and its pairs hold the fingerprint first and the name second.
  host->lock().value()->config.enabled = true;
  EXPECT_EQ(mobile_access_paired_phones(states), (std::vector<std::pair<std::string, std::string>>{{"ab", "A"}}));
}

}  // namespace
}  // namespace orvex::mobile_access
