/*
 * Copies a file beside itself, a.json to a.json.bad; passing `ec` keeps a failed copy from
 * throwing.
 */
#include "records/unread_file.h"

#include <system_error>

namespace orvex::records {

void keep_unread_copy(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path copy = file;
  copy += ".bad";
  std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, ec);
}

}  // namespace orvex::records
