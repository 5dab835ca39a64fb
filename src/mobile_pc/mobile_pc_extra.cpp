#include "mobile_pc/mobile_pc_extra.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "app_services/screen_dim.h"
#include "common/text.h"
#include "common/unicode.h"
#include "common/utf8.h"
#include "platform/desktop_settings.h"
#include "platform/media_sessions.h"
#include "platform/os_error.h"
#include "platform/sound_devices.h"

namespace orvex::mobile_pc {

namespace {

std::optional<bool> bool_param(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  if (!v || !v->is_bool()) return std::nullopt;
  return v->as_bool();
}

std::optional<double> number_param(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->as_double();
}

const std::string* text_param(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  return v ? v->if_string() : nullptr;
}

json::Value text_or_null(const std::optional<std::string>& text) {
  if (!text || text->empty()) return nullptr;
  return *text;
}

// Sound --------------------------------------------------------------------

using platform::SoundFlow;
using platform::SoundSession;

Status set_endpoint_mute(SoundSession& sound, SoundFlow flow, bool muted, const char* context) {
  std::string endpoint = TRY(sound.default_endpoint(flow));
  Status set = sound.set_muted(flow, endpoint, muted);
  if (!set) return make_error(std::string(context) + ": " + set.error());
  return ok_status();
}

Result<json::Value> sound_state_read(SoundSession& sound) {
  json::Value mic = nullptr;
  if (auto capture = sound.default_endpoint(SoundFlow::capture); capture.ok())
    if (auto muted = sound.muted(SoundFlow::capture, *capture); muted.ok()) mic = *muted;
  std::string speakers = TRY(sound.default_endpoint(SoundFlow::render));
  json::Array outputs;
  for (const auto& output : sound.outputs().value_or({}))
    outputs.push_back(json::Object{{"default", output.id == speakers}, {"id", output.id}, {"name", output.name}});
  return json::Object{{"micMuted", std::move(mic)},
                      {"outputs", std::move(outputs)},
                      {"speakerMuted", sound.muted(SoundFlow::render, speakers).value_or(false)},
                      {"volume", sound.volume(speakers).value_or(0.0)}};
}

// Media --------------------------------------------------------------------

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

Result<json::Value> phone_audio_action(const json::Value& params) {
  auto sound = TRY(SoundSession::open());
  if (auto mic = bool_param(params, "micMuted"))
    TRY_STATUS(set_endpoint_mute(*sound, SoundFlow::capture, *mic, "Couldn't change the microphone"));
  if (auto speakers = bool_param(params, "speakerMuted"))
    TRY_STATUS(set_endpoint_mute(*sound, SoundFlow::render, *speakers, "Couldn't change the sound"));
  if (auto volume = number_param(params, "volume")) {
    std::string speakers = TRY(sound->default_endpoint(SoundFlow::render));
    // NaN cannot come from JSON text; it would clamp to nothing sensible.
    double level = std::isnan(*volume) ? 0.0 : std::clamp(*volume, 0.0, 1.0);
    if (Status set = sound->set_volume(speakers, level); !set)
      return make_error("Couldn't change the volume: " + set.error());
  }
  if (const std::string* output = text_param(params, "output"))
    if (Status set = sound->set_default_output(*output); !set)
      return make_error("Couldn't switch the sound output: " + set.error());
  return sound_state_read(*sound);
}

std::string media_app_display_name(std::string_view id) {
  std::string_view name = id;
  if (auto cut = id.find_last_of("!\\"); cut != std::string_view::npos) name = id.substr(cut + 1);
  while (ends_with(name, ".exe")) name.remove_suffix(4);
  while (ends_with(name, ".EXE")) name.remove_suffix(4);
  std::string lower = unicode_lower(name);
  if (lower.empty() || lower == "app") return std::string(id.substr(0, id.find_first_of("_.")));
  return unicode_capitalize(name);
}

Result<json::Value> phone_media_action(const json::Value& params) {
  auto opened = platform::MediaSessions::open();
  if (!opened.ok()) return make_error("Media controls unavailable: " + opened.error());
  auto& media = **opened;
  if (const std::string* action = text_param(params, "action")) {
    auto player = media.current();
    if (!player) return make_error("Nothing is playing");
    platform::MediaCommand command;
    if (*action == "next") command = platform::MediaCommand::next;
    else if (*action == "previous") command = platform::MediaCommand::previous;
    else if (*action == "playPause") command = platform::MediaCommand::play_pause;
    else return make_error("Unknown media action");
    auto taken = media.send(*player, command);
    if (!taken.ok()) return make_error("The player didn't respond: " + taken.error());
    if (!*taken) return make_error("The player didn't take that");
    // The player's new state takes a moment to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
  }
  auto player = media.current();
  if (!player) return json::Object{{"playing", false}, {"title", nullptr}};
  auto playback = media.playback(*player);
  return json::Object{{"app", media_app_display_name(platform::MediaSessions::player_id(*player))},
                      {"artist", text_or_null(playback.artist)},
                      {"playing", playback.playing},
                      {"title", text_or_null(playback.title)}};
}

// Bluetooth ------------------------------------------------------------------

std::vector<platform::BluetoothPeer> bluetooth_device_list(std::vector<platform::BluetoothPeer> peers) {
  std::vector<platform::BluetoothPeer> out;
  for (auto& peer : peers) {
    if (trim_unicode_space(peer.name).empty()) continue;
    auto same = std::find_if(out.begin(), out.end(), [&](const auto& kept) { return kept.name == peer.name; });
    if (same != out.end()) same->connected = same->connected || peer.connected;
    else out.push_back(std::move(peer));
  }
  std::vector<std::pair<std::string, std::size_t>> keys;  // lower-case name, position
  for (std::size_t i = 0; i < out.size(); ++i) keys.emplace_back(unicode_lower(out[i].name), i);
  std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    bool ac = out[a.second].connected, bc = out[b.second].connected;
    if (ac != bc) return ac;
    return a.first < b.first;
  });
  std::vector<platform::BluetoothPeer> sorted;
  for (const auto& key : keys) sorted.push_back(std::move(out[key.second]));
  return sorted;
}

