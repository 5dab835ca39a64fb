#include "tasks/tasks_schema.h"

namespace orvex::tasks {

Status tasks_create_schema(sqlite::Connection&) { return ok_status(); }

}  // namespace orvex::tasks
