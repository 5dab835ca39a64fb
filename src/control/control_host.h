// ControlHost: the loopback endpoint through which the agents the program
// starts talk back to it, and the tables that say who may use it. A request
// line carries a token; the host finds the session the token belongs to,
// hands the request to that session's window as "orvex-control-request" and
// writes the window's `control_reply` back as one line.
//
// Two kinds of access: a lead (namespace "control") drives the workers of an
// orchestration run; a session with app access (namespace "app") may call the
// app actions while one of its turns that asked for it runs. Everything here
// lives in memory only; tokens are never logged or shown.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "json/value.h"
#include "platform/environment.h"

namespace orvex::framework {
class App;
}

namespace orvex::control {

inline constexpr std::string_view kControlRequestEvent = "orvex-control-request";

inline constexpr std::string_view kServiceUnavailable = "Control service unavailable";
inline constexpr std::string_view kUnknownNamespace = "Unknown control namespace";
inline constexpr std::string_view kUnauthorized = "Connection revoked or unauthorized";
inline constexpr std::string_view kAppAccessInactive =
    "Orvex app access is inactive. Use /operator once in this thread to enable it, then call the CLI during an "
    "active agent turn. Retrying this request now will not enable access.";
inline constexpr std::string_view kTooManyPending = "Too many pending control requests";
inline constexpr std::string_view kExecutorUnavailable = "Orvex executor is unavailable";
inline constexpr std::string_view kRequestTimedOut = "Control request timed out. Retry with the same request ID.";
inline constexpr std::string_view kWindowClosed = "Orvex window closed";

inline constexpr std::string_view kChooseProjectFolder = "Choose a project folder first";
inline constexpr std::string_view kOtherOrchestrator = "This checkout already has an orchestrator in another session";
inline constexpr std::string_view kControlledByOrchestrator =
    "This checkout is controlled by an orchestrator. Stop that run before starting independent work.";
inline constexpr std::string_view kOtherWindow = "This session belongs to another window";
inline constexpr std::string_view kLeadInactive = "Lead connection is inactive";

inline constexpr const char* kControlEndpointVar = "ORVEX_CONTROL_ENDPOINT";
inline constexpr const char* kControlTokenVar = "ORVEX_CONTROL_TOKEN";
inline constexpr const char* kAppEndpointVar = "ORVEX_APP_ENDPOINT";
inline constexpr const char* kAppTokenVar = "ORVEX_APP_TOKEN";

// One session's access: the window it was granted from, the checkout key of
// its working folder and its token.
struct AccessEntry {
  std::string window_label;
  std::string session_id;
  std::string checkout_key;
  std::string token;
};

// A running turn: its window, its checkout and whether it may use app access.
struct TurnGrant {
  std::string window_label;
  std::string checkout_key;
  bool app_access = false;
};

// The bounds of the endpoint. The defaults are the program's; tests shorten
// the waits.
struct EndpointLimits {
  std::chrono::milliseconds socket_timeout{3000};
  std::chrono::milliseconds reply_wait{35000};
  std::size_t workers = 8;
  std::size_t queue = 32;
  std::size_t max_pending = 24;
};

// The endpoint's own error reply: {"error", "ok": false}, and "retryable":
// false only for the app-access-inactive text.
json::Value error_reply(std::string_view text);

// The checkout key of a canonical folder: its path as text (invalid UTF-8
// replaced). Compared exactly: this system's paths are case-sensitive.
std::string checkout_key(const std::string& canonical_path);
// Equal, or one lies below the other.
bool checkout_keys_overlap(std::string_view a, std::string_view b);

// 64 lower-case hexadecimal characters from two random UUIDs.
std::string new_access_token();
// Compares two tokens in time that depends only on their lengths.
bool tokens_equal(std::string_view a, std::string_view b);

// Removes the four endpoint and token variables from an agent's environment.
void remove_control_env(platform::Environment& env);

// The running executable's path as text, or the system's error.
Result<std::string> current_exe_path_text();

class ControlHost {
 public:
  // Binds 127.0.0.1 on a port the system picks, starts the listener and its
  // workers and registers the host as the application's managed state.
  static Result<std::shared_ptr<ControlHost>> start(framework::App& app, EndpointLimits limits = {});
  // The program's host lives until exit. A host that goes earlier (tests,
  // benchmarks) is shut down first, while its application still runs: the
  // threads end and waiting requests are answered "Control service
  // unavailable". Safe to call more than once; the destructor calls it.
  void shutdown();
  ~ControlHost();
  ControlHost(const ControlHost&) = delete;
  ControlHost& operator=(const ControlHost&) = delete;

