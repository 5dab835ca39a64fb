// The terminal commands of the pages. Output and exits reach the pages as
// "pty-data" and "pty-exit" events, not through these replies.
#include <cstdint>
#include <string>

#include "commands/command.h"
#include "pty/pty_host.h"

namespace orvex::pty {
namespace {

using namespace orvex::commands;

// The blocking pool carries the start; its claim and kills may wait.
ORVEX_COMMAND(pty_spawn, blocking,
              params(state<PtyHost>("host"), arg<std::string>("id"), arg<std::string>("cwd"),
                     arg<std::uint16_t>("cols"), arg<std::uint16_t>("rows")),
              [](PtyHost& host, std::string id, std::string cwd, std::uint16_t cols, std::uint16_t rows) -> Status {
                return host.spawn(id, cwd, cols, rows);
              });

ORVEX_COMMAND(pty_write, sync, params(state<PtyHost>("host"), arg<std::string>("id"), arg<std::string>("data")),
              [](PtyHost& host, std::string id, std::string data) -> Status { return host.write(id, data); });

ORVEX_COMMAND(pty_resize, sync,
              params(state<PtyHost>("host"), arg<std::string>("id"), arg<std::uint16_t>("cols"),
                     arg<std::uint16_t>("rows")),
              [](PtyHost& host, std::string id, std::uint16_t cols, std::uint16_t rows) -> Status {
                return host.resize(id, cols, rows);
              });

ORVEX_COMMAND(pty_replay, sync, params(state<PtyHost>("host"), arg<std::string>("id"), arg<std::uint64_t>("offset")),
              [](PtyHost& host, std::string id, std::uint64_t offset) { return host.replay(id, offset); });

// Flow control of the calling window's emulator: it shows the terminal from
// attach to detach and acknowledges each run of bytes it has parsed.
ORVEX_COMMAND(pty_attach, sync, params(window(), state<PtyHost>("host"), arg<std::string>("id")),
              [](CallingWindow window, PtyHost& host, std::string id) { host.attach_page(id, window.label); });

ORVEX_COMMAND(pty_detach, sync, params(window(), state<PtyHost>("host"), arg<std::string>("id")),
              [](CallingWindow window, PtyHost& host, std::string id) { host.detach_page(id, window.label); });

ORVEX_COMMAND(pty_ack, sync,
              params(window(), state<PtyHost>("host"), arg<std::string>("id"), arg<std::uint64_t>("bytes")),
              [](CallingWindow window, PtyHost& host, std::string id, std::uint64_t bytes) {
                host.acknowledge(id, window.label, bytes);
              });

ORVEX_COMMAND(pty_status, async, params(state<PtyHost>("host"), arg<std::string>("id")),
              [](PtyHost& host, std::string id) { return host.status(id); });

ORVEX_COMMAND(pty_kill, sync, params(state<PtyHost>("host"), arg<std::string>("id")),
              [](PtyHost& host, std::string id) { host.kill_session(id); });

ORVEX_COMMAND(pty_kill_all, async, params(state<PtyHost>("host")), [](PtyHost& host) { host.kill_all(); });

}  // namespace
}  // namespace orvex::pty
