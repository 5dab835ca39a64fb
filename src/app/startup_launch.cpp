/*
 * Turns start at login on and off by writing or deleting one desktop entry in the user's autostart
 * folder; the presence of that file is the whole setting, so no other state is kept. Reading,
 * writing and removing share one path lookup, and its failure is passed on before the entry is
 * touched. Two commands at the end expose the getter and the setter.
 */
#include "app/startup_launch.h"

#include <string>
#include <system_error>

#include "commands/command.h"
#include "common/atomic_file.h"
#include "common/home.h"
#include "platform/app_paths.h"
#include "platform/environment.h"
#include "platform/os_error.h"
#include "records/process_stats_records.h"

namespace orvex::app {

namespace fs = std::filesystem;

namespace {

// One argument of a desktop entry's Exec key, quoted.
std::string exec_quoted(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    // A percent sign begins a field code in an Exec value, so it is doubled to stand for itself:
    // /opt/50%/orvex is written as /opt/50%%/orvex.
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

Result<fs::path> own_executable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return make_error(platform::os_error_text(ec.value()));
  return exe;
}

}  // namespace

Result<fs::path> autostart_entry_path() {
  fs::path config;
  // An empty or relative XDG_CONFIG_HOME is passed over, and the home folder's .config is used
  // instead.
  if (auto xdg = platform::env_var("XDG_CONFIG_HOME"); xdg && !xdg->empty() && fs::path(*xdg).is_absolute()) {
    config = *xdg;
  } else if (auto home = resolve_home_dir()) {
    config = fs::path(*home) / ".config";
  } else {
    return make_error("no configuration folder: HOME is not set");
  }
  return config / "autostart" / (std::string(platform::kBundleIdentifier) + ".desktop");
}

Result<bool> startup_launch_enabled() {
  fs::path entry = TRY(autostart_entry_path());
  std::error_code ec;
  bool present = fs::is_regular_file(entry, ec);
  // A missing entry means off, not an error; other failures to look at it are reported.
  if (ec && ec != std::errc::no_such_file_or_directory)
    return make_error(platform::os_error_text(ec.value()));
  return present;
}

Status set_startup_launch(bool on) {
  fs::path entry = TRY(autostart_entry_path());
  std::error_code ec;
  if (!on) {
    // Removing a file that is not there sets no error, so switching off twice succeeds.
    fs::remove(entry, ec);
    if (ec) return make_error(platform::os_error_text(ec.value()));
    return ok_status();
  }
  fs::path exe = TRY(own_executable());
  fs::create_directories(entry.parent_path(), ec);
  if (ec) return make_error(platform::os_error_text(ec.value()));
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Orvex\n"
      "Exec=" + exec_quoted(exe.string()) + " --autostart\n"
      "X-GNOME-Autostart-enabled=true\n"
      "Terminal=false\n";
  return write_file_atomically(entry, text);
}

}  // namespace orvex::app

namespace orvex::commands {

ORVEX_COMMAND(startup_launch_get, sync, params(), [] { return app::startup_launch_enabled(); });

ORVEX_COMMAND(startup_launch_set, sync, params(arg<bool>("on")), [](bool on) { return app::set_startup_launch(on); });

// Nothing is measured in this build: both members are always null.
ORVEX_COMMAND(resource_usage, sync, params(), [] { return records::ResourceUsage{}; });

}  // namespace orvex::commands
