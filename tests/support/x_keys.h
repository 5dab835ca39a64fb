// Key presses on the test's X display through the XTest extension, as if
// typed: each key goes down in order, then all come up in reverse.
#pragma once

#include <string>
#include <vector>

namespace orvex::test {

// Key names as X knows them ("Control_L", "Alt_L", "k"); false when the
// display has no XTest or a name is unknown.
bool type_chord(const std::vector<std::string>& keysyms);

}  // namespace orvex::test
