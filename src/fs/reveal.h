// Handing a path to the desktop: shown selected in the file manager, or
// opened with the application the system associates with it.
#pragma once

#include <string>

#include "common/result.h"

namespace orvex::fs {

// Shows the existing path selected in the file manager (the folder opened
// where no file manager answers); "{path}: No such file or directory" when
// it does not exist, and then nothing starts.
Status reveal_path(const std::string& path);

// Opens an existing absolute path with its default application, without
// waiting; "Expected an absolute file path" for a relative one.
Status open_path_with_default_app(const std::string& path);

}  // namespace orvex::fs
