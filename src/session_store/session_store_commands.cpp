// The webview commands of the session store, each run on the blocking pool
// (the search cancel runs in its command task).
#include <optional>
#include <string>
#include <vector>

#include "commands/command.h"
#include "framework/app.h"
#include "platform/app_paths.h"
#include "session_metadata/session_metadata_store.h"
#include "session_panel/session_panel_store.h"
#include "session_store/orchestration.h"
#include "session_store/session_store.h"

namespace orvex::commands {
namespace {

using session_store::InFlightSession;
using session_store::SessionSearchOptions;
using session_store::SessionStore;
using session_store::SessionUpsert;
using Store = SessionStore;

}  // namespace

// There are three outcomes: a session, an empty value, or an error. The empty value counts as a
// success, so the webview must check for it.
ORVEX_COMMAND(session_get, blocking, params(state<Store>("store"), arg<std::string>("sessionId")),
              [](Store& store, std::string session_id) { return store.get(session_id); });

// Only stepId may be absent. It goes on as an empty optional, not as empty text, so the store can
// tell the two apart.
ORVEX_COMMAND(session_tool_detail, blocking,
              params(state<Store>("store"), arg<std::string>("sessionId"), arg<std::string>("blockId"),
                     arg<std::optional<std::string>>("stepId")),
              [](Store& store, std::string session_id, std::string block_id, std::optional<std::string> step_id) {
                return store.tool_detail(session_id, block_id, step_id);
              });

// The folder goes to the store exactly as the webview sent it; nothing is trimmed or expanded
// here.
ORVEX_COMMAND(session_list_by_project, blocking, params(state<Store>("store"), arg<std::string>("cwd")),
              [](Store& store, std::string cwd) { return store.list_by_project(cwd); });

ORVEX_COMMAND(session_list_linked, blocking, params(state<Store>("store")),
              [](Store& store) { return store.list_linked(); });

ORVEX_COMMAND(session_list_scratch, blocking, params(state<Store>("store")),
              [](Store& store) { return store.list_scratch(); });

ORVEX_COMMAND(session_list_sidechats, blocking, params(state<Store>("store")),
              [](Store& store) { return store.list_sidechats(); });

// The options are decoded as one record before the store is touched, so options that can't be
// decoded never reach the search.
ORVEX_COMMAND(session_search, blocking, params(state<Store>("store"), arg<SessionSearchOptions>("options")),
              [](Store& store, SessionSearchOptions options) { return store.search(options); });

// Takes no store and no pool thread, so it can run while a search occupies both a pool thread and
// a reader's lock. The owner text is what ties it to a search, and the webview gets no word on
// whether one was running.
ORVEX_COMMAND(cancel_session_search, async, params(arg<std::string>("searchOwner")),
              [](std::string owner) { session_store::cancel_session_search_run(owner); });

// The record is moved, not copied, because its blocks can hold a whole conversation. The store
// checks it before it takes the writer, so a bad record fails without waiting for other writes.
ORVEX_COMMAND(session_upsert, blocking, params(state<Store>("store"), arg<SessionUpsert>("session")),
              [](Store& store, SessionUpsert session) { return store.upsert(std::move(session)); });

// Takes the wanted value and is no toggle, so sending the same call twice asks for the same state.
// A save through session_upsert leaves the pinned column of an existing row alone, which is why
// the flag has a command of its own.
ORVEX_COMMAND(session_set_pinned, blocking,
              params(state<Store>("store"), arg<std::string>("sessionId"), arg<bool>("pinned")),
              [](Store& store, std::string session_id, bool pinned) { return store.set_pinned(session_id, pinned); });

// As with the pin, a save doesn't write the archived column of an existing row, so the flag is
// changed here and not through the record.
ORVEX_COMMAND(session_set_archived, blocking,
              params(state<Store>("store"), arg<std::string>("sessionId"), arg<bool>("archived")),
              [](Store& store, std::string session_id, bool archived) {
                return store.set_archived(session_id, archived);
              });

// The item may be absent, and the empty optional is passed on. A save writes the linked item of
// its own record too, so later records must carry the new item or the next save replaces it.
ORVEX_COMMAND(session_set_linked_work_item, blocking,
              params(state<Store>("store"), arg<std::string>("sessionId"),
                     arg<std::optional<json::Value>>("linkedWorkItem")),
              [](Store& store, std::string session_id, std::optional<json::Value> item) {
                return store.set_linked_work_item(session_id, item);
              });

// Both folders are plain strings, so swapping them would still compile; the order is from, then
// to, here and in the store.
ORVEX_COMMAND(session_rebase_project, blocking,
              params(state<Store>("store"), arg<std::string>("fromCwd"), arg<std::string>("toCwd")),
              [](Store& store, std::string from_cwd, std::string to_cwd) {
                return store.rebase_project(from_cwd, to_cwd);
              });

ORVEX_COMMAND(session_delete, blocking,
              params(app(), state<Store>("store"), arg<std::string>("sessionId"),
                     arg<std::vector<std::string>>("imagePaths")),
              [](AppHandle handle, Store& store, std::string session_id, std::vector<std::string> image_paths) {
                // A failed lookup of the data folder doesn't stop the delete: the store then gets
                // an empty path in its place.
                auto data = platform::app_data_folder();
                return store.delete_session(handle.app(), data.ok() ? data.value() : std::filesystem::path(),
                                            session_id, std::move(image_paths));
              });

// An empty list is a valid argument and goes to the store like any other.
ORVEX_COMMAND(session_set_in_flight, blocking,
              params(state<Store>("store"), arg<std::vector<InFlightSession>>("sessions")),
              [](Store& store, std::vector<InFlightSession> sessions) { return store.set_in_flight(sessions); });

ORVEX_COMMAND(session_list_in_flight, blocking, params(state<Store>("store")),
              [](Store& store) { return store.list_in_flight(); });

ORVEX_COMMAND(session_take_in_flight, blocking, params(state<Store>("store")),
              [](Store& store) { return store.take_in_flight(); });

// A missing snapshot is an empty success, so the webview can tell it from a failed read.
ORVEX_COMMAND(workspace_get_snapshot, blocking, params(state<Store>("store")),
              [](Store& store) { return store.get_workspace_snapshot(); });

// Takes any JSON value: its shape is not checked here, so a change of layout in the webview needs
// no change in this command.
ORVEX_COMMAND(workspace_set_snapshot, blocking, params(state<Store>("store"), arg<json::Value>("snapshot")),
              [](Store& store, json::Value snapshot) { return store.set_workspace_snapshot(snapshot); });

// The store's latency: waits for the writer and releases it at once.
ORVEX_COMMAND(perf_ping_db, blocking, params(state<Store>("store")), [](Store& store) { return store.ping(); });

// The panel functions own no connection of their own here; they are handed the session store and
// work through it.
ORVEX_COMMAND(session_panel_get, blocking, params(state<Store>("store"), arg<std::string>("sessionId")),
              [](Store& store, std::string session_id) {
                return session_panel::session_panel_store_get(store, session_id);
              });

// Unlike the read above, the save is also given the app, so both the handle and the store must be
// there when it runs.
ORVEX_COMMAND(session_panel_save, blocking,
              params(app(), state<Store>("store"), arg<records::SessionPanelSave>("panel")),
              [](AppHandle handle, Store& store, records::SessionPanelSave panel) {
                return session_panel::session_panel_store_save(handle.app(), store, panel);
              });

ORVEX_COMMAND(session_metadata_list, blocking, params(state<Store>("store")),
              [](Store& store) { return session_metadata::session_metadata_store_list(store); });

// Needs the app as well as the store, while the list above makes do with the store.
ORVEX_COMMAND(session_metadata_upsert, blocking,
              params(app(), state<Store>("store"), arg<records::SessionMetadataUpsert>("metadata")),
              [](AppHandle handle, Store& store, records::SessionMetadataUpsert metadata) {
                return session_metadata::session_metadata_store_upsert(handle.app(), store, metadata);
              });

}  // namespace orvex::commands
