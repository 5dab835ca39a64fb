/*
 * Looks after captured images from their creation to their removal. Each capture sits in its own
 * folder, named after the process that made it, under a private root. The capture command hides
 * the composer, runs the region tool, records the saved path in the shared set and brings the
 * composer back. From there a capture is either released, which deletes it, or persisted, which
 * copies it into the app's data and drops the original; both work under the set's lock and delete
 * just the paths recorded there. Folders left by ended processes are removed by the start-up
 * clean-up, judged by name and age.
 */
#include "quick_composer/screenshots.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "commands/command.h"
#include "quick_composer/quick_composer.h"
#include "common/uuid.h"
#include "platform/app_paths.h"
#include "platform/private_folder.h"
#include "quick_composer/on_main.h"
#include "quick_composer/screen_clip.h"

namespace orvex::quick_composer {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int error) { return std::generic_category().message(error); }

// Checks the 8-4-4-4-12 layout in either letter case; the version digit is not looked at.
bool is_uuid(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

// "{pid}-{uuid}" gives the pid; nothing for any other name.
std::optional<long long> capture_owner(const std::string& name) {
  std::size_t dash = name.find('-');
  if (dash == std::string::npos) return std::nullopt;
  std::string_view pid(name.data(), dash);
  if (!pid.empty() && pid.front() == '+') pid.remove_prefix(1);
  // Ten digits are enough for any 32-bit number and cannot overflow the 64-bit sum. For "4242-"
  // followed by a UUID the result is 4242; "9999999999-" has few enough digits but fails the range
  // test below.
  if (pid.empty() || pid.size() > 10) return std::nullopt;
  long long value = 0;
  for (char c : pid) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 0xFFFFFFFFLL || !is_uuid(std::string_view(name).substr(dash + 1))) return std::nullopt;
  return value;
}

// Signal 0 delivers nothing and just tests for existence; EPERM means that the process exists but
// belongs to another user. Zero is ruled out because kill would take it as the caller's own
// process group, and numbers past the signed 32-bit range because they would not survive the cast.
bool process_alive(long long pid) { return pid > 0 && pid <= 0x7FFFFFFF && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

}  // namespace

// A relative or empty XDG_RUNTIME_DIR is passed over. The temporary folder is shared between
// users, so the name there carries the user id to keep their roots apart.
Result<fs::path> captures_root() {
  fs::path root;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && fs::path(runtime).is_absolute()) {
    root = fs::path(runtime) / "orvex-captures";
  } else {
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) return make_error(ec.message());
    root = temp / ("orvex-captures-" + std::to_string(::getuid()));
  }
  TRY_STATUS(platform::ensure_private_folder(root));
  return root;
}

Result<fs::path> new_capture_folder() {
  fs::path root = TRY(captures_root());
  // The name must keep the form that capture_owner parses, or the clean-up would never recognise
  // the folder.
  fs::path folder = root / (std::to_string(::getpid()) + "-" + new_uuid_v4());
  // mkdir fails on an existing name, so success means that the folder is new.
  if (::mkdir(folder.c_str(), 0700) != 0) return make_error(errno_text(errno) + ": " + folder.string());
  return folder;
}

void register_capture(Captures& captures, const std::string& path) {
  std::lock_guard lock(captures.lock);
  captures.paths.insert(path);
}

// rmdir removes the folder only if it is empty, so one that holds anything else stays. Failures
// are ignored, as for a file that is already gone.
void delete_capture_file(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  ::rmdir(file.parent_path().c_str());
}

void release_capture(Captures& captures, const std::string& path) {
  std::lock_guard lock(captures.lock);
  // The path comes from the page, so erasing it from the set doubles as the permission to delete:
  // an unknown path, or one released before, does nothing.
  if (captures.paths.erase(path)) delete_capture_file(path);
}

// Works in two passes: first every recorded capture is copied, then the list is rewritten and the
// originals deleted. If a copy fails, the copies made so far are removed, while the originals and
// their records stay, so the caller can try again. Attachments that are not recorded captures pass
// through unchanged. The lock is held throughout, so release_capture cannot delete a source during
// its copy.
Result<std::vector<records::QuickAttachment>> persist_quick_captures_into(Captures& captures, const fs::path& app_data,
                                                                          std::vector<records::QuickAttachment> list) {
  fs::path base = app_data / "attachments" / "quick-captures";
  std::lock_guard lock(captures.lock);
  if (captures.paths.empty()) return list;
  std::vector<std::pair<std::size_t, fs::path>> copies;
  std::optional<std::string> failure;
  for (std::size_t i = 0; i < list.size() && !failure; ++i) {
    if (!captures.paths.count(list[i].path)) continue;
    fs::path folder = base / new_uuid_v4();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
      failure = ec.message();
      break;
    }
    fs::path target = folder / k_capture_file;
    // Noted before the copy starts, so that a partly written target is also removed on failure.
    copies.emplace_back(i, target);
    fs::copy_file(list[i].path, target, fs::copy_options::none, ec);
    if (ec) failure = ec.message();
  }
  if (failure) {
    for (const auto& [index, target] : copies) delete_capture_file(target);
    return make_error(*failure);
  }
  for (const auto& [index, target] : copies) {
    std::string old = list[index].path;
    list[index].path = target.string();
    // If the same capture is listed twice, each entry gets its own copy; the second erase finds
    // nothing, so the original is deleted once.
    if (captures.paths.erase(old)) delete_capture_file(old);
  }
  return list;
}

