/* Another X client that holds one key combination on the root window
   (Control+Alt+J, with and without the lock modifiers), so that a program
   asking for the same combination is refused. Prints "held" once it has the
   grab and keeps it until its standard input closes. */
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <unistd.h>

int main(void) {
  Display* d = XOpenDisplay(NULL);
  if (!d) return 1;
  Window root = DefaultRootWindow(d);
  KeyCode code = XKeysymToKeycode(d, XK_j);
  unsigned extras[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
  for (unsigned i = 0; i < sizeof extras / sizeof extras[0]; ++i)
    XGrabKey(d, code, ControlMask | Mod1Mask | extras[i], root, True, GrabModeAsync, GrabModeAsync);
  XSync(d, False);
  printf("held\n");
  fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
  XCloseDisplay(d);
  return 0;
}
