// The system's text for an errno value, as errors show it to the user.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

namespace orvex {

// "No such file or directory (os error 2)".
inline std::string os_error_text(int code) {
  char buffer[256];
  const char* text = ::strerror_r(code, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

inline std::string last_os_error_text() { return os_error_text(errno); }

}  // namespace orvex
