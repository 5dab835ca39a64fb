/*
 * Sets the JSON flag hasTrustDialogAccepted for one folder under "projects" in Claude Code's
 * configuration file. trust_claude_folder finds the file, turns the folder into its key forms and
 * computes the new text once without a lock, so a missing, unreadable or already trusting file is
 * answered without touching the lock folder. When an edit is needed it takes that lock, reads and
 * computes again, and replaces the file by rename. Helpers report through FolderTrustOutcome,
 * where an empty optional or a string means the work goes on.
 */
#include "claude_folder_trust/claude_folder_trust.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <variant>

#include "common/home.h"
#include "common/text.h"
#include "common/uuid.h"
#include "json/ordered_object.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/environment.h"

namespace orvex::claude_folder_trust {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A function-local static is built on first use, so callers do not depend on the initialisation
// order of other globals. Threads of this process queue here instead of using up the lock folder's
// wait against each other.
std::mutex& process_lock() {
  static std::mutex lock;
  return lock;
}

std::optional<std::string> non_empty_env(const char* name) {
  auto value = platform::env_var(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// Gives nothing when the home directory is unknown, even if a folder was passed in. A config_dir
// that is present but empty skips the environment variable and selects the default under home; the
// variable counts when config_dir is absent altogether.
std::optional<fs::path> config_file(const std::optional<fs::path>& config_dir) {
  auto home = resolve_home_dir();
  if (!home) return std::nullopt;
  fs::path folder;
  bool own_folder = true;
  if (config_dir && !config_dir->empty()) folder = *config_dir;
  else if (auto env = non_empty_env("CLAUDE_CONFIG_DIR"); env && !config_dir) folder = *env;
  else {
    folder = fs::path(*home) / ".claude";
    own_folder = false;
  }
  std::error_code ec;
  // An existing .config.json inside the folder wins over the other names.
  if (fs::exists(folder / ".config.json", ec)) return folder / ".config.json";
  const char* name = non_empty_env("CLAUDE_CODE_CUSTOM_OAUTH_URL") ? ".claude-custom-oauth.json" : ".claude.json";
  // With a folder of its own the file lies inside it, as in /x/.claude.json for /x. By default it
  // lies in the home directory itself, beside .claude and not inside it.
  return (own_folder ? folder : fs::path(*home)) / name;
}

struct ReadFile {
  std::string text;
  fs::path resolved;
};

// An empty return means success with `out` filled; otherwise the value is the outcome to hand
// back. A path that does not exist is Missing, while other errors and anything but a regular file
// are Failed.
std::optional<FolderTrustOutcome> read_config(const fs::path& file, ReadFile& out) {
  std::error_code ec;
  fs::file_status entry = fs::symlink_status(file, ec);
  if (ec || entry.type() == fs::file_type::not_found)
    return ec && ec != std::errc::no_such_file_or_directory ? FolderTrustOutcome::Failed : FolderTrustOutcome::Missing;
  fs::path path = file;
  if (fs::is_symlink(entry)) {
    // The link is resolved so that the later rename replaces the file it points to and leaves the
    // link in place. A dangling link counts as Missing.
    path = fs::canonical(file, ec);
    if (ec) return ec == std::errc::no_such_file_or_directory ? FolderTrustOutcome::Missing : FolderTrustOutcome::Failed;
  }
  fs::file_status status = fs::symlink_status(path, ec);
  if (ec) return ec == std::errc::no_such_file_or_directory ? FolderTrustOutcome::Missing : FolderTrustOutcome::Failed;
  if (!fs::is_regular_file(status)) return FolderTrustOutcome::Failed;
  std::ifstream in(path, std::ios::binary);
  if (!in) return FolderTrustOutcome::Failed;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return FolderTrustOutcome::Failed;
  out.text = std::move(buffer).str();
  if (utf8_error_text(out.text)) return FolderTrustOutcome::Failed;
  out.resolved = std::move(path);
  return std::nullopt;
}

// Member values are written as their raw text, so nested content keeps its formatting. Depth sets
// the indentation: at depth 1 members start after 4 spaces and the closing brace after 2.
std::string render_json_object(const std::vector<json::OrderedJsonObject::Member>& members, int depth) {
  if (members.empty()) return "{}";
  std::string out = "{\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i > 0) out += ",\n";
    out.append(2 * (depth + 1), ' ');
    json::append_quoted(out, members[i].key);
    out += ": ";
    out += members[i].raw;
  }
  out += '\n';
  out.append(2 * depth, ' ');
  out += '}';
  return out;
}

// Text that does not open with a brace, such as an array or null, is turned away before parsing.
std::optional<json::OrderedJsonObject> object_of(std::string_view raw) {
  if (!trim_unicode_space(raw).starts_with('{')) return std::nullopt;
  auto parsed = json::OrderedJsonObject::parse(raw);
  if (!parsed) return std::nullopt;
  return std::move(parsed).value();
}

// Only the JSON boolean true counts. A string "true", a missing member or an unparsable value
// reads as not trusted.
bool trusted(const std::string& raw) {
  auto value = json::parse(raw);
  if (!value) return false;
  const json::Value* accepted = value->find("hasTrustDialogAccepted");
  return accepted != nullptr && accepted->is_bool() && accepted->as_bool();
}

// The new text, or nothing to change (Unchanged) or Failed.
std::variant<std::string, FolderTrustOutcome> compute(const std::string& text, const std::vector<std::string>& keys) {
  auto top = object_of(text);
  // A file whose top level or "projects" value is not an object is refused, so unexpected content
  // is not overwritten. A missing "projects" simply starts empty.
  if (!top) return FolderTrustOutcome::Failed;
  json::OrderedJsonObject projects;
  if (const std::string* raw = top->find("projects")) {
    auto parsed = object_of(*raw);
    if (!parsed) return FolderTrustOutcome::Failed;
    projects = std::move(*parsed);
  }
  // One trusted key form is enough to leave the file alone; the flag is written under every form
  // only when none of them has it.
  for (const std::string& key : keys)
    if (const std::string* raw = projects.find(key); raw && trusted(*raw)) return FolderTrustOutcome::Unchanged;
  for (const std::string& key : keys) {
    json::OrderedJsonObject project;
    // Existing members of the project are carried over. An entry that is not an object is replaced
    // by one holding just the flag.
    if (const std::string* raw = projects.find(key))
      if (auto parsed = object_of(*raw)) project = std::move(*parsed);
    project.set("hasTrustDialogAccepted", "true");
    projects.set(key, render_json_object(project.members(), 2));
  }
  top->set("projects", render_json_object(projects.members(), 1));
  return render_json_object(top->members(), 0) + "\n";
}

bool write_file_replacing(const fs::path& target, const std::string& text) {
  // The temporary file sits in the target's own directory, so the rename stays on one file system
  // and readers see either the old or the new content. The UUID keeps writers from sharing a name.
  const fs::path temporary = target.string() + ".orvex-trust-" + new_uuid_v4() + ".tmp";
  auto fail = [&] {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  };
  {
    // The inner scope closes the stream before the permissions are set and the file is renamed.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) return fail();
  }
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) return fail();
  // The rename puts a new file in place, so the old permission bits are copied first; otherwise
  // the result would get the process's default mode.
  if (::chmod(temporary.c_str(), info.st_mode & 07777) != 0) return fail();
  bool renamed = false;
  // Four attempts, with at most 170 ms of sleep between them in total.
  for (auto wait : {0ms, 20ms, 50ms, 100ms}) {
    std::this_thread::sleep_for(wait);
    if (std::rename(temporary.c_str(), target.c_str()) == 0) {
      renamed = true;
      break;
    }
  }
  std::error_code ignored;
  // Removes the leftover after failed renames; after a successful one there is nothing under this
  // name.
  fs::remove(temporary, ignored);
  return renamed;
}

std::string key_text(const fs::path& path) {
  std::string text = path.string();
  for (char& c : text)
    if (c == '\\') c = '/';
  if (text.starts_with("//?/UNC/")) text = "//" + text.substr(8);
  else if (text.starts_with("//?/")) text = text.substr(4);
  // GLib returns null for text that is not valid UTF-8, and the key then stays unnormalised.
  if (gchar* nfc = g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC)) {
    text = nfc;
    g_free(nfc);
  }
  while (text.size() > 1 && text.back() == '/' && text[text.size() - 2] != ':') text.pop_back();
  return text;
}

