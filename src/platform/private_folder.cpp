/*
 * Creates an owner-only folder or vets one already there, and builds the per-user temporary folder
 * on that check.
 */
#include "platform/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/os_error.h"

namespace orvex::platform {

namespace fs = std::filesystem;

Status ensure_private_folder(const fs::path& dir) {
  auto failure = [&](const std::string& what) { return make_error(what + ": " + last_os_error_text()); };
  // EEXIST isn't a failure yet: a folder that was already there goes through the same checks as a
  // new one.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return failure("cannot create " + dir.string());
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return failure("cannot read " + dir.string());
  // lstat doesn't follow links, so a link fails S_ISDIR. Mode 0750 & 077 leaves 050 and is
  // refused; 0700 leaves 0.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return make_error("refusing " + dir.string() + ": it is not a private folder of this user");
  return ok_status();
}

fs::path user_temp_folder_path() {
  const char* tmp = std::getenv("TMPDIR");
  fs::path base = tmp && *tmp ? fs::path(tmp) : fs::path("/tmp");
  return base / ("orvex-" + std::to_string(::getuid()));
}

Result<fs::path> user_temp_folder() {
  fs::path dir = user_temp_folder_path();
  TRY_STATUS(ensure_private_folder(dir));
  return dir;
}

}  // namespace orvex::platform
