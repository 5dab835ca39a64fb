// The phone-access host: the one owner of everything that lets paired phones
// reach this computer. It keeps the settings with the paired phones
// (mobile-access.json), the desktop's link identity (in the Secret Service),
// the `Gate` the link endpoint consults, the listening endpoint, and the
// tables that pairing, forwarded requests and watches share. It is managed
// state of the application; copies share everything.
//
// Lock order: the host's state lock first, then the `Gate`'s own lock. No
// lock is held across a network wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/breakable_lock.h"
#include "common/result.h"
#include "framework/app.h"
#include "json/value.h"
#include "mobile-link/lib.h"
#include "mobile-link/quic.h"
#include "mobile-link/transport.h"
#include "records/phone_link_records.h"

namespace orvex::mobile_access {

inline constexpr std::string_view kServiceUnavailable = "Mobile service unavailable";
inline constexpr std::string_view kAccessDisabled = "Mobile access disabled";
inline constexpr std::string_view kIdentityService = "com.orvex.mobile";
inline constexpr std::size_t kMaxAddresses = 16;

// A conversation watch a window serves (its push queue's sending end).
struct WatchEntry {
  std::string window;
  std::string fingerprint;
  mobile_link::PushSender queue;
};

// A phone request waiting for a window's answer: `reply` takes the answer
// once; dropping it without a call tells the waiter the window went away.
struct PendingRequest {
  std::string window;
  std::function<void(json::Value)> reply;
};

struct MobileAccessState {
  records::MobileAccessConfig config;
  std::string router_status = "Off";
  std::optional<records::Identity> identity;
  std::optional<mobile_link::Address> public_address;  // the router mapping
  std::map<std::string, WatchEntry> watches;            // by watch id
  std::map<std::string, std::uint64_t> invites;         // provisional fingerprint -> expiry (Unix s)
  std::string invite_url;                               // the pending invitation's link
  std::map<std::string, json::Value> catalogs;          // by window label
  std::map<std::string, PendingRequest> pending_requests;
  std::optional<mobile_link::quic::Endpoint> endpoint;  // present while listening
  bool router_worker_started = false;
  // The file did not read at start: it is copied to "{name}.bad" before the
  // first save replaces it.
  bool keep_unread_file = false;
};

// What the host is made from. Tests pass a port of 0 (any free port) and
// their own interface list.
struct MobileAccessOptions {
  std::filesystem::path settings_path;
  std::uint16_t port = mobile_link::kDefaultPort;
  framework::App* app = nullptr;  // events, windows and the clipboard; none in tests
  // The machine's interface addresses in enumeration order (getifaddrs by default).
  std::function<std::vector<std::string>()> interfaces;
  // Where the port-mapping worker finds the router: empty for the default
  // gateway of the routing table.
  std::string gateway;
  // A UPnP device description URL to use instead of an SSDP search.
  std::string upnp_description;
  // Events to the windows (`app` when not given) and the labels of the open
  // windows (the app's; without either, every catalog's window counts as open).
  framework::EventEmitter* events = nullptr;
  std::function<std::vector<std::string>()> open_windows;
  // How long a forwarded request waits for its window's answer, and how
  // often a conversation watch looks whether its window is still there.
  std::chrono::milliseconds window_answer_wait{25000};
  std::chrono::milliseconds watch_check{5000};
  // How long a router mapping is held before it is renewed.
  std::chrono::milliseconds router_renew_after{1200000};
};

class MobileAccessHost {
 public:
  using Lock = BreakableLock<MobileAccessState>;
  struct Shared;

  // Reads the settings (a missing file gives the defaults; a file that does
  // not read turns access off for the run, with the reader's message as the
  // router status) and admits every paired phone in a new `Gate`.
  static Result<MobileAccessHost> load(MobileAccessOptions options);
  // The host a weak handle still names, for tasks that must not keep it alive.
  static std::optional<MobileAccessHost> from_weak(const std::weak_ptr<Shared>& weak);
  std::weak_ptr<Shared> weak() const { return shared_; }

