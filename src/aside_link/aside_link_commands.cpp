// The window's side of the aside link: settings, attaching, answering chats,
// the side panel's model files and the chats folder.
#include "aside_link/aside_link.h"
#include "commands/command.h"

namespace orvex::aside_link {

using namespace orvex::commands;

ORVEX_COMMAND(aside_link_status, sync, params(state<AsideLink>("link")),
              [](AsideLink& link) { return link.status(); });

// Leaving out the port keeps the current one. A link that cannot bind does not fail the command:
// the error is in the "status" text of the answer, so the caller has to read it there.
ORVEX_COMMAND(aside_link_configure, sync,
              params(state<AsideLink>("link"), arg<bool>("enabled"), arg<std::optional<std::uint16_t>>("port")),
              [](AsideLink& link, bool enabled, std::optional<std::uint16_t> port) {
                return link.configure(enabled, port);
              });

// The label comes from the calling window, not from an argument, so a window can attach only
// itself.
ORVEX_COMMAND(aside_link_attach, sync,
              params(window(), state<AsideLink>("link"), arg<std::vector<std::string>>("models")),
              [](const CallingWindow& window, AsideLink& link, std::vector<std::string> models) {
                return link.attach(window.label, models);
              });

// Has no error to report: a call from a window that is not the attached one changes nothing.
ORVEX_COMMAND(aside_link_detach, sync, params(window(), state<AsideLink>("link")),
              [](const CallingWindow& window, AsideLink& link) { link.detach(window.label); });

// The id is the one from the request event. An error of "gone" means that further parts for this
// chat are pointless.
ORVEX_COMMAND(aside_link_push, sync,
              params(window(), state<AsideLink>("link"), arg<std::string>("id"), arg<std::string>("data")),
              [](const CallingWindow& window, AsideLink& link, std::string id, std::string data) {
                return link.push(window.label, id, std::move(data));
              });

// Needed after the last part: a chat that is not streamed is answered only once this end marker
// arrives.
ORVEX_COMMAND(aside_link_finish, sync, params(window(), state<AsideLink>("link"), arg<std::string>("id")),
              [](const CallingWindow& window, AsideLink& link, std::string id) {
                return link.finish(window.label, id);
              });

ORVEX_COMMAND(aside_link_write_models, sync, params(state<AsideLink>("link"), arg<json::Value>("providers")),
              [](AsideLink& link, json::Value providers) { return write_models(link, providers); });

ORVEX_COMMAND(aside_link_project, sync, params(state<AsideLink>("link")),
              [](AsideLink& link) { return prepare_project(link); });

}  // namespace orvex::aside_link
