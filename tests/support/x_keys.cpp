#include "support/x_keys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace orvex::test {

bool type_chord(const std::vector<std::string>& keysyms) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* dpy = gdk_x11_display_get_xdisplay(display);
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(dpy, &event, &error, &major, &minor)) return false;
  std::vector<KeyCode> codes;
  for (const auto& name : keysyms) {
    KeySym sym = XStringToKeysym(name.c_str());
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
    if (code == 0) return false;
    codes.push_back(code);
  }
  for (KeyCode k : codes) XTestFakeKeyEvent(dpy, k, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(dpy, *it, False, CurrentTime);
  XFlush(dpy);
  return true;
}

}  // namespace orvex::test
