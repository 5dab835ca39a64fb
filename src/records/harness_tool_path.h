// The result of the commands that find an agent tool's executable.
#pragma once

#include <filesystem>
#include <string>

#include "json/record.h"

namespace orvex::records {

struct HarnessToolPath {
  std::string path;
  // Bytes of the path that are not valid UTF-8 are replaced.
  static HarnessToolPath from(const std::filesystem::path& p);
};
ORVEX_JSON_RECORD(HarnessToolPath, json::field("path", &HarnessToolPath::path));

}  // namespace orvex::records
