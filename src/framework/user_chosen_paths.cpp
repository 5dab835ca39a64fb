/*
 * Keeps one process-wide record, guarded by a mutex, of the paths passed to the two note
 * functions, and answers the two checks by comparing normalised path text against it.
 */
#include "framework/user_chosen_paths.h"

#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace orvex::framework {

namespace {

struct Chosen {
  std::mutex mutex;
  std::set<std::string> opened;
  std::optional<std::string> save;
};

Chosen& chosen() {
  static Chosen c;
  return c;
}

// Works on the text alone: "/a/./b/../c" becomes "/a/c", but links are not resolved and a relative
// path is not made absolute, so such spellings do not match.
std::string key_of(const std::filesystem::path& path) { return path.lexically_normal().string(); }

}  // namespace

void note_opened_path(std::string_view path) {
  if (path.empty()) return;
  std::lock_guard lock(chosen().mutex);
  chosen().opened.insert(key_of(std::filesystem::path(path)));
}

void note_save_path(std::string_view path) {
  if (path.empty()) return;
  std::lock_guard lock(chosen().mutex);
  chosen().save = key_of(std::filesystem::path(path));
}

bool is_opened_path(const std::filesystem::path& path) {
  std::lock_guard lock(chosen().mutex);
  return chosen().opened.count(key_of(path)) > 0;
}

bool is_save_path(const std::filesystem::path& path) {
  std::lock_guard lock(chosen().mutex);
  return chosen().save && *chosen().save == key_of(path);
}

}  // namespace orvex::framework
