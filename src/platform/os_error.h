// The standard text of an operating-system error: the system's message and
// its numeric code, "No such file or directory (os error 2)".
#pragma once

#include <cerrno>
#include <string>

namespace orvex::platform {

std::string os_error_text(int code);
inline std::string last_os_error_text() { return os_error_text(errno); }

}  // namespace orvex::platform
