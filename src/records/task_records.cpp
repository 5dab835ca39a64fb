/*
 * Parses a saved subtask list as a whole: one failure gives an empty list.
 */
#include "records/task_records.h"

namespace orvex::records {

std::vector<Subtask> read_saved_subtasks(std::string_view text) {
  auto subtasks = json::from_json<std::vector<Subtask>>(text);
  if (!subtasks.ok()) return {};
  return std::move(subtasks).value();
}

}  // namespace orvex::records
