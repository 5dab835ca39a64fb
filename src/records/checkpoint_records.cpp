#include "records/checkpoint_records.h"

namespace orvex::records {

Result<std::optional<Manifest>> read_manifest(const std::filesystem::path& folder) {
  return read_record_file<Manifest>(folder / "manifest.json");
}

Status write_manifest(const std::filesystem::path& folder, const Manifest& manifest) {
  std::string text = TRY(json::to_pretty_json(manifest));
  return write_file_atomically(folder / "manifest.json", text);
}

}  // namespace orvex::records
