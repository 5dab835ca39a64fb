// The phone's device controls for this computer: sound, media playback,
// Bluetooth, the camera setting, screen dimming and the file browser with
// its file offer. Each routine is a plain function of the request's params
// (an object; a key of the wrong JSON type counts as absent) that answers a
// JSON value or an error text the phone shows unchanged. They block, and
// run as blocking work; nothing is kept between calls.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/value.h"
#include "platform/bluetooth_radio.h"
#include "platform/fixed_drives.h"

namespace orvex::framework {
class App;
}

namespace orvex::mobile_pc {

// "pc.audio": applies "micMuted", "speakerMuted", "volume" (0 … 1) and
// "output" (an output's id) in that order, the first failure ending the
// call, then answers {micMuted, speakerMuted, volume, outputs:[{id, name,
// default}]}.
Result<json::Value> phone_audio_action(const json::Value& params);

// "pc.media": sends "action" ("next", "previous", "playPause") to the
// player of the moment and answers its state 350 ms later: {playing, title,
// artist, app}, or {playing: false, title: null} without a player.
Result<json::Value> phone_media_action(const json::Value& params);
// A player's name for the phone from its id: "player.exe" gives "Player",
// "Vendor.Player_abc!App" gives "Vendor".
std::string media_app_display_name(std::string_view id);

// "pc.bluetooth": switches the radio with "on", then answers {available,
// on, devices:[{name, connected}]}.
Result<json::Value> phone_bluetooth_action(const json::Value& params);
// The paired devices as the phone lists them: names of white space only
// left out, equal names merged (connected when either is), connected ones
// first, then by lower-case name.
std::vector<platform::BluetoothPeer> bluetooth_device_list(std::vector<platform::BluetoothPeer> peers);

// Camera access of the user's programs: GNOME's privacy switch
// (`disable-camera`). "Camera setting unavailable" without its schema.
Result<bool> camera_access_read();
// "Couldn't change the camera setting: " and the reason on failure.
Status camera_access_write(bool allowed);
// "pc.camera": {"allowed": bool} writes the switch first; answers
// {"allowed"} as read afterwards.
Result<json::Value> phone_camera_action(const json::Value& params);

// "pc.dim": sets the dim level from "level" (rounded, 0 … 80) and answers
// {level, max: 80}.
Result<json::Value> phone_dim_action(framework::App& app, const json::Value& params);

// "pc.files.list": the drives (path "" ) or one page of 200 entries of a
// folder from "offset": {path, parent, entries, more, total}.
inline constexpr std::size_t k_folder_page = 200;
Result<json::Value> phone_folder_list(const json::Value& params, const std::vector<platform::FixedDrive>& drives);

// Hands a file to the requesting phone: (application, phone's certificate
// fingerprint, absolute path, automatic download) -> {fileId, name, size}.
// The request handler passes the phone-sharing feature's
// `mobile_share_offer_file`.
using ShareFileOffer =
    std::function<Result<json::Value>(framework::App&, const std::string& phone, const std::string& path, bool auto_download)>;

// "pc.files.offer": checks that "path" names a file that is still there and
// offers it with "auto"; the offer's answer unchanged.
Result<json::Value> phone_file_offer(framework::App& app, const std::string& phone, const json::Value& params,
                                     const ShareFileOffer& offer);

}  // namespace orvex::mobile_pc