Result<json::Value> phone_bluetooth_action(const json::Value& params) {
  auto opened = platform::BluetoothService::open();
  if (!opened.ok()) return make_error("Bluetooth unavailable: " + opened.error());
  auto& bluetooth = **opened;
  if (auto on = bool_param(params, "on")) {
    auto radio = bluetooth.radio();
    if (!radio.ok()) return make_error("Bluetooth unavailable: " + radio.error());
    if (!*radio) return make_error("This computer has no Bluetooth");
    platform::BusError failure;
    if (Status set = bluetooth.set_powered((*radio)->path, *on, &failure); !set) {
      // rfkill holds the radio.
      if (failure.name == "org.bluez.Error.Blocked" || failure.name == "org.bluez.Error.NotReady")
        return make_error("Windows didn't allow switching Bluetooth from here");
      return make_error("Couldn't switch Bluetooth: " + set.error());
    }
  }
  auto radio = bluetooth.radio();
  if (!radio.ok()) return make_error("Bluetooth unavailable: " + radio.error());
  if (!*radio) return json::Object{{"available", false}, {"devices", json::Array{}}, {"on", false}};
  json::Array devices;
  for (const auto& peer : bluetooth_device_list(std::move((*radio)->paired)))
    devices.push_back(json::Object{{"connected", peer.connected}, {"name", peer.name}});
  return json::Object{{"available", true}, {"devices", std::move(devices)}, {"on", (*radio)->on}};
}

// Camera ---------------------------------------------------------------------

namespace {

// GNOME's privacy switch: the same one as the camera switch of its settings.
const platform::DesktopSwitch k_camera_switch{"org.gnome.desktop.privacy", "", "disable-camera"};

}  // namespace

Result<bool> camera_access_read() {
  std::optional<bool> disabled = platform::desktop_switch_read(k_camera_switch);
  if (!disabled) return make_error("Camera setting unavailable");
  return !*disabled;
}

Status camera_access_write(bool allowed) {
  Status set = platform::desktop_switch_write(k_camera_switch, !allowed);
  if (!set) return make_error("Couldn't change the camera setting: " + set.error());
  return ok_status();
}

Result<json::Value> phone_camera_action(const json::Value& params) {
  if (auto allowed = bool_param(params, "allowed")) TRY_STATUS(camera_access_write(*allowed));
  bool allowed = TRY(camera_access_read());
  return json::Object{{"allowed", allowed}};
}

// Dimming --------------------------------------------------------------------

Result<json::Value> phone_dim_action(framework::App& app, const json::Value& params) {
  if (auto level = number_param(params, "level")) {
    if (!std::isfinite(*level)) return make_error("Dimming needs a number");
    double rounded = std::clamp(std::round(*level), 0.0, static_cast<double>(app::k_screen_dim_max_level));
    TRY_STATUS(app::set_screen_dim_level(app, static_cast<int>(rounded)));
  }
  return json::Object{{"level", static_cast<unsigned>(app::screen_dim_level())},
                      {"max", app::k_screen_dim_max_level}};
}

// Files ----------------------------------------------------------------------