Result<std::vector<records::QuickAttachment>> persist_quick_captures(Captures& captures,
                                                                     std::vector<records::QuickAttachment> list) {
  fs::path app_data = TRY(platform::app_data_folder());
  return persist_quick_captures_into(captures, app_data, std::move(list));
}

// Skips names that are not of the capture form and folders whose owner still runs. The time is a
// parameter in seconds since the epoch, to match the folder's st_mtime.
void quick_captures_cleanup_in(const fs::path& root, long long now_seconds) {
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  if (ec) return;
  for (const fs::directory_entry& entry : it) {
    std::string name = entry.path().filename().string();
    std::optional<long long> owner = capture_owner(name);
    if (!owner || process_alive(*owner)) continue;
    struct stat st {};
    // lstat does not follow links, so a symbolic link with a fitting name is left alone.
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    long long age = now_seconds - static_cast<long long>(st.st_mtime);
    // A folder dated in the future has a negative age and is kept.
    if (age < 0 || age < k_capture_max_age_seconds) continue;
    delete_capture_file(entry.path() / k_capture_file);
  }
}

void quick_captures_cleanup() {
  Result<fs::path> root = captures_root();
  if (!root) return;
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  quick_captures_cleanup_in(*root, now.count());
}

// --- commands --------------------------------------------------------------------

ORVEX_COMMAND(quick_composer_release_capture, commands::sync,
              params(commands::webview_window(), commands::state<Captures>("captures"),
                     commands::arg<std::vector<std::string>>("paths")),
              [](commands::CallingWindow caller, Captures& captures, std::vector<std::string> paths) -> Status {
                if (caller.label != "quick-composer") return make_error("Invalid capture owner.");
                for (const std::string& path : paths) release_capture(captures, path);
                return ok_status();
              });

namespace {

// The region tool's command: quick-composer.json's, else a default found on PATH.
Result<std::vector<std::string>> capture_command() {
  fs::path app_data = TRY(platform::app_data_folder());
  const char* path = std::getenv("PATH");
  return region_capture_command(app_data / k_settings_file, path ? path : "");
}

// Expects state.capturing to be set by the caller, and clears it on each return path; left set, it
// would block both the shortcut and further captures. It waits for the main thread, so it must run
// on another one.
Result<std::optional<std::string>> capture_with(framework::App& app, Captures& captures, QuickComposerState& state) {
  Result<bool> hidden = wait_on_main<bool>(
      app,
      [&app]() -> Result<bool> {
        framework::Window* composer = app.window(k_composer_label);
        if (!composer) return make_error("The composer is no longer open.");
        quick_composer_hide(app);
        return true;
      },
      "The composer could not be hidden.");
  if (!hidden) {
    state.capturing.store(false);
    return make_error(hidden.error());
  }
  // The inner function turns an early return into a value, so a failed command lookup or clip
  // still reaches the code below that brings the composer back.
  Result<std::optional<std::string>> taken = [&]() -> Result<std::optional<std::string>> {
    Result<std::vector<std::string>> command = capture_command();
    if (!command) return make_error("Could not open Windows screen capture: " + command.error());
    return take_screen_clip(*command, pasteboard::app_main_poster(app));
  }();
  // Recorded before the path is returned, so the page can release or persist it at once.
  if (taken && *taken) register_capture(captures, **taken);
  const bool posted = app.post_to_main([&app] {
    if (framework::Window* composer = app.window(k_composer_label)) window_bring_to_front(*composer);
  });
  state.capturing.store(false);
  if (!posted) {
    // With the event loop gone the path will not be handed back, so the file is deleted here.
    if (taken && *taken) release_capture(captures, **taken);
    return make_error("the event loop has ended");
  }
  return taken;
}

}  // namespace

// Hides the composer, lets the region tool put a screen region on the
// clipboard, saves it as the capture whose path the page attaches, and
// shows the composer again whatever came of it.
ORVEX_COMMAND(quick_composer_capture, commands::blocking,
              params(commands::app(), commands::webview_window(), commands::state<QuickComposerState>("state")),
              [](commands::AppHandle app, commands::CallingWindow caller,
                 QuickComposerState& state) -> Result<std::optional<std::string>> {
                if (caller.label != k_composer_label) return make_error("Only the quick composer can capture an attachment.");
                framework::App* a = app.app();
                std::shared_ptr<Captures> captures = a ? a->state<Captures>() : nullptr;
                if (!captures) return make_error("the quick composer is not set up");
                // The exchange tests and sets in one step, so of two simultaneous calls one is
                // refused. It comes after the other checks, whose early returns would otherwise
                // leave the flag set.
                if (state.capturing.exchange(true)) return make_error("A screenshot is already in progress.");
                return capture_with(*a, *captures, state);
              });

}  // namespace orvex::quick_composer
