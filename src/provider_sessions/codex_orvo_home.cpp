#include "provider_sessions/codex_orvo_home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "common/atomic_file.h"
#include "common/home.h"
#include "common/utf8.h"
#include "harness/provider_accounts.h"
#include "platform/app_paths.h"
#include "platform/os_error.h"
#include "provider_sessions/codex_orvo_credentials.h"
#include "provider_sessions/codex_thread_files.h"

namespace orvex::provider_sessions {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 10> kPrivateStateNames = {
    "sessions", "archived_sessions", "session_index.jsonl", "history.jsonl", "log",
    "logs",     "tmp",               "shell_snapshots",     "memories",      "backups"};

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

Error fs_failure(const std::error_code& ec) { return make_error(fs_error_text(ec)); }

std::string path_display(const fs::path& path) { return utf8_lossy(path.native()); }

// A Codex run may have replaced the shared "auth.json" with a newer login of
// the same account; that login goes back to the normal home before the link
// is made anew.
Status keep_newer_orvo_login(const fs::path& source, const fs::path& destination) {
  if (destination.filename() != "auth.json") return ok_status();
  struct stat a {}, b {};
  if (::stat(source.c_str(), &a) != 0 || ::stat(destination.c_str(), &b) != 0) return ok_status();
  if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return ok_status();
  auto orvo = read_utf8_file(destination);
  auto normal = read_utf8_file(source);
  if (!codex_auth_account_id(orvo, normal)) return ok_status();
  return write_file_atomically(source, *orvo);
}

// A free name in `folder` for an entry called `name` that found its name
// taken there: "{name}.orvo", then "{name}.orvo-2" and so on.
fs::path free_name_in(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  fs::path candidate = folder / (name + ".orvo");
  for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n)
    candidate = folder / (name + ".orvo-" + std::to_string(n));
  return candidate;
}

// Moves one entry, copying it across file systems (the copy is removed again
// when it fails, so the entry is only ever in one whole place).
Status move_entry(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return ok_status();
  if (ec != std::errc::cross_device_link) return fs_failure(ec);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove_all(to, ignored);
    return fs_failure(ec);
  }
  fs::remove_all(from, ec);
  if (ec) return fs_failure(ec);
  return ok_status();
}

// A folder the orvo home made for itself before the normal home had one of
// that name: its entries join the normal home's folder (one whose name is
// taken there keeps both under a new name) and the emptied folder goes, so
// that it can be linked like the others.
Status fold_orvo_folder_into(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(destination, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    entries.push_back(it->path());
  if (ec) return fs_failure(ec);
  for (const fs::path& entry : entries) {
    const std::string name = utf8_lossy(entry.filename().native());
    fs::path target = source / entry.filename();
    if (fs::exists(fs::symlink_status(target, ec))) {
      target = free_name_in(source, name);
      std::cerr << "Orvo Codex storage: " << path_display(entry) << " is kept as " << path_display(target)
                << ", since " << path_display(source / entry.filename()) << " exists" << std::endl;
    }
    TRY_STATUS(move_entry(entry, target));
  }
  fs::remove(destination, ec);
  if (ec) return fs_failure(ec);
  return ok_status();
}

}  // namespace

bool is_shared_codex_entry(std::string_view name) {
  for (std::string_view own : kPrivateStateNames)
    if (name == own) return false;
  if (name.find(".sqlite") != std::string_view::npos) return false;
  if (ends_with(name, ".db") || ends_with(name, ".db-wal") || ends_with(name, ".db-shm")) return false;
  return name.rfind(".orvex-", 0) != 0;
}

