#include "records/harness_tool_path.h"

#include "json/format.h"

namespace orvex::records {

HarnessToolPath HarnessToolPath::from(const std::filesystem::path& p) {
  return HarnessToolPath{json::utf8_lossy(p.native())};
}

}  // namespace orvex::records
