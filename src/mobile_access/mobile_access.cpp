/*
 * Owns the shared state behind phone access and takes it from start-up to shutdown. Loading reads
 * the settings and fills the `Gate` with the paired phones; starting the endpoint then needs the
 * desktop identity, binds the port and routes requests and watches back to the host through weak
 * handles. Configuring saves first and only then opens or closes the endpoint. Functions given a
 * `MobileAccessState` rely on their caller holding its lock, while those given only the host take
 * the lock themselves where they need the state.
 */
#include "mobile_access/mobile_access.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <asio/ip/address.hpp>
#include <asio/ip/address_v6.hpp>
#include <asio/ip/udp.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "background_work/runtime.h"
#include "common/atomic_file.h"
#include "common/text.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "account_identity/account_identity.h"
#include "json/codec.h"
#include "mobile-link/tls.h"
#include "mobile_access/request_router.h"
#include "mobile_access/watches.h"
#include "mobile_events/mobile_events.h"
#include "mobile_router/port_mapping.h"
#include "platform/app_paths.h"
#include "platform/clipboard.h"
#include "platform/secret_service.h"
#include "records/unread_file.h"

namespace orvex::mobile_access {

namespace fs = std::filesystem;

// Lives as long as some host copy does. The endpoint's callbacks and the launch job hold weak
// handles, so they do not keep it alive between uses.
struct MobileAccessHost::Shared {
  Shared(MobileAccessOptions o, MobileAccessState s)
      : options(std::move(o)), state(std::string(kServiceUnavailable), std::move(s)) {}
  // A host that goes away (in tests; the program keeps its one) stops listening.
  ~Shared() {
    if (auto guard = state.lock(); guard.ok() && (*guard)->endpoint) (*guard)->endpoint->close(0, "");
  }
  MobileAccessOptions options;
  mutable Lock state;
  mobile_link::Gate gate;
};

// Gaps in the options are filled before they move into `Shared`. `events` and `open_windows` can
// both stay empty when there is no app. Settings that do not read still give a working host, not
// an error.
Result<MobileAccessHost> MobileAccessHost::load(MobileAccessOptions options) {
  if (!options.interfaces) options.interfaces = interface_addresses;
  if (!options.events) options.events = options.app;
  if (!options.open_windows && options.app)
    options.open_windows = [app = options.app] { return app->open_window_labels(); };
  install_phone_request_handlers();
  MobileAccessState state;
  auto config = records::load_mobile_access(options.settings_path);
  if (config.ok()) {
    state.config = std::move(config).value();
  } else {
    // A file that does not read must not stop the program: access stays off
    // for this run, the reason is shown, and the file is kept.
    state.config = records::MobileAccessConfig{};
    state.router_status = config.error();
    state.keep_unread_file = true;
  }
  auto shared = std::make_shared<Shared>(std::move(options), std::move(state));
  {
    auto guard = shared->state.lock();
    // The `Gate` is filled anew from the settings at each load, before an endpoint can consult it.
    // No expiry is given, unlike for an invitation's certificate.
    for (const records::Device& device : (*guard)->config.devices) shared->gate.insert(device.fingerprint, std::nullopt);
  }
  return MobileAccessHost(std::move(shared));
}

// The returned host keeps the shared state alive while the caller holds it, so tasks ask for it
// only once they have work to do.
std::optional<MobileAccessHost> MobileAccessHost::from_weak(const std::weak_ptr<Shared>& weak) {
  auto shared = weak.lock();
  if (!shared) return std::nullopt;
  return MobileAccessHost(std::move(shared));
}

const MobileAccessOptions& MobileAccessHost::options() const { return shared_->options; }
mobile_link::Gate MobileAccessHost::gate() const { return shared_->gate; }

framework::EventEmitter* MobileAccessHost::events() const { return shared_->options.events; }

bool MobileAccessHost::window_open(const std::string& label) const {
  if (!shared_->options.open_windows) return true;
  auto open = shared_->options.open_windows();
  return std::find(open.begin(), open.end(), label) != open.end();
}

Result<MobileAccessHost::Lock::Guard> MobileAccessHost::lock() const { return shared_->state.lock(); }

// Access and the router option must both be on and the endpoint listening. A broken lock reads as
// not wanted.
bool MobileAccessHost::router_wanted() const {
  auto guard = lock();
  if (!guard) return false;
  const MobileAccessState& s = **guard;
  return s.config.enabled && s.config.open_router && s.endpoint.has_value();
}

// Address and status change under one hold of the lock, so a reader cannot see the one without the
// other. An empty address takes the mapping out of the addresses offered to phones.
void MobileAccessHost::set_router_result(std::optional<mobile_link::Address> external, std::string status) {
  auto guard = lock();
  if (!guard) return;
  (*guard)->public_address = std::move(external);
  (*guard)->router_status = std::move(status);
}

// Test and set happen under one lock, so of several callers only the first gets true and may start
// the worker.
bool MobileAccessHost::claim_router_worker() const {
  auto guard = lock();
  if (!guard || (*guard)->router_worker_started) return false;
  (*guard)->router_worker_started = true;
  return true;
}

std::uint16_t mobile_link_port_setting(const fs::path& file) {
  auto settings = account_identity::read_json_file_value(file);
  if (!settings || !settings->is_object()) return mobile_link::kDefaultPort;
  const json::Value* port = settings->find("port");
  if (!port) return mobile_link::kDefaultPort;
  // A missing file or key gives the usual port silently, but a wrong value is reported. The range
  // is checked before the conversion below, because turning a double such as 70000 into a 16-bit
  // integer is undefined.
  if (!port->is_integer() || port->as_double() < 1 || port->as_double() > 65535) {
    std::fprintf(stderr, "orvex: %s: \"port\" is not a UDP port; the phone link uses %u\n", file.c_str(),
                 static_cast<unsigned>(mobile_link::kDefaultPort));
    return mobile_link::kDefaultPort;
  }
  return static_cast<std::uint16_t>(port->as_double());
}

Status mobile_access_start(framework::App& app) {
  auto folder = platform::app_data_folder();
  if (!folder) return make_error(folder.error());
  MobileAccessOptions options;
  options.settings_path = *folder / "mobile-access.json";
  options.port = mobile_link_port_setting(*folder / "mobile-link.json");
  options.app = &app;
  auto host = TRY(MobileAccessHost::load(std::move(options)));
  // The registered copy keeps the shared state alive after this function returns, so the launch
  // job can still reach the host through its weak handle.
  app.states().manage(std::make_shared<MobileAccessHost>(host));
  bool enabled = false;
  if (auto guard = host.lock(); guard.ok()) enabled = (*guard)->config.enabled;
  if (enabled) mobile_endpoint_start_at_launch(host);
  return ok_status();
}

// The text is made before the old file is touched, so a failed conversion leaves both the file and
// the flag for its copy as they were.
Status mobile_access_save_settings(const MobileAccessHost& host, MobileAccessState& state,
                                   const records::MobileAccessConfig& config) {
  const fs::path& target = host.settings_path();
  fs::path folder = target.parent_path();
  if (folder.empty()) return make_error("Invalid mobile settings path");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return make_error(path_error_text(folder.string(), ec));
  auto text = TRY(json::to_json(config));
  if (state.keep_unread_file) {
    records::keep_unread_copy(target);
    state.keep_unread_file = false;
  }
  // The temporary file sits in the target's own folder, which keeps the rename within one file
  // system. The new UUID keeps two saves from sharing a name.
  return write_file_atomically(target, text, folder / (".mobile-access-" + new_uuid_v4() + ".json"));
}

namespace {

// The settings path is part of the account, so hosts with different settings files have separate
// identities, and moving the file makes the stored one unfindable.
std::string identity_account(const MobileAccessHost& host) { return "desktop:" + host.settings_path().string(); }

// A stored identity must read as one, and both of its texts must be
// bounded, well-formed Base64.
Result<records::Identity> read_stored_identity(const std::string& secret) {
  auto identity = json::from_json<records::Identity>(secret);
  if (!identity) return make_error("Saved desktop mobile identity is invalid");
  // Decoded only as a check; the identity keeps its Base64 text.
  TRY(mobile_link::mobile_link_decode_base64(identity->certificate));
  TRY(mobile_link::mobile_link_decode_base64(identity->private_key));
  return identity;
}

}  // namespace

// The lock is held from the cache check to the store, keyring calls included, so two callers
// cannot each make an identity. Callers must not hold the lock already.
Result<records::Identity> desktop_identity_get_or_create(const MobileAccessHost& host) {
  auto guard = TRY(host.lock());
  MobileAccessState& state = *guard;
  if (state.identity) return *state.identity;
  auto stored = platform::shared_secret_lookup(kIdentityService, identity_account(host));
  if (!stored) {
    // No keyring at all is the store's own error; anything else is a failed read.
    if (stored.error().rfind(platform::kNoSecretService, 0) == 0) return make_error(stored.error());
    return make_error("Cannot read desktop mobile identity: " + stored.error());
  }
  // The lookup has two layers: an error was handled above, and an empty optional here means the
  // keyring holds no such entry.
  if (*stored) {
    state.identity = TRY(read_stored_identity(**stored));
    return *state.identity;
  }
  // Paired phones were given the fingerprint of the old certificate at enrollment, and a new
  // identity would not match it.
  if (!state.config.devices.empty())
    return make_error("Desktop mobile identity is missing. Remove paired devices before creating a new identity.");
  auto made = TRY(mobile_link::mobile_link_generate_identity());
  auto secret = TRY(json::to_json(made));
  // Stored before it is cached, so a failed store leaves no identity in use that would be gone
  // after a restart.
  TRY_STATUS(platform::shared_secret_store(kIdentityService, identity_account(host), secret));
  state.identity = made;
  return made;
}

Status mobile_endpoint_start(const MobileAccessHost& host) {
  auto identity = TRY(desktop_identity_get_or_create(host));
  mobile_link::quic::Endpoint endpoint;
  {
    auto guard = TRY(host.lock());
    // Checked and set under one hold of the lock, so a second caller cannot bind the port again.
    // It returns success without reaching the steps below.
    if (guard->endpoint) return ok_status();
    asio::ip::udp::endpoint bind(asio::ip::address_v6::any(), host.options().port);
    endpoint = TRY(mobile_link::mobile_link_endpoint(identity, host.gate(), bind));
    guard->endpoint = endpoint;
  }
  auto context = std::make_shared<mobile_link::ServiceContext>();
  context->gate = host.gate();
  // A request takes a full handle when it begins and holds it until its answer is ready; once the
  // host is gone, requests get an error instead. The watch callback below works the same way.
  context->route = [weak = host.weak()](std::shared_ptr<const mobile_link::ServiceContext>, std::string fingerprint,
                                        json::Value request) -> asio::awaitable<Result<json::Value>> {
    auto live = MobileAccessHost::from_weak(weak);
    if (!live) co_return make_error(std::string(kServiceUnavailable));
    co_return co_await mobile_route_request(*live, std::move(fingerprint), std::move(request));
  };
  context->watch = [weak = host.weak()](std::shared_ptr<const mobile_link::ServiceContext>, std::string fingerprint,
                                        json::Value request, mobile_link::PushSender sender) -> asio::awaitable<Status> {
    auto live = MobileAccessHost::from_weak(weak);
    if (!live) co_return make_error(std::string(kServiceUnavailable));
    co_return co_await mobile_handle_watch(*live, std::move(fingerprint), std::move(request), std::move(sender));
  };
  mobile_link::mobile_start_service(endpoint, std::move(context));
  mobile_router::mobile_router_start(host);
  return ok_status();
}

void mobile_endpoint_start_at_launch(const MobileAccessHost& host) {
  // Starting can block on the Secret Service and on binding the port, so it runs in the blocking
  // pool.
  background_work::Runtime::shared().blocking_pool().submit(
      [weak = host.weak()](std::uint64_t) {
        auto live = MobileAccessHost::from_weak(weak);
        if (!live) return;
        Status started = mobile_endpoint_start(*live);
        if (started) return;
        // `mobile_status` reports this text, so the user sees why access is on but nothing is
        // listening.
        if (auto guard = live->lock(); guard.ok()) (*guard)->router_status = started.error();
      },
      [](std::uint64_t, std::string) {});
}

Result<json::Value> mobile_status(const MobileAccessHost& host) {
  auto guard = TRY(host.lock());
  const MobileAccessState& s = *guard;
  json::Value fingerprint;
  // Only a cached identity is shown; asking for the status neither reads the Secret Service nor
  // makes an identity.
  if (s.identity) {
    if (auto fp = mobile_link::mobile_link_fingerprint_base64(s.identity->certificate); fp.ok()) fingerprint = *fp;
  }
  json::Array devices;
  for (const records::Device& d : s.config.devices)
    devices.push_back(json::Object{{"fingerprint", d.fingerprint}, {"id", d.id}, {"name", d.name}});
  return json::Value(json::Object{
      {"addresses", addresses_json(mobile_reachable_addresses(host, s))},
      {"devices", std::move(devices)},
      {"enabled", s.config.enabled},
      {"fingerprint", std::move(fingerprint)},
      {"listening", s.endpoint.has_value()},
      {"name", desktop_host_name()},
      {"openRouter", s.config.open_router},
      {"remoteAddress", s.config.remote_address},
      {"routerStatus", s.router_status},
  });
}

Status mobile_configure(const MobileAccessHost& host, bool enabled, bool open_router,
                        std::string_view remote_address) {
  std::string trimmed(trim_unicode_space(remote_address));
  // Checked before the lock and the save, so a bad address changes nothing. An empty one is
  // allowed and means no remote address.
  if (!trimmed.empty()) TRY(mobile_link::mobile_link_parse_address(trimmed));
  {
    auto guard = TRY(host.lock());
    MobileAccessState& s = *guard;
    // The paired phones are carried over from the state under the same lock, so a phone enrolled
    // just before is not lost.
    records::MobileAccessConfig next{enabled, open_router, trimmed, s.config.devices};
    TRY_STATUS(mobile_access_save_settings(host, s, next));
    s.config = std::move(next);
    if (!enabled) {
      if (s.endpoint) {
        s.endpoint->close(1, kAccessDisabled);
        s.endpoint.reset();
      }
      clear_invites(host, s);
      // Dropping the reply functions uncalled tells the waiting requests that no answer will come.
      s.pending_requests.clear();
      s.watches.clear();
    }
  }
  // Runs after the lock is released, since it takes the lock itself. If it fails, the settings are
  // already saved with access on, so the next launch tries again.
  if (enabled) TRY_STATUS(mobile_endpoint_start(host));
  mobile_router::mobile_router_start(host);
  return ok_status();
}

namespace {

void push_address(std::vector<mobile_link::Address>& out, mobile_link::Address a) {
  // Only the last entry is compared: A, A, B becomes A, B, while A, B, A stays as it is.
  if (!out.empty() && out.back() == a) return;
  out.push_back(std::move(a));
}

}  // namespace

std::vector<mobile_link::Address> mobile_reachable_addresses(const MobileAccessHost& host,
                                                             const MobileAccessState& state) {
  std::vector<mobile_link::Address> out;
  if (!state.config.remote_address.empty()) {
    // The text may come from a settings file that `mobile_configure` never checked, so an
    // unreadable address is skipped.
    if (auto remote = mobile_link::mobile_link_parse_address(state.config.remote_address); remote.ok())
      push_address(out, *remote);
  }
  if (state.public_address) push_address(out, *state.public_address);
  // Tests that bind any free port (0) still offer the usual one.
  const std::uint16_t link_port = host.options().port ? host.options().port : mobile_link::kDefaultPort;
  for (std::string& text : host.options().interfaces())
    if (is_offered_interface_address(text)) push_address(out, {std::move(text), link_port});
  // The cut takes from the end, so the remote address and the router mapping survive it. With both
  // present and 20 usable, distinct interface addresses, the list shrinks from 22 to 16 and keeps
  // the first 14 of those.
  if (out.size() > kMaxAddresses) out.resize(kMaxAddresses);
  return out;
}

json::Value addresses_json(const std::vector<mobile_link::Address>& addresses) {
  json::Array out;
  for (const auto& a : addresses) out.push_back(json::Object{{"host", a.host}, {"port", a.port}});
  return out;
}

std::vector<std::string> interface_addresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  // On failure there is no list to free, and phones are offered only the other addresses.
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    // `getifaddrs` may list an interface without an address.
    if (!it->ifa_addr) continue;
    char text[INET6_ADDRSTRLEN] = {};
    const int family = it->ifa_addr->sa_family;
    // Stays null for other address families, which are then skipped.
    const void* bytes = nullptr;
    if (family == AF_INET) bytes = &reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr;
    if (family == AF_INET6) bytes = &reinterpret_cast<const sockaddr_in6*>(it->ifa_addr)->sin6_addr;
    if (bytes && inet_ntop(family, bytes, text, sizeof text)) out.emplace_back(text);
  }
  freeifaddrs(list);
  return out;
}

