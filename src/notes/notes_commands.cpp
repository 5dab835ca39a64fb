// The webview commands of the note store and the note images. All but
// `notes_image_path` (run in its command task) run on the blocking pool.
#include <filesystem>
#include <optional>
#include <string>

#include "commands/command.h"
#include "mobile_tools/mobile_tools_notify.h"
#include "notes/note_images.h"
#include "notes/notes_store.h"
#include "platform/app_paths.h"
#include "session_store/session_store.h"

namespace orvex::commands {
namespace {

using Store = session_store::SessionStore;

// The application-data folder, or empty when it cannot be resolved (deletes
// then leave image folders alone).
std::filesystem::path data_folder_or_empty() {
  auto data = platform::app_data_folder();
  return data.ok() ? data.value() : std::filesystem::path();
}

}  // namespace

ORVEX_COMMAND(notes_list, blocking, params(state<Store>("store")), [](Store& store) { return store.read_notes_list(); });

ORVEX_COMMAND(notes_get, blocking, params(state<Store>("store"), arg<std::string>("id")),
              [](Store& store, std::string id) { return notes::notes_store_get(store, id); });

// The phones hear of a saved note from here, once the body has released the writer.
ORVEX_COMMAND(notes_upsert, blocking, params(state<Store>("store"), arg<records::NoteUpsert>("note")),
              [](Store& store, records::NoteUpsert note) {
                auto saved = notes::notes_store_upsert(store, note, notes::kNoteKind, std::nullopt);
                if (saved.ok()) mobile_tools::mobile_tools_notify_changed("notes");
                return saved;
              });

ORVEX_COMMAND(notes_delete, blocking, params(state<Store>("store"), arg<std::string>("id")),
              [](Store& store, std::string id) {
                return notes::notes_store_delete(data_folder_or_empty(), store, id);
              });

ORVEX_COMMAND(notes_save_image, blocking, params(arg<std::string>("noteId"), arg<std::string>("sourcePath")),
              [](std::string note_id, std::string source_path) -> Result<records::NoteImageRef> {
                auto data = TRY(platform::app_data_folder());
                return notes::notes_copy_image(data, note_id, source_path);
              });

ORVEX_COMMAND(notes_image_path, async, params(arg<std::string>("asset")),
              [](std::string asset) -> Result<std::string> {
                auto data = TRY(platform::app_data_folder());
                return notes::notes_resolve_image_path(data, asset);
              });

}  // namespace orvex::commands