namespace {

struct FolderEntry {
  std::string name;
  std::string sort_name;  // lower case
  bool dir = false;
  std::string raw;  // the bytes on disk when the name is not valid UTF-8
};

std::string lower_for_sort(const std::string& name) {
  bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? ascii_lower(name) : unicode_lower(name);
}

// One read of a folder: the entries' kinds come with the listing; sizes and
// times are asked of the open folder only for the page that is sent.
class FolderRead {
 public:
  explicit FolderRead(const std::string& folder) : dir_(::opendir(folder.c_str())) {}
  ~FolderRead() {
    if (dir_) ::closedir(dir_);
  }
  FolderRead(const FolderRead&) = delete;
  FolderRead& operator=(const FolderRead&) = delete;

  Result<std::vector<FolderEntry>> entries() {
    if (!dir_) return make_error("Couldn't open the folder: " + platform::last_os_error_text());
    std::vector<FolderEntry> out;
    while (dirent* item = ::readdir(dir_)) {
      if (item->d_name[0] == '.') continue;  // hidden, and "." and ".."
      FolderEntry entry;
      if (item->d_type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(::dirfd(dir_), item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entry.dir = S_ISDIR(st.st_mode);
      } else {
        entry.dir = item->d_type == DT_DIR;  // a link, even to a folder, is not one
      }
      entry.name = utf8_lossy(item->d_name);
      entry.sort_name = lower_for_sort(entry.name);
      if (entry.name != item->d_name) entry.raw = item->d_name;
      out.push_back(std::move(entry));
    }
    return out;
  }

  // The entry as the phone sees it; nothing when it can no longer be read.
  std::optional<json::Value> describe(const FolderEntry& entry, const std::string& folder) {
    struct stat st {};
    const std::string& on_disk = entry.raw.empty() ? entry.name : entry.raw;
    if (::fstatat(::dirfd(dir_), on_disk.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    json::Value modified = nullptr;
    if (st.st_mtim.tv_sec >= 0)
      modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return json::Value(json::Object{{"dir", entry.dir},
                                    {"modified", std::move(modified)},
                                    {"name", entry.name},
                                    {"path", join_path(folder, entry.name)},
                                    {"size", entry.dir ? json::Value(nullptr) : json::Value(static_cast<std::uint64_t>(st.st_size))}});
  }

 private:
  static std::string join_path(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
  }

  DIR* dir_;
};

// "/" has none (""), "/a" has "/", "/a/b/" has "/a".
std::string parent_folder(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path == "/") return "";
  auto slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

json::Value drive_level(const std::vector<platform::FixedDrive>& drives) {
  json::Array entries;
  for (const auto& drive : drives)
    entries.push_back(json::Object{{"dir", true},
                                   {"drive", true},
                                   {"free", drive.free},
                                   {"name", drive.name},
                                   {"path", drive.name},
                                   {"total", drive.total}});
  return json::Object{{"entries", std::move(entries)}, {"more", false}, {"parent", nullptr}, {"path", ""}};
}

}  // namespace

Result<json::Value> phone_folder_list(const json::Value& params, const std::vector<platform::FixedDrive>& drives) {
  const std::string* raw = text_param(params, "path");
  std::string path(raw ? trim_unicode_space(*raw) : std::string_view());
  if (path.empty()) return drive_level(drives);
  if (path.front() != '/') return make_error("Pick a folder from the list");
  FolderRead read(path);
  auto entries = TRY(read.entries());
  std::stable_sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
    if (a.dir != b.dir) return a.dir;
    return a.sort_name < b.sort_name;
  });
  // Only a plain non-negative integer counts; 2.0 and -1 mean the start.
  const json::Value* offset_value = params.find("offset");
  std::size_t offset = 0;
  if (offset_value && offset_value->kind() == json::Kind::UInt)
    offset = static_cast<std::size_t>(std::min<std::uint64_t>(offset_value->as_uint(), entries.size()));
  std::size_t end = std::min(entries.size(), offset + k_folder_page);
  json::Array page;
  for (std::size_t i = offset; i < end; ++i)
    if (auto described = read.describe(entries[i], path)) page.push_back(std::move(*described));
  return json::Object{{"entries", std::move(page)},
                      {"more", offset + k_folder_page < entries.size()},
                      {"parent", parent_folder(path)},
                      {"path", path},
                      {"total", entries.size()}};
}

Result<json::Value> phone_file_offer(framework::App& app, const std::string& phone, const json::Value& params,
                                     const ShareFileOffer& offer) {
  const std::string* raw = text_param(params, "path");
  std::string path = raw ? *raw : std::string();
  struct stat st {};
  if (path.empty() || path.front() != '/' || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
    return make_error("That file isn't there any more");
  return offer(app, phone, path, bool_param(params, "auto").value_or(false));
}

}  // namespace orvex::mobile_pc
