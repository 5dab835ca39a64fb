// The webview commands of phone access and pairing.
#include "background_work/background_work.h"
#include "commands/command.h"
#include "mobile_access/invitations.h"
#include "mobile_access/mobile_access.h"
#include "mobile_access/request_router.h"
#include "mobile_access/watches.h"

namespace orvex::mobile_access {

using namespace orvex::commands;

ORVEX_COMMAND(mobile_status, sync, params(state<MobileAccessHost>("host")),
              [](MobileAccessHost& host) { return mobile_status(host); });

// Hands the work to the blocking pool and suspends this coroutine until the status comes back, so
// a slow configuration does not hold the command's thread.
ORVEX_COMMAND(mobile_configure, async,
              params(state<MobileAccessHost>("host"), arg<bool>("enabled"), arg<bool>("openRouter"),
                     arg<std::string>("remoteAddress")),
              [](MobileAccessHost& host, bool enabled, bool open_router,
                 std::string remote_address) -> asio::awaitable<Status> {
                // The job keeps its own copy of the host and takes the address by move, because it
                // runs on another thread and must not depend on the reference parameter. The
                // lambda is not mutable, so the address reaches mobile_configure as const.
                auto work = [host, enabled, open_router, remote_address = std::move(remote_address)] {
                  return mobile_configure(host, enabled, open_router, remote_address);
                };
                co_return co_await background_work::run_blocking_work(std::move(work));
              });

ORVEX_COMMAND(mobile_invite, sync, params(state<MobileAccessHost>("host")),
              [](MobileAccessHost& host) { return mobile_invite_create(host); });

ORVEX_COMMAND(mobile_cancel_invite, sync, params(state<MobileAccessHost>("host")),
              [](MobileAccessHost& host) { mobile_invite_pending_clear(host); });

ORVEX_COMMAND(mobile_revoke, sync, params(state<MobileAccessHost>("host"), arg<std::string>("deviceId")),
              [](MobileAccessHost& host, std::string device_id) { return mobile_revoke(host, device_id); });

// The window label comes from the calling window, not from an argument, and mobile_reply compares
// it with the window recorded for `id`. The webview gets no error: an id that was already answered
// or belongs to another window is dropped silently.
ORVEX_COMMAND(mobile_reply, sync,
              params(window(), state<MobileAccessHost>("host"), arg<std::string>("id"), arg<json::Value>("response")),
              [](CallingWindow w, MobileAccessHost& host, std::string id, json::Value response) {
                mobile_reply(host, w.label, id, std::move(response));
              });

// An answer of "busy" leaves the watch in place, so the update can be sent again; "gone" means
// this window has no live watch with that id.
ORVEX_COMMAND(mobile_push,
              sync,
              params(window(), state<MobileAccessHost>("host"), arg<std::string>("id"), arg<json::Value>("update")),
              [](CallingWindow w, MobileAccessHost& host, std::string id, json::Value update) {
                return mobile_push(host, w.label, id, std::move(update));
              });

// The calling window's label is the key the catalog is stored under, so a window replaces only its
// own.
ORVEX_COMMAND(mobile_publish, sync, params(window(), state<MobileAccessHost>("host"), arg<json::Value>("catalog")),
              [](CallingWindow w, MobileAccessHost& host, json::Value catalog) {
                return mobile_publish(host, w.label, std::move(catalog));
              });

}  // namespace orvex::mobile_access
