// A workspace handed from one window to the next workspace window that
// starts: one opaque text payload, staged by the giver and taken once.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "common/result.h"

namespace orvex::app {

class WindowTransferState {
 public:
  // Replaces the staged payload; a blank one is refused and changes nothing.
  Status stage(std::string payload);
  // The staged payload, leaving nothing staged; nullopt when none is.
  Result<std::optional<std::string>> take();

 private:
  std::mutex mutex_;
  std::optional<std::string> payload_;
};

}  // namespace orvex::app
