// The media players of the desktop session: MPRIS players on the session
// bus (org.mpris.MediaPlayer2.*), what they play and their transport
// commands.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/dbus_client.h"

namespace orvex::platform {

struct MediaPlayback {
  bool playing = false;
  std::optional<std::string> title;   // as the player gives it, possibly empty
  std::optional<std::string> artist;  // the first of its artists
};

enum class MediaCommand { next, previous, play_pause };

class MediaSessions {
 public:
  // Errors are the bus's message.
  static Result<std::unique_ptr<MediaSessions>> open();

  // The player of the moment: the first one that plays, else the first
  // one listed; nothing without players.
  std::optional<std::string> current();
  // The player's name from its bus name: "org.mpris.MediaPlayer2.vlc.instance7" gives "vlc".
  static std::string player_id(const std::string& bus_name);

  MediaPlayback playback(const std::string& player);
  // False when the player says it cannot do that now (CanGoNext and its
  // kind); an error (the bus's message) when the call fails.
  Result<bool> send(const std::string& player, MediaCommand command);

 private:
  explicit MediaSessions(std::unique_ptr<BusClient> bus) : bus_(std::move(bus)) {}
  std::vector<std::string> players();
  std::unique_ptr<BusClient> bus_;
};

}  // namespace orvex::platform
