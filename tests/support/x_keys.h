// Key presses and pointer clicks on the test's X display through the XTest
// extension, as if typed or clicked: each key goes down in order, then all
// come up in reverse.
#pragma once

#include <string>
#include <vector>

namespace orvex::test {

// Key names as X knows them ("Control_L", "Alt_L", "k"); false when the
// display has no XTest or a name is unknown.
bool type_chord(const std::vector<std::string>& keysyms);

// Moves the pointer to the point of the root window and presses and releases
// the button there (1 left, 3 right); false when the display has no XTest.
bool click_at(int root_x, int root_y, unsigned button);

}  // namespace orvex::test
