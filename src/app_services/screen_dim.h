// Dimming the screens: one black overlay window over each monitor, partly
// transparent, above every other window and letting all input through. The
// level is a percentage; 0 turns dimming off.
#pragma once

#include <cstdint>

#include "common/result.h"

namespace orvex::framework {
class App;
}

namespace orvex::app {

inline constexpr char k_screen_dim_title[] = "OrvexScreenDim";
inline constexpr int k_screen_dim_max_level = 80;

// The level kept within 0 … 80.
std::uint8_t clamp_screen_dim_level(int level);
// The overlay's alpha for a level: level × 255 / 100, truncated.
std::uint8_t screen_dim_alpha(std::uint8_t level);
// The level last stored (any thread).
std::uint8_t screen_dim_level();

// Stores the level (clamped) and has the main loop bring the overlays in line
// with it: created on the first level above 0, re-alpha'd on later changes,
// destroyed at 0, rebuilt when the monitors change. Any thread. Errors are
// "Dimming isn't available" (no compositing manager runs, so the overlays
// could not be see-through; the level is left as it was), "Couldn't start
// dimming" (the main loop has ended before the dimmer ran) and "Couldn't
// change the dimming". When the compositing manager goes away, the overlays
// do too and the level drops to 0.
Status set_screen_dim_level(framework::App& app, int level);

}  // namespace orvex::app
