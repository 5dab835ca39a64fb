// Sending to the phones: texts, links and the clipboard go into every paired
// phone's event log; files are offered there and fetched by the phone later.
// The service other features call (the share bar, "Send to phone", the PC
// control's single-file offer, "--share") is here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/value.h"

namespace orvex::mobile_share {

// "Nothing to send" for blank text, "That text is too long to send (30,000
// characters at most)" past 30,000 characters; else the text unchanged.
Result<std::string> mobile_share_check_text(std::string_view text);
// The trimmed text begins "https://" or "http://" and holds no white space.
bool share_text_is_link(std::string_view text);

// Appends the payload as a "share" event to every paired phone: "Pair a
// phone first" without one; succeeds when one append did.
Status share_deliver_to_phones(const json::Value& payload);
// The name of the only paired phone; nothing with none or several.
std::optional<std::string> share_only_phone_name();

// Records and delivers one text share (a caption when `group_id` is given).
Status mobile_share_send_text_entry(const std::string& text, bool clipboard, bool open,
                                    const std::optional<std::string>& group_id);
// `mobile_share_send_text` and `mobile_share_send_clipboard` without the caller rule.
Status share_send_text(const std::string& text, bool clipboard, std::optional<bool> open);
Status share_send_clipboard();

// Offers up to 20 files (1 GiB each) to every paired phone, the caption last.
Status share_send_files(const std::vector<std::string>& paths, const std::optional<std::string>& caption);
// Offers one file to one phone only: {"fileId","name","size"}.
Result<json::Value> mobile_share_offer_file(const std::string& fingerprint, const std::string& path, bool auto_sent);

// Queues "--share" paths; lists queued within 500 ms go out as one batch.
void share_queue_paths(std::vector<std::string> paths);
// One batch: notes for what can't be sent, the rest in sends of 20.
void share_send_batch(const std::vector<std::string>& paths);

// A name safe to create here; `share_mime_type` of a file name.
std::string share_safe_file_name(std::string_view name);
std::string share_mime_type(std::string_view name);
// The extension of a name from its last "." (none when that dot is first or
// the extension with its dot is over 16 bytes).
std::optional<std::string_view> share_extension(std::string_view name);

}  // namespace orvex::mobile_share
