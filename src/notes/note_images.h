// Images of notes (and tasks) under the application-data folder: one folder
// per id in "note-assets", referred to from markdown as
// /note-assets/<id>/<stored file name>.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/sqlite.h"
#include "records/note_records.h"

namespace orvex::notes {

using records::NoteImageRef;

inline constexpr const char* kAssetsFolderName = "note-assets";
inline constexpr std::uint64_t kImageMaxBytes = 20971520;

// `app_data_dir`/note-assets/<id>, not created; "Invalid note id" for an id
// outside the store id rule.
Result<std::filesystem::path> notes_asset_folder(const std::filesystem::path& app_data_dir, std::string_view id);

// Copies the image at `source_path` ("~" expanded) into the id's folder as
// <nanoseconds>-<cleaned stem>.<lower-case extension> and gives its reference.
// Only regular files of at most 20 MiB named .png, .jpg, .jpeg, .gif, .webp or
// .svg are taken; a copy that fails leaves no partial file.
Result<NoteImageRef> notes_copy_image(const std::filesystem::path& app_data_dir, std::string_view note_id,
                                      const std::string& source_path);

// The absolute path of the stored file a reference names. The reference must
// be "/note-assets/<id>/<name>" with a plain file name; anything else is
// "Invalid note image path" (or "Invalid note id"); a missing file is "Note
// image was not found".
Result<std::string> notes_resolve_image_path(const std::filesystem::path& app_data_dir, std::string_view asset);

// Removes the id's folder with everything in it; a missing folder is success.
Status notes_remove_asset_folder(const std::filesystem::path& app_data_dir, std::string_view id);

// Whether a task or a note (of any kind) still holds the id, whose asset
// folder must then stay.
Result<bool> asset_id_in_use(sqlite::Connection& conn, std::string_view id);

// After a delete that removed a row and was committed: removes the id's asset
// folder unless `in_use`; a failure is written to standard error.
void remove_unused_asset_folder(const std::filesystem::path& app_data_dir, std::string_view id, bool in_use);

}  // namespace orvex::notes
