/*
 * Brackets the printed text before parsing, so one object reads as one row and empty text as none.
 */
#include "records/gh_views.h"

namespace orvex::records {

Result<std::vector<GhIssueRow>> read_gh_work_item_view(std::string_view printed) {
  std::string bracketed;
  bracketed.reserve(printed.size() + 2);
  bracketed += '[';
  bracketed += printed;
  bracketed += ']';
  return json::from_json<std::vector<GhIssueRow>>(bracketed);
}

}  // namespace orvex::records