  const MobileAccessOptions& options() const;
  const std::filesystem::path& settings_path() const { return options().settings_path; }
  framework::App* app() const { return options().app; }
  // Where window events go; none in a test that gave neither.
  framework::EventEmitter* events() const;
  // Whether the window with this label is open (every label when the host
  // was given no way to know).
  bool window_open(const std::string& label) const;
  // A handle on the shared `Gate` (copies share one table).
  mobile_link::Gate gate() const;
  // The state under its lock; "Mobile service unavailable" once broken.
  Result<Lock::Guard> lock() const;

  // Port-mapping hooks, each under the state lock.
  bool router_wanted() const;
  void set_router_result(std::optional<mobile_link::Address> external, std::string status);
  bool claim_router_worker() const;

 private:
  explicit MobileAccessHost(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

// The UDP port the phone link listens on: "port" of `file` (mobile-link.json
// in the application-data folder) when it holds one from 1 to 65535, else
// the usual port.
std::uint16_t mobile_link_port_setting(const std::filesystem::path& file);

// Start-up: loads the host from the application-data folder, registers it as
// managed state and, when access is on, starts the endpoint in the
// background. Fails only when the folder cannot be resolved.
Status mobile_access_start(framework::App& app);

// Writes `config` compactly through ".mobile-access-{uuid}.json" and a
// rename; the caller holds the state lock and replaces the state's copy only
// on success.
Status mobile_access_save_settings(const MobileAccessHost& host, MobileAccessState& state,
                                   const records::MobileAccessConfig& config);

// The desktop identity: cached, else read from the Secret Service, else
// made and stored there (only while no phone is paired).
Result<records::Identity> desktop_identity_get_or_create(const MobileAccessHost& host);

// Starts listening (once) and serving phones; ensures the port-mapping worker.
Status mobile_endpoint_start(const MobileAccessHost& host);
// The same in the background at launch; a failure becomes the router status.
void mobile_endpoint_start_at_launch(const MobileAccessHost& host);

// The `mobile_status` object.
Result<json::Value> mobile_status(const MobileAccessHost& host);
// `mobile_configure`: checks the address, saves, then closes or starts the
// endpoint. Blocking (file and Secret Service).
Status mobile_configure(const MobileAccessHost& host, bool enabled, bool open_router,
                        std::string_view remote_address);

// The addresses phones may try: the remote address, the router mapping,
// then the interface addresses (loopback, unspecified and IPv6 link-local
// left out), adjacent repeats dropped, at most 16.
std::vector<mobile_link::Address> mobile_reachable_addresses(const MobileAccessHost& host,
                                                             const MobileAccessState& state);
json::Value addresses_json(const std::vector<mobile_link::Address>& addresses);
// The machine's IPv4 and IPv6 interface addresses, in enumeration order.
std::vector<std::string> interface_addresses();
// Whether phones are offered an interface address: not unspecified, not
// loopback (127/8, ::1), not IPv6 link-local (fe80::/10).
bool is_offered_interface_address(const std::string& text);

// The machine's host name; empty when it cannot be read.
std::string desktop_host_name();

// (fingerprint, name) of every paired phone while access is on; empty when
// access is off or the host is missing or broken.
std::vector<std::pair<std::string, std::string>> mobile_access_paired_phones(const framework::StateRegistry& states);

// Drops what the link keeps for a phone that is no longer paired: its `Gate`
// entry, its watches (whose streams then end) and its event log.
void forget_phone(const MobileAccessHost& host, MobileAccessState& state, const std::string& fingerprint);

// Ends every pending invitation: their provisional certificates leave the
// `Gate`, and a pairing link still on the clipboard is cleared from it.
void clear_invites(const MobileAccessHost& host, MobileAccessState& state);
// Clears the clipboard, on the main thread, if it still holds this link.
void forget_pairing_link(const MobileAccessHost& host, std::string url);

}  // namespace orvex::mobile_access
