// The digest of a week or a month: instructions for the summarising agent
// followed by the facts it may use (totals, agent time per project, desktop
// time and a day-by-day account cut to a fixed size). Pure; never fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/activity_records.h"

namespace orvex::activity {

// The project of a working folder: its last part, "/" and "\" both
// separators, trailing ones ignored; the trimmed folder when that is empty.
std::string activity_project_name(std::string_view cwd);

// White space runs collapsed to one space, both ends trimmed, then cut to
// `limit` characters with "…" when longer.
std::string squeeze_text(std::string_view text, std::size_t limit);

// `desktop` may be null (no desktop context); one that is not available adds
// nothing. `offset_min` places notes and prompts on local days.
std::string activity_period_digest(std::string_view label, const std::vector<records::ActivityEvent>& events,
                                   const std::vector<records::ActivityNote>& notes,
                                   const records::ActivityWatchSummary* desktop, std::int64_t offset_min);

}  // namespace orvex::activity