  // "127.0.0.1:{port}".
  const std::string& endpoint() const { return endpoint_; }

  // --- the window's commands; `window` is the calling window's label -------------
  // Makes the session the lead of its checkout; the executable's path.
  Result<std::string> enable_lead(const std::string& window, const std::string& session_id, const std::string& cwd);
  void disable_lead(const std::string& window, const std::string& session_id);
  Status authorize_turn(const std::string& window, const std::string& session_id, const std::string& cwd,
                        bool app_access);
  void turn_finished(const std::string& session_id);
  Status revoke_app_access(const std::string& window, const std::string& session_id);
  // Registers the worker with its lead; its private temporary folder.
  Result<std::string> attach_worker(const std::string& window, const std::string& lead_id,
                                    const std::string& session_id);
  // Hands the window's answer to the waiting connection; an unknown id or
  // one that went to another window is dropped.
  void reply(const std::string& window, const std::string& id, json::Value response);

  // --- services ----------------------------------------------------------------
  // Sets the session's endpoint, token and temporary-folder variables on an
  // agent's environment (after removing any the program inherited).
  void apply_session_env(const std::string& session_id, platform::Environment& env) const;
  // After a window is destroyed: stops its sessions' agents, forgets their
  // access and answers their waiting requests with "Orvex window closed".
  void close_window_sessions(framework::App& app, const std::string& window);
  // The sessions a window owns, sorted, without repeats.
  std::vector<std::string> known_session_ids(const std::string& window) const;

 private:
  // The one-shot channel a waiting connection reads its answer from.
  struct ReplySlot {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<json::Value> value;
    // Keeps the first value sent.
    void send(json::Value v);
  };
  struct Pending {
    std::shared_ptr<ReplySlot> slot;
    std::string window_label;
  };
  struct Tables {
    std::unordered_map<std::string, AccessEntry> leads;
    std::unordered_map<std::string, AccessEntry> app_access;
    std::unordered_map<std::string, Pending> pending;
    std::unordered_map<std::string, std::string> workers;         // worker -> lead
    std::unordered_map<std::string, std::string> worker_folders;  // worker -> folder
    std::unordered_map<std::string, TurnGrant> turns;
  };

  ControlHost(framework::App& app, EndpointLimits limits);

  static Result<AccessEntry> authorize_request(const Tables& t, std::string_view ns, std::string_view token);
  static bool grant_token(Tables& t, const std::string& session_id, const std::string& window,
                          const std::string& key);
  static std::vector<std::string> known_session_ids(const Tables& t, const std::string& window);
  static void forget_unattached_folders(Tables& t);

  // The endpoint (control_endpoint.cpp).
  void accept_loop();
  void worker_loop();
  void handle_connection(int fd);
  // The reply line's JSON for one request read from the connection.
  json::Value serve_request(int fd);
  // Emits the event to the window; false when it has no such window.
  bool deliver(const std::string& window, std::string payload);

  framework::App& app_;
  const EndpointLimits limits_;
  std::string endpoint_;
  int listener_ = -1;

  mutable std::mutex mutex_;
  Tables tables_;

  // Accepted connections waiting for a worker.
  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::deque<int> queue_;
  bool stopping_ = false;
  std::set<int> serving_;  // under queue_mutex_: connections a worker holds

  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

}  // namespace orvex::control
