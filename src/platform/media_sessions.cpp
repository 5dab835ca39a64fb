#include "platform/media_sessions.h"

namespace orvex::platform {

namespace {

constexpr char k_prefix[] = "org.mpris.MediaPlayer2.";
constexpr char k_path[] = "/org/mpris/MediaPlayer2";
constexpr char k_player[] = "org.mpris.MediaPlayer2.Player";

}  // namespace

Result<std::unique_ptr<MediaSessions>> MediaSessions::open() {
  auto bus = TRY(BusClient::connect(Bus::session));
  return std::unique_ptr<MediaSessions>(new MediaSessions(std::move(bus)));
}

std::vector<std::string> MediaSessions::players() {
  std::vector<std::string> out;
  auto names = bus_->call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                          nullptr, G_VARIANT_TYPE("(as)"));
  if (!names.ok()) return out;
  GVariantIter* iter = nullptr;
  const gchar* name = nullptr;
  g_variant_get(names->get(), "(as)", &iter);
  while (g_variant_iter_loop(iter, "&s", &name))
    if (g_str_has_prefix(name, k_prefix) && name[sizeof k_prefix - 1]) out.emplace_back(name);
  g_variant_iter_free(iter);
  return out;
}

std::optional<std::string> MediaSessions::current() {
  auto all = players();
  for (const auto& player : all)
    if (playback(player).playing) return player;
  if (all.empty()) return std::nullopt;
  return all.front();
}

std::string MediaSessions::player_id(const std::string& bus_name) {
  std::string id = bus_name.rfind(k_prefix, 0) == 0 ? bus_name.substr(sizeof k_prefix - 1) : bus_name;
  if (auto instance = id.find(".instance"); instance != std::string::npos) id.erase(instance);
  return id;
}

MediaPlayback MediaSessions::playback(const std::string& player) {
  MediaPlayback out;
  auto props = bus_->all_properties(player, k_path, k_player);
  if (!props.ok()) return out;
  out.playing = dict_string(props->get(), "PlaybackStatus") == "Playing";
  GVariant* metadata = g_variant_lookup_value(props->get(), "Metadata", G_VARIANT_TYPE("a{sv}"));
  if (!metadata) return out;
  out.title = dict_string(metadata, "xesam:title");
  if (GVariant* artists = g_variant_lookup_value(metadata, "xesam:artist", G_VARIANT_TYPE("as"))) {
    if (g_variant_n_children(artists) > 0) {
      const gchar* first = nullptr;
      g_variant_get_child(artists, 0, "&s", &first);
      out.artist = first;
    }
    g_variant_unref(artists);
  }
  g_variant_unref(metadata);
  return out;
}

Result<bool> MediaSessions::send(const std::string& player, MediaCommand command) {
  const char* method = "PlayPause";
  const char* ability = "CanPause";
  if (command == MediaCommand::next) method = "Next", ability = "CanGoNext";
  if (command == MediaCommand::previous) method = "Previous", ability = "CanGoPrevious";
  auto props = TRY(bus_->all_properties(player, k_path, k_player));
  if (dict_bool(props.get(), "CanControl") == false || dict_bool(props.get(), ability) == false) return false;
  TRY(bus_->call(player, k_path, k_player, method, nullptr));
  return true;
}

}  // namespace orvex::platform
