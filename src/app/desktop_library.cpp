// The desktop program's entry as the shared library exports it (the
// executable loads the library for the desktop role only).
#include "app/entry.h"
#include "app/lib.h"

extern "C" [[gnu::visibility("default")]] void orvex_desktop_run() { orvex::app::run(); }
