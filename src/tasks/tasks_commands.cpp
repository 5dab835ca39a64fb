// The webview commands of the task store, each run on the blocking pool.
#include <filesystem>
#include <string>

#include "commands/command.h"
#include "platform/app_paths.h"
#include "session_store/session_store.h"
#include "tasks/tasks_store.h"

namespace orvex::commands {
namespace {

using Store = session_store::SessionStore;

}  // namespace

// The path that lists every task; a row that does not read is missing from the result and does not
// fail the command.
ORVEX_COMMAND(tasks_list, blocking, params(state<Store>("store")),
              [](Store& store) { return tasks::tasks_store_list(store); });

// A well-formed id that matches no task resolves to nothing, while an id the store's check refuses
// is an error.
ORVEX_COMMAND(tasks_get, blocking, params(state<Store>("store"), arg<std::string>("id")),
              [](Store& store, std::string id) { return tasks::tasks_store_get(store, id); });

ORVEX_COMMAND(tasks_upsert, blocking, params(state<Store>("store"), arg<records::TaskUpsert>("task")),
              [](Store& store, records::TaskUpsert task) { return tasks::tasks_store_upsert(store, task); });

ORVEX_COMMAND(tasks_delete, blocking, params(state<Store>("store"), arg<std::string>("id")),
              [](Store& store, std::string id) {
                // Without a data folder the delete still runs: the row goes, and the store is
                // handed an empty path in place of the folder.
                auto data = platform::app_data_folder();
                return tasks::tasks_store_delete(data.ok() ? data.value() : std::filesystem::path(), store, id);
              });

}  // namespace orvex::commands
