// The webview commands of the artifact store, all on the blocking pool.
#include <optional>
#include <string>

#include "artifacts/artifacts_store.h"
#include "commands/command.h"
#include "framework/app.h"
#include "session_store/session_store.h"

namespace orvex::commands {
namespace {

using Store = session_store::SessionStore;

}  // namespace

// The records carry the full bodies, not just titles, so the reply grows with everything stored.
ORVEX_COMMAND(artifacts_list, blocking, params(state<Store>("store")),
              [](Store& store) { return artifacts::artifacts_store_list(store); });

// A malformed id is an error, while a well-formed id without an artifact gives an empty result.
ORVEX_COMMAND(artifacts_get, blocking, params(state<Store>("store"), arg<std::string>("id")),
              [](Store& store, std::string id) { return artifacts::artifacts_store_get(store, id); });

// The reply takes its id and times from the stored note, not from the argument.
ORVEX_COMMAND(artifacts_upsert, blocking, params(state<Store>("store"), arg<records::ArtifactUpsert>("artifact")),
              [](Store& store, records::ArtifactUpsert artifact) {
                return artifacts::artifacts_store_upsert(store, artifact);
              });

// Needs the app handle because the store announces the deletion through it.
ORVEX_COMMAND(artifacts_delete, blocking, params(app(), state<Store>("store"), arg<std::string>("id")),
              [](AppHandle handle, Store& store, std::string id) {
                return artifacts::artifacts_store_delete(handle.app(), store, id);
              });

}  // namespace orvex::commands
