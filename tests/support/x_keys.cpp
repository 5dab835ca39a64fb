/*
 * Sends synthetic input over GDK's own X connection, so a default GDK display on X11 must be open
 * first. Both functions queue their events and flush once; true means the events were sent, not
 * that a window has handled them.
 */
#include "support/x_keys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace orvex::test {

namespace {

Display* xtest_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  Display* dpy = gdk_x11_display_get_xdisplay(display);
  int event = 0, error = 0, major = 0, minor = 0;
  return XTestQueryExtension(dpy, &event, &error, &major, &minor) ? dpy : nullptr;
}

}  // namespace

bool type_chord(const std::vector<std::string>& keysyms) {
  Display* dpy = xtest_display();
  if (!dpy) return false;
  // Names are all resolved before the first press, so an unknown one leaves no key held down.
  std::vector<KeyCode> codes;
  for (const auto& name : keysyms) {
    KeySym sym = XStringToKeysym(name.c_str());
    // The code names a physical key without its modifiers, so a capital needs its Shift key listed
    // too.
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
    if (code == 0) return false;
    codes.push_back(code);
  }
  for (KeyCode k : codes) XTestFakeKeyEvent(dpy, k, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(dpy, *it, False, CurrentTime);
  // Xlib buffers requests, and without the flush they could wait there unsent.
  XFlush(dpy);
  return true;
}

bool click_at(int root_x, int root_y, unsigned button) {
  Display* dpy = xtest_display();
  if (!dpy) return false;
  // Screen -1 means the one the pointer is on.
  XTestFakeMotionEvent(dpy, -1, root_x, root_y, CurrentTime);
  XTestFakeButtonEvent(dpy, button, True, CurrentTime);
  XTestFakeButtonEvent(dpy, button, False, CurrentTime);
  XFlush(dpy);
  return true;
}

}  // namespace orvex::test