bool is_offered_interface_address(const std::string& text) {
  asio::error_code ec;
  asio::ip::address address = asio::ip::make_address(text, ec);
  if (ec) return false;
  if (address.is_v4()) {
    const std::uint32_t a = address.to_v4().to_uint();
    return a != 0 && (a >> 24) != 127;
  }
  const asio::ip::address_v6 v6 = address.to_v6();
  // A link-local address works only together with an interface of the device that uses it, which
  // the text cannot name for the phone.
  return !v6.is_unspecified() && !v6.is_loopback() && !v6.is_link_local();
}

std::string desktop_host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name) != 0) return "";
  // `gethostname` need not end a truncated name with a null byte.
  name[HOST_NAME_MAX] = '\0';
  return utf8_lossy(name);
}

std::vector<std::pair<std::string, std::string>> mobile_access_paired_phones(const framework::StateRegistry& states) {
  std::vector<std::pair<std::string, std::string>> out;
  auto host = states.get<MobileAccessHost>();
  if (!host) return out;
  auto guard = host->lock();
  if (!guard || !(*guard)->config.enabled) return out;
  for (const records::Device& d : (*guard)->config.devices) out.emplace_back(d.fingerprint, d.name);
  return out;
}

void forget_phone(const MobileAccessHost& host, MobileAccessState& state, const std::string& fingerprint) {
  host.gate().remove(fingerprint);
  // Watches are keyed by watch id and a phone can have several, so the whole table is searched.
  std::erase_if(state.watches, [&](const auto& entry) { return entry.second.fingerprint == fingerprint; });
  mobile_events::mobile_events_forget(fingerprint);
}

void clear_invites(const MobileAccessHost& host, MobileAccessState& state) {
  // The `Gate` entries go first, because the table holds the only list of their fingerprints.
  for (const auto& [fingerprint, expiry] : state.invites) host.gate().remove(fingerprint);
  state.invites.clear();
  if (!state.invite_url.empty()) {
    forget_pairing_link(host, std::move(state.invite_url));
    // A moved-from string has no promised content; clearing it keeps the empty check above
    // reliable next time.
    state.invite_url.clear();
  }
}

// Only posts the work, so it can be called under the state lock. Without an app it does nothing.
void forget_pairing_link(const MobileAccessHost& host, std::string url) {
  framework::App* app = host.app();
  if (!app) return;
  app->post_to_main([url = std::move(url)] {
    platform::request_clipboard_text([url](std::optional<std::string> text) {
      // The clipboard text arrives later through this callback, and comparing it spares whatever
      // the user has copied since.
      if (text && *text == url) platform::set_clipboard_text("");
    });
  });
}

}  // namespace orvex::mobile_access