// The tool's lock folder: its holder touches it while it holds it, and a
// folder untouched for longer than kStaleLock was left by a process that
// died holding it (the tool itself then takes it over, as done here).
constexpr auto kLockWait = 2s;
constexpr auto kLockStep = 50ms;
// Nothing here touches the lock folder again after creating it, so work done under the lock must
// stay well below this limit.
constexpr auto kStaleLock = 10s;

bool lock_is_stale(const fs::path& lock) {
  std::error_code ec;
  const auto touched = fs::last_write_time(lock, ec);
  return !ec && fs::file_time_type::clock::now() - touched > kStaleLock;
}

// mkdir either creates the folder or fails, so one contender wins. An error other than EEXIST
// gives up at once, and the caller reports that as LockBusy too.
bool take_lock(const fs::path& lock) {
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    if (::mkdir(lock.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
    // After removing a stale folder the loop tries mkdir again immediately, as another process may
    // create it first. If the removal fails, waiting goes on until the deadline.
    if (lock_is_stale(lock) && ::rmdir(lock.c_str()) == 0) continue;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kLockStep);
  }
}

}  // namespace

std::vector<std::string> folder_key_forms(const std::string& folder) {
  std::vector<std::string> forms;
  auto add = [&](const fs::path& p) {
    std::string form = key_text(p);
    if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(std::move(form));
  };
  if (folder.empty()) return forms;
  std::error_code ec;
  // The lexical form keeps symbolic links and the canonical one resolves them, so a linked folder
  // yields two keys. A folder that does not exist can yield just the lexical one.
  fs::path absolute = fs::absolute(folder, ec);
  if (!ec) add(absolute.lexically_normal());
  fs::path real = fs::canonical(folder, ec);
  if (!ec) add(real);
  return forms;
}

