// The webview commands of the saved prompts; all four run on the blocking pool.
#include <string>

#include "commands/command.h"
#include "framework/app.h"
#include "prompts/prompts_store.h"
#include "session_store/session_store.h"

namespace orvex::commands {
namespace {
using Store = session_store::SessionStore;
}  // namespace

// Takes no app handle, since listing changes nothing that windows would need to hear about.
ORVEX_COMMAND(prompts_list, blocking, params(state<Store>("store")),
              [](Store& store) { return prompts::prompts_store_list(store); });

// The app handle is needed because a successful save is announced to the windows.
ORVEX_COMMAND(prompts_upsert, blocking,
              params(app(), state<Store>("store"), arg<records::SavedPromptUpsert>("prompt")),
              [](AppHandle handle, Store& store, records::SavedPromptUpsert prompt) {
                // `handle.app()` serves as the event emitter; the store function checks the prompt
                // before it writes.
                return prompts::prompts_store_upsert(handle.app(), store, prompt);
              });

// Also takes the app handle, for the announcement that follows a successful delete.
ORVEX_COMMAND(prompts_delete, blocking, params(app(), state<Store>("store"), arg<std::string>("id")),
              [](AppHandle handle, Store& store, std::string id) {
                return prompts::prompts_store_delete(handle.app(), store, id);
              });

// Counting a use emits no event, so only the store is needed.
ORVEX_COMMAND(prompts_mark_used, blocking, params(state<Store>("store"), arg<std::string>("id")),
              [](Store& store, std::string id) { return prompts::prompts_store_mark_used(store, id); });

}  // namespace orvex::commands
