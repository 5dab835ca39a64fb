// Pairing: one-use invitations shown as a QR code and a link, the phone's
// enrollment of its own certificate, and removing phones (by the desktop or
// by the phone itself). Everything runs under the host's state lock from
// its first check to its last change, the settings save included.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "json/value.h"
#include "mobile_access/mobile_access.h"

namespace orvex::mobile_access {

inline constexpr std::uint64_t kInviteLifetimeSecs = 900;

// `mobile_invite`: ends the pending invitation, makes a provisional phone
// identity admitted until now + 900 s and returns {"expires","url"}.
Result<json::Value> mobile_invite_create(const MobileAccessHost& host);
// `mobile_cancel_invite`: ends every pending invitation.
void mobile_invite_pending_clear(const MobileAccessHost& host);
// `mobile_revoke`: the phone with this id can no longer connect and leaves
// the settings; an unknown id saves the settings unchanged.
Status mobile_revoke(const MobileAccessHost& host, std::string_view device_id);

// "device.enroll" from a connection that presented `fingerprint` (the
// provisional certificate): {"addresses","deviceId","fingerprint","name"}.
Result<json::Value> mobile_device_enroll(const MobileAccessHost& host, MobileAccessState& state,
                                         const std::string& fingerprint, const json::Value& params);
// "device.leave": the calling phone (`device_id`, `fingerprint`) unpairs
// itself; nothing changes when the save fails.
Result<json::Value> mobile_device_leave(const MobileAccessHost& host, MobileAccessState& state,
                                        const std::string& device_id, const std::string& fingerprint);

// The link of an invitation object: "orvex://pair?i=" + unpadded base64url.
std::string pairing_link(const json::Value& invitation);

}  // namespace orvex::mobile_access
