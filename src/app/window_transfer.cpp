/*
 * Keeps at most one text on its way between windows in a slot guarded by a mutex, and exposes
 * staging and taking it as two commands. The blank check runs before the lock is taken, as it
 * needs only the new text.
 */
#include "app/window_transfer.h"

#include "commands/command.h"

namespace orvex::app {

namespace {

// True when the text holds nothing but Unicode white space.
bool is_blank(const std::string& text) {
  static const char32_t spaces[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2001,
                                    0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
                                    0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  std::size_t i = 0;
  while (i < text.size()) {
    // The lead byte gives the length and the first bits of the code point, and each later byte
    // adds six bits: E3 80 80 starts as 3, becomes C0 and then 3000, the ideographic space.
    unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp;
    std::size_t len;
    if (c < 0x80) cp = c, len = 1;
    else if ((c >> 5) == 6) cp = c & 0x1F, len = 2;
    else if ((c >> 4) == 14) cp = c & 0x0F, len = 3;
    else if ((c >> 3) == 30) cp = c & 0x07, len = 4;
    else return false;
    // A sequence cut off at the end counts as content, not as white space.
    if (i + len > text.size()) return false;
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    bool space = false;
    for (char32_t s : spaces) space = space || s == cp;
    if (!space) return false;
    i += len;
  }
  return true;
}

}  // namespace

Status WindowTransferState::stage(std::string payload) {
  if (is_blank(payload)) return make_error("empty window transfer payload");
  std::lock_guard lock(mutex_);
  payload_ = std::move(payload);
  return ok_status();
}

Result<std::optional<std::string>> WindowTransferState::take() {
  std::lock_guard lock(mutex_);
  std::optional<std::string> out = std::move(payload_);
  // A moved-from optional still holds a value, so without the reset the next take would return a
  // leftover string instead of nullopt.
  payload_.reset();
  return out;
}

ORVEX_COMMAND(stage_window_transfer, commands::sync,
              params(commands::state<WindowTransferState>("state"), commands::arg<std::string>("payload")),
              [](WindowTransferState& state, std::string payload) { return state.stage(std::move(payload)); });

ORVEX_COMMAND(take_window_transfer, commands::sync, params(commands::state<WindowTransferState>("state")),
              [](WindowTransferState& state) { return state.take(); });

}  // namespace orvex::app
