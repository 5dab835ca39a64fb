/*
 * Reads and writes a checkpoint folder's manifest, and treats one recorded for another working
 * folder as if there were none.
 */
#include "records/checkpoint_records.h"

namespace orvex::records {

Result<std::optional<Manifest>> read_manifest(const std::filesystem::path& folder) {
  return read_record_file<Manifest>(folder / "manifest.json");
}

bool records_folder(const std::string& recorded_cwd, const std::filesystem::path& folder) {
  // Symbolic links are not resolved. "/a//b" equals "/a/b", but "/a/b/" does not, as its trailing
  // slash adds an empty part.
  return std::filesystem::path(recorded_cwd) == folder;
}

Result<std::optional<Manifest>> read_manifest_for(const std::filesystem::path& checkpoint_folder,
                                                  const std::filesystem::path& cwd) {
  auto manifest = TRY(read_manifest(checkpoint_folder));
  if (manifest && !records_folder(manifest->cwd, cwd)) return std::optional<Manifest>();
  return manifest;
}

Status write_manifest(const std::filesystem::path& folder, const Manifest& manifest) {
  // The text is made first, so a manifest that cannot be converted leaves the old file alone.
  std::string text = TRY(json::to_pretty_json(manifest));
  return write_file_atomically(folder / "manifest.json", text);
}

}  // namespace orvex::records
