// The window's commands of local control: access for leads, turns and
// workers, the answers to control requests, the write-scope forms, and the
// orchestration run history.
#include "commands/command.h"
#include "control/control_host.h"
#include "control/run_history.h"
#include "control/write_scopes.h"

namespace orvex::control {
namespace {

using namespace orvex::commands;

// The window's label goes along with the id: the host drops a reply, without an error, unless the
// request was sent to that same window.
ORVEX_COMMAND(control_reply, sync,
              params(window(), state<ControlHost>("host"), arg<std::string>("id"), arg<json::Value>("response")),
              [](CallingWindow w, ControlHost& host, std::string id, json::Value response) {
                host.reply(w.label, id, std::move(response));
              });

// On success the window gets the path of the running executable, not the new token; tokens are
// handed out through apply_session_env.
ORVEX_COMMAND(control_enable, sync,
              params(window(), state<ControlHost>("host"), arg<std::string>("sessionId"), arg<std::string>("cwd")),
              [](CallingWindow w, ControlHost& host, std::string session_id, std::string cwd) {
                return host.enable_lead(w.label, session_id, cwd);
              });

// Only the window that enabled the lead can end it, and its workers are detached with it. An
// unknown session is ignored without an error.
ORVEX_COMMAND(control_disable, sync,
              params(window(), state<ControlHost>("host"), arg<std::string>("sessionId")),
              [](CallingWindow w, ControlHost& host, std::string session_id) { host.disable_lead(w.label, session_id); });

// appAccess is a wish: a lead or a worker still gets its turn recorded, but with app access off,
// and the result is success either way.
ORVEX_COMMAND(control_authorize_turn, sync,
              params(window(), state<ControlHost>("host"), arg<std::string>("sessionId"), arg<std::string>("cwd"),
                     arg<bool>("appAccess")),
              [](CallingWindow w, ControlHost& host, std::string session_id, std::string cwd, bool app_access) {
                return host.authorize_turn(w.label, session_id, cwd, app_access);
              });

// Just the turn is erased. The session's app token stays in the tables but is refused until a new
// turn is authorised with access.
ORVEX_COMMAND(control_turn_finished, sync, params(state<ControlHost>("host"), arg<std::string>("sessionId")),
              [](ControlHost& host, std::string session_id) { host.turn_finished(session_id); });

// Switches access off for the current turn and leaves the token in place, so a later
// control_authorize_turn can switch it on again.
ORVEX_COMMAND(control_revoke_app_access, sync,
              params(window(), state<ControlHost>("host"), arg<std::string>("sessionId")),
              [](CallingWindow w, ControlHost& host, std::string session_id) {
                return host.revoke_app_access(w.label, session_id);
              });

// Gives back the worker's own temporary folder, which stays the same when a session is attached
// again while its recorded folder exists.
ORVEX_COMMAND(control_attach_worker, sync,
              params(window(), state<ControlHost>("host"), arg<std::string>("leadId"), arg<std::string>("sessionId")),
              [](CallingWindow w, ControlHost& host, std::string lead_id, std::string session_id) {
                return host.attach_worker(w.label, lead_id, session_id);
              });

// Saving and loading are handed the session store and the lead's id, not ControlHost, so no lead
// has to be enabled here.
ORVEX_COMMAND(control_save, blocking,
              params(state<session_store::SessionStore>("store"), arg<std::string>("leadId"), arg<std::string>("state")),
              [](session_store::SessionStore& store, std::string lead_id, std::string run_state) {
                return orchestration_run_save(store, lead_id, run_state);
              });

ORVEX_COMMAND(control_load, blocking, params(state<session_store::SessionStore>("store"), arg<std::string>("leadId")),
              [](session_store::SessionStore& store, std::string lead_id) {
                return orchestration_run_load(store, lead_id);
              });

ORVEX_COMMAND(app_cli_path, sync, params(), [] { return current_exe_path_text(); });

ORVEX_COMMAND(control_scopes, sync, params(arg<std::string>("cwd"), arg<std::vector<std::string>>("files")),
              [](std::string cwd, std::vector<std::string> files) { return resolve_write_scopes(cwd, files); });

ORVEX_COMMAND(control_write_path, sync, params(arg<std::string>("path")),
              [](std::string path) { return resolve_write_path(path); });

}  // namespace
}  // namespace orvex::control