Result<CodexOrvoHomes> codex_orvo_homes(const std::optional<std::string>& account_id) {
  const std::string id = account_id.value_or(harness::kDefaultAccountId);
  if (!harness::valid_provider_account_id(id)) return make_error(kInvalidCodexAccountId);
  CodexOrvoHomes homes;
  auto profile = TRY(harness::ensure_provider_account_profile("codex", id));
  if (profile) {
    homes.normal = *profile;
  } else if (const char* codex_home = std::getenv("CODEX_HOME"); codex_home && *codex_home) {
    homes.normal = codex_home;
  } else {
    auto home = resolve_home_dir();
    if (!home || home->empty()) return make_error("Could not find the Codex home directory");
    homes.normal = fs::path(*home) / ".codex";
  }
  fs::path data = TRY(platform::app_data_folder());
  homes.orvo = data / "codex-orvos" / id;
  return homes;
}

Status share_into_orvo_home(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(destination, ec))) {
    fs::path target = fs::read_symlink(destination, ec);
    if (!ec) {
      std::error_code e;
      if (target == source || fs::canonical(target, e) == source) return ok_status();
      return make_error("Unexpected link in Orvo Codex storage: " + path_display(destination));
    }
  }
  const fs::file_status held = fs::symlink_status(destination, ec);
  if (fs::is_directory(held) && fs::is_directory(source, ec)) {
    TRY_STATUS(fold_orvo_folder_into(source, destination));
  } else if (fs::exists(held)) {
    std::error_code a, b;
    if (!fs::is_regular_file(destination, a) || !fs::is_regular_file(source, b))
      return make_error("Unexpected entry in Orvo Codex storage: " + path_display(destination));
    TRY_STATUS(keep_newer_orvo_login(source, destination));
    fs::remove(destination, ec);
    if (ec) return fs_failure(ec);
  }
  if (fs::is_directory(source, ec)) {
    fs::create_directory_symlink(source, destination, ec);
    if (ec) return make_error("Could not share the Codex configuration directory: " + fs_error_text(ec));
    return ok_status();
  }
  if (!fs::is_regular_file(source, ec)) return ok_status();
  if (::link(source.c_str(), destination.c_str()) != 0)
    return make_error("Could not share Codex configuration: " + platform::last_os_error_text());
  return ok_status();
}

Status prepare_codex_orvo_home(const fs::path& normal, const fs::path& orvo) {
  std::error_code ec;
  fs::create_directories(normal, ec);
  if (ec) return make_error("Could not open the Codex account directory: " + fs_error_text(ec));
  fs::create_directories(orvo, ec);
  if (ec) return make_error("Could not create Orvo Codex storage: " + fs_error_text(ec));
  fs::path real_normal = fs::canonical(normal, ec);
  if (ec) return fs_failure(ec);
  fs::path real_orvo = fs::canonical(orvo, ec);
  if (ec) return fs_failure(ec);
  if (path_within(real_orvo, real_normal) || path_within(real_normal, real_orvo))
    return make_error("Orvo Codex storage must be separate from the normal Codex home");
  for (std::string_view name : kPrivateStateNames) {
    if (fs::is_symlink(fs::symlink_status(orvo / std::string(name), ec)))
      return make_error("Orvo Codex state must remain in its private storage directory");
  }
  fs::directory_iterator it(real_normal, ec);
  if (ec) return fs_failure(ec);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fs_failure(ec);
    std::string name = utf8_lossy(it->path().filename().native());
    if (!is_shared_codex_entry(name)) continue;
    TRY_STATUS(share_into_orvo_home(it->path(), orvo / it->path().filename()));
  }
  if (ec) return fs_failure(ec);
  if (!fs::exists(fs::symlink_status(real_normal / "auth.json", ec)) &&
      fs::exists(fs::symlink_status(orvo / "auth.json", ec))) {
    fs::remove(orvo / "auth.json", ec);
    if (ec) return fs_failure(ec);
  }
  fs::create_directories(real_normal / "secrets", ec);
  if (ec) return fs_failure(ec);
  TRY_STATUS(share_into_orvo_home(real_normal / "secrets", orvo / "secrets"));
  fs::create_directories(orvo / "sessions", ec);
  if (ec) return fs_failure(ec);
  return ok_status();
}

}  // namespace orvex::provider_sessions
