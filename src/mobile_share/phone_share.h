// The phone's side of sharing: the six "share." request methods, the
// "share" items of "events.send", the desktop notification about shares,
// the files the phone uploads and the pieces it downloads, and the phone
// file browser's requests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"
#include "json/value.h"

namespace orvex::mobile_share {

// True exactly for the six "share." methods.
bool share_is_phone_method(std::string_view method);
// The dispatch of one of them ("Unsupported mobile operation" for others).
Result<json::Value> share_run_phone_method(const std::string& fingerprint, std::string_view method,
                                           const json::Value& params);

// Registers the six methods with the phone router, the "share" item kind
// with the event log and the acknowledgement of delivered texts.
void share_register_phone_handlers();

// One "share" item of "events.send" from the phone with this fingerprint.
Status share_apply_phone_item(const std::string& fingerprint, const json::Value& payload);

// The desktop notification about a share; its click id is "orvex-share:" + id.
void share_toast(const std::string& id, const std::string& title, const std::string& body);
// White space collapsed to single spaces, at most 200 characters ("…" after 199).
std::string share_toast_body(std::string_view text);

// --- uploads from the phone ("share.upload", "share.uploadStatus") ---------
Result<json::Value> share_receive_chunk(const std::string& fingerprint, const json::Value& params);
Result<json::Value> share_upload_status(const std::string& fingerprint, const json::Value& params);
// The final name and media type of a completed file (sniffed when the phone
// said application/octet-stream; an extension added when the name has none).
std::pair<std::string, std::string> share_saved_name(const std::string& name, const std::string& mime_type,
                                                     const std::filesystem::path& part_path);
// The first free "name", "stem (2).ext", … in the folder.
std::filesystem::path share_unique_path(const std::filesystem::path& folder, const std::string& name);
// The bytes the user may still write on the folder's volume.
std::optional<std::uint64_t> free_disk_bytes(const std::filesystem::path& folder);

// --- downloads to the phone ("share.download", "share.history") ------------
Result<json::Value> share_send_piece(const json::Value& params);
Result<json::Value> share_phone_history();
Result<bool> share_mark_delivered(const std::string& file_id);

// --- the phone file browser -------------------------------------------------
// The first paired phone ("Pair Orvex on your phone first").
Result<std::string> share_first_phone();
// `mobile_phone_files_list` without the caller rule: waits up to `wait_ms`.
Result<json::Value> share_phone_files_list(const std::optional<std::string>& path, std::optional<std::uint32_t> offset,
                                           int wait_ms = 20'000);
Status share_phone_files_send(const std::vector<std::string>& paths);
// "share.filesResult": hands the answer to the waiting listing, if any; {}.
Result<json::Value> share_files_result(const json::Value& params);

}  // namespace orvex::mobile_share
