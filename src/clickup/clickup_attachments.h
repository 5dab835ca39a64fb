// ClickUp attachment transfers: the upload of one file as multipart form
// data, and the download of an attachment into the local cache (reused while
// its size matches ClickUp's) with the copy to a chosen destination.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "clickup/clickup_client.h"

namespace orvex::clickup {

inline constexpr std::uint64_t kLargestUpload = 26'214'400;
inline constexpr std::uint64_t kLargestDownload = 209'715'200;

// The upload's bytes: from a path the user chose, or from base64 text.
ClickupResult<std::string> read_attachment_source(const std::optional<std::string>& path,
                                                  const std::optional<std::string>& data);
// The file name given to ClickUp: the last path component, no control
// characters, at most 200 characters, trimmed of space and dots; else
// "attachment".
std::string clean_upload_file_name(const std::string& name);
// `mime` when it is 1 to 100 bytes without CR or LF, else
// "application/octet-stream".
std::string upload_mime_type(const std::optional<std::string>& mime);
// "----orvex" and 32 fresh hexadecimal digits.
std::string new_upload_boundary();
std::string build_attachment_multipart(const std::string& boundary, const std::string& name, const std::string& mime,
                                       const std::string& bytes);
// {id, title} of the uploaded attachment.
ClickupResult<json::Value> clickup_upload_attachment(const std::string& task_id, const std::optional<std::string>& path,
                                                     const std::optional<std::string>& data, const std::string& name,
                                                     const std::optional<std::string>& mime);

// The attachment id, or "That isn't a ClickUp attachment.".
ClickupResult<std::string> clickup_check_attachment_id(const std::string& id);
// The cached file's name for an attachment's title.
std::string attachment_file_name(const std::string& title, const std::string& extension, const std::string& attachment_id);

struct AttachmentFile {
  std::filesystem::path path;
  std::string name;
  std::uint64_t size = 0;
};
// Looks the attachment up in its task and keeps its file in the cache below
// `cache_root` ("clickup-attachments/{task}/{attachment}/{name}").
ClickupResult<AttachmentFile> fetch_clickup_attachment(const std::filesystem::path& cache_root, const std::string& token,
                                                       const std::string& task_id, const std::string& attachment_id);
// The absolute destination the user chose in the save dialog, trimmed; else
// "Pick a file name to save to.".
ClickupResult<std::filesystem::path> clickup_check_save_destination(const std::string& destination);

}  // namespace orvex::clickup
