// The scan of both attachment folders against the chats that still show
// their files, and the delete that refuses anything but a saved attachment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "attachment_storage/saved_attachments.h"
#include "common/result.h"
#include "common/sqlite.h"
#include "json/value.h"
#include "records/file_records.h"

namespace orvex::attachment_storage {

inline constexpr std::size_t kDeleteLimit = 20000;

// One row of `sessions` as the scan needs it; `blocks_json` only for rows
// whose blocks mention the pasted folder's name.
struct AttachmentSessionRow {
  records::AttachmentSession session;  // id, title, cwd, harness, updated_at, archived
  std::optional<std::string> provider_session_id;
  std::optional<std::string> blocks_json;
};

// Every row of `sessions`, in SQLite's order; a value of the wrong type ends
// the read with SQLite's text.
Result<std::vector<AttachmentSessionRow>> attachment_sessions_query(sqlite::Connection& conn);

// Adds the lower-cased file name of every path under a "path" key whose
// folder is the pasted folder (any case of its ASCII letters, "/" or "\").
void collect_attachment_names(const json::Value& value, std::unordered_set<std::string>& names);

// True for a UUID written plain (32 hex digits), hyphenated, in braces or
// behind "urn:uuid:".
bool is_uuid_text(std::string_view text);

// Lists both folders (a missing one gives nothing) newest first, each file
// with the sessions that reference it. Never fails.
records::AttachmentScan scan_saved_attachments(const AttachmentRoots& roots,
                                               const std::vector<AttachmentSessionRow>& rows);

// Deletes each path that is a saved attachment file, in order; a failure of
// one never stops the others. An interactive folder whose last file went is
// removed; the pasted root never is.
records::AttachmentDeleteResult delete_saved_attachments(const AttachmentRoots& roots,
                                                         const std::vector<std::string>& paths);

}  // namespace orvex::attachment_storage
