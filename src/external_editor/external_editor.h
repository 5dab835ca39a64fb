// The code editors a project folder can be opened in: which of the known
// ones are installed, and opening a folder in one of them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "records/scan_records.h"

namespace orvex::external_editor {

// The editor's executable: the first of its program names found on the tool
// search path.
std::optional<std::string> locate_external_editor(const records::KnownEditor& editor);

// The known editors that are installed, in table order. Never fails.
std::vector<records::ExternalEditor> list_external_editors();

// Starts the editor `editor_id` (exact) on the folder `cwd` ("~" expanded),
// detached: it outlives this program. Failures: "Unknown external editor.",
// "{cwd} is not a folder.", "{name} is no longer installed.", "Could not open
// {name}: {error}".
Status open_in_external_editor(const std::string& editor_id, const std::string& cwd);

}  // namespace orvex::external_editor
