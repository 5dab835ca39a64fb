#include "automations/automations_schema.h"

namespace orvex::automations {

Status automations_create_schema(sqlite::Connection&) { return ok_status(); }

}  // namespace orvex::automations
