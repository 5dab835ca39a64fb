// The desktop program's entry as the shared library exports it (the
// executable loads the library for the desktop role only).
#include "app/entry.h"
#include "app/lib.h"

// A development build (the ORVEX_DEV_SERVER option) takes the windows' pages
// from the development server, Vite's, on the IPv4 loopback address.
#ifdef ORVEX_DEV_SERVER
static constexpr std::string_view kPageServer = "http://127.0.0.1:1420";
#else
static constexpr std::string_view kPageServer = {};
#endif

extern "C" [[gnu::visibility("default")]] void orvex_desktop_run() { orvex::app::run(kPageServer); }
