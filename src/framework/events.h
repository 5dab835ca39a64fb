// Named events from the core to the pages. The application implements this;
// features hold a reference and never see windows.
#pragma once

#include <string>
#include <string_view>

namespace orvex::framework {

class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  // To every window. The payload is JSON text. Safe from any thread.
  virtual void emit(std::string_view event, std::string json_payload) = 0;
  // To the window with this label only. Answers whether such a window is
  // open; when none is, the event goes nowhere.
  virtual bool emit_to(std::string_view label, std::string_view event, std::string json_payload) = 0;
};

}  // namespace orvex::framework