FolderTrustOutcome trust_claude_folder(const std::optional<fs::path>& config_dir, const std::string& folder) {
  std::lock_guard guard(process_lock());
  auto file = config_file(config_dir);
  if (!file) return FolderTrustOutcome::Missing;
  const std::vector<std::string> keys = folder_key_forms(folder);
  if (keys.empty()) return FolderTrustOutcome::Unchanged;
  ReadFile first;
  if (auto outcome = read_config(*file, first)) return *outcome;
  auto computed = compute(first.text, keys);
  if (auto* outcome = std::get_if<FolderTrustOutcome>(&computed)) return *outcome;

  const fs::path lock = file->string() + ".lock";
  if (!take_lock(lock)) return FolderTrustOutcome::LockBusy;
  FolderTrustOutcome result = FolderTrustOutcome::Failed;
  // The file may have changed between the first read and taking the lock. Writing the first result
  // would drop that change, so the edit is computed from fresh text.
  ReadFile fresh;
  if (auto outcome = read_config(*file, fresh)) {
    result = *outcome;
  } else {
    auto again = compute(fresh.text, keys);
    if (auto* outcome = std::get_if<FolderTrustOutcome>(&again)) result = *outcome;
    else result = write_file_replacing(fresh.resolved, std::get<std::string>(again)) ? FolderTrustOutcome::Written
                                                                                      : FolderTrustOutcome::Failed;
  }
  ::rmdir(lock.c_str());
  return result;
}

}  // namespace orvex::claude_folder_trust
