#include "records/harness_tool_path.h"

#include "common/utf8.h"

namespace orvex::records {

HarnessToolPath HarnessToolPath::from(const std::filesystem::path& p) {
  return HarnessToolPath{utf8_lossy(p.native())};
}

}  // namespace orvex::records
