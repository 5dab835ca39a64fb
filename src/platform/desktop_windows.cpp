#include "platform/desktop_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>
#undef Status  // Xlib's macro; ours is the result type

#include <time.h>

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "common/text.h"
#include "common/utf8.h"

namespace orvex::platform {

namespace {

// Errors on our own connections (a window that went away meanwhile) are
// ignored; those of every other connection (GTK's) go to the handler that
// was in place before.
std::mutex g_ours_lock;
std::set<Display*> g_ours;
XErrorHandler g_previous = nullptr;

int on_x_error(Display* d, XErrorEvent* e) {
  {
    std::lock_guard g(g_ours_lock);
    if (g_ours.contains(d)) return 0;
  }
  return g_previous ? g_previous(d, e) : 0;
}

struct DisplayClose {
  void operator()(Display* d) const {
    XCloseDisplay(d);
    std::lock_guard g(g_ours_lock);
    g_ours.erase(d);
  }
};
using DisplayPtr = std::unique_ptr<Display, DisplayClose>;

Result<DisplayPtr> open_display() {
  static std::once_flag once;
  std::call_once(once, [] { g_previous = XSetErrorHandler(on_x_error); });
  Display* d = XOpenDisplay(nullptr);
  if (!d) return make_error("This computer has no desktop display open");
  std::lock_guard g(g_ours_lock);
  g_ours.insert(d);
  return DisplayPtr(d);
}

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// A window property as 32-bit items (longs, as Xlib hands them out).
std::vector<unsigned long> cardinals(Display* d, Window w, Atom property, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(d, w, property, 0, 65536, False, type, &actual, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    auto* items = reinterpret_cast<unsigned long*>(data);
    out.assign(items, items + count);
  }
  if (data) XFree(data);
  return out;
}

std::string text_property(Display* d, Window w, Atom property, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, property, 0, 1024, False, type, &actual, &format, &count, &after, &data) == Success &&
      data && format == 8)
    out.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return out;
}

bool contains(const std::vector<unsigned long>& items, Atom a) {
  for (unsigned long item : items)
    if (item == a) return true;
  return false;
}

std::string window_title(Display* d, Window w) {
  std::string title = text_property(d, w, atom(d, "_NET_WM_NAME"), atom(d, "UTF8_STRING"));
  if (title.empty()) title = text_property(d, w, XA_WM_NAME, XA_STRING);
  return first_chars(utf8_lossy(title), 255);
}

void send_client_message(Display* d, Window w, Atom type, long a0, long a1 = 0, long a2 = 0) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = a0;
  event.xclient.data.l[1] = a1;
  event.xclient.data.l[2] = a2;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace

Result<std::vector<AppWindow>> app_windows() {
  DisplayPtr display = TRY(open_display());
  Display* d = display.get();
  Window root = DefaultRootWindow(d);
  std::vector<unsigned long> stacking = cardinals(d, root, atom(d, "_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
  std::vector<unsigned long> desktop = cardinals(d, root, atom(d, "_NET_CURRENT_DESKTOP"), XA_CARDINAL);
  const Atom type_atom = atom(d, "_NET_WM_WINDOW_TYPE"), normal = atom(d, "_NET_WM_WINDOW_TYPE_NORMAL");
  const Atom state_atom = atom(d, "_NET_WM_STATE"), skip = atom(d, "_NET_WM_STATE_SKIP_TASKBAR");
  const Atom desktop_atom = atom(d, "_NET_WM_DESKTOP"), pid_atom = atom(d, "_NET_WM_PID");
  std::vector<AppWindow> out;
  for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
    Window w = *it;
    std::vector<unsigned long> types = cardinals(d, w, type_atom, XA_ATOM);
    if (!types.empty() && types.front() != normal) continue;
    Window owner = None;
    if (XGetTransientForHint(d, w, &owner)) continue;
    if (contains(cardinals(d, w, state_atom, XA_ATOM), skip)) continue;
    std::vector<unsigned long> on = cardinals(d, w, desktop_atom, XA_CARDINAL);
    if (!on.empty() && on.front() != 0xFFFFFFFFul && !desktop.empty() && on.front() != desktop.front()) continue;
    std::vector<unsigned long> pid = cardinals(d, w, pid_atom, XA_CARDINAL);
    if (pid.empty() || pid.front() == 0 || pid.front() > 0xFFFFFFFFul) continue;
    std::string title = window_title(d, w);
    if (title.empty()) continue;
    out.push_back({std::move(title), static_cast<std::uint64_t>(w), static_cast<std::uint32_t>(pid.front())});
  }
  return out;
}

Status window_act(std::uint64_t window, WindowAction action) {
  DisplayPtr display = TRY(open_display());
  Display* d = display.get();
  Window w = static_cast<Window>(window);
  switch (action) {
    case WindowAction::minimize:
      XIconifyWindow(d, w, DefaultScreen(d));
      break;
    case WindowAction::maximize:
      send_client_message(d, w, atom(d, "_NET_ACTIVE_WINDOW"), 2, CurrentTime);
      send_client_message(d, w, atom(d, "_NET_WM_STATE"), 1, static_cast<long>(atom(d, "_NET_WM_STATE_MAXIMIZED_VERT")),
                          static_cast<long>(atom(d, "_NET_WM_STATE_MAXIMIZED_HORZ")));
      break;
    case WindowAction::close:
      send_client_message(d, w, atom(d, "_NET_CLOSE_WINDOW"), CurrentTime, 2);
      break;
    case WindowAction::activate:
      send_client_message(d, w, atom(d, "_NET_ACTIVE_WINDOW"), 2, CurrentTime);
      break;
  }
  XSync(d, False);
  return ok_status();
}

Status monitor_power_off() {
  DisplayPtr display = TRY(open_display());
  Display* d = display.get();
  int event_base = 0, error_base = 0;
  if (DPMSQueryExtension(d, &event_base, &error_base) && DPMSCapable(d)) {
    DPMSEnable(d);
    if (!DPMSForceLevel(d, DPMSModeOff)) return make_error("The display didn't turn off");
  } else {
    XForceScreenSaver(d, ScreenSaverActive);
  }
  XSync(d, False);
  return ok_status();
}

Status monitor_power_on() {
  DisplayPtr display = TRY(open_display());
  Display* d = display.get();
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(d, &event, &error, &major, &minor)) return make_error("The display can't be woken here");
  XTestFakeRelativeMotionEvent(d, 1, 0, CurrentTime);
  XTestFakeRelativeMotionEvent(d, -1, 0, CurrentTime);
  XForceScreenSaver(d, ScreenSaverReset);
  XSync(d, False);
  return ok_status();
}

std::optional<std::uint32_t> last_input_tick() {
  auto display = open_display();
  if (!display) return std::nullopt;
  Display* d = display->get();
  int event = 0, error = 0;
  if (!XScreenSaverQueryExtension(d, &event, &error)) return std::nullopt;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (!info) return std::nullopt;
  const int ok = XScreenSaverQueryInfo(d, DefaultRootWindow(d), info);
  const unsigned long idle = info->idle;
  XFree(info);
  if (!ok) return std::nullopt;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
  return static_cast<std::uint32_t>(ms - idle);
}

Result<ScreenImage> capture_screen() {
  auto display = open_display();
  if (!display) return make_error("No screen to capture");
  Display* d = display->get();
  Window root = DefaultRootWindow(d);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(d, root, &attributes) || attributes.width <= 0 || attributes.height <= 0)
    return make_error("No screen to capture");
  XImage* image = XGetImage(d, root, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return make_error("Couldn't read the screen");
  ScreenImage out;
  out.width = static_cast<std::uint32_t>(attributes.width);
  out.height = static_cast<std::uint32_t>(attributes.height);
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  const bool fast = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                    image->blue_mask == 0xFF && image->byte_order == LSBFirst;
  char* dst = out.rgb.data();
  for (std::uint32_t y = 0; y < out.height; ++y) {
    if (fast) {
      const auto* row = reinterpret_cast<const unsigned char*>(image->data + static_cast<std::size_t>(y) * image->bytes_per_line);
      for (std::uint32_t x = 0; x < out.width; ++x, row += 4) {  // blue, green, red, pad
        *dst++ = static_cast<char>(row[2]);
        *dst++ = static_cast<char>(row[1]);
        *dst++ = static_cast<char>(row[0]);
      }
      continue;
    }
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
      auto channel = [pixel](unsigned long mask) {
        if (!mask) return 0u;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        const unsigned long max = mask >> shift;
        return static_cast<unsigned>(((pixel & mask) >> shift) * 255 / max);
      };
      *dst++ = static_cast<char>(channel(image->red_mask));
      *dst++ = static_cast<char>(channel(image->green_mask));
      *dst++ = static_cast<char>(channel(image->blue_mask));
    }
  }
  XDestroyImage(image);
  return out;
}

struct ClipboardWatch::Connection {
  DisplayPtr display;
  int event_base = 0;
  KeyCode escape = 0;
  // The input extension's opcode when its raw key presses are selected.
  std::optional<int> input_opcode;
  std::uint64_t changes = 0;
  bool escape_pressed = false;
  // Without raw presses: whether Escape was held at the last ask.
  bool escape_was_down = false;

  bool escape_held() {
    char keys[32] = {};
    XQueryKeymap(display.get(), keys);
    return (static_cast<unsigned char>(keys[escape / 8]) >> (escape % 8)) & 1;
  }

  // Reads every event the server has sent so far.
  void drain() {
    Display* d = display.get();
    XSync(d, False);
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type == event_base + XFixesSelectionNotify) {
        ++changes;
        continue;
      }
      XGenericEventCookie* cookie = &event.xcookie;
      if (event.type != GenericEvent || !input_opcode || cookie->extension != *input_opcode ||
          !XGetEventData(d, cookie))
        continue;
      if (cookie->evtype == XI_RawKeyPress && static_cast<const XIRawEvent*>(cookie->data)->detail == escape)
        escape_pressed = true;
      XFreeEventData(d, cookie);
    }
  }
};

namespace {

// Selects the raw key presses of every device on the root window; the opcode
// of their events, nothing without the input extension 2. Version 2.1 and
// later send raw events while another program grabs the keyboard (a region
// tool may).
std::optional<int> select_raw_key_presses(Display* d) {
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error)) return std::nullopt;
  int major = 2, minor = 2;
  if (XIQueryVersion(d, &major, &minor) != Success) return std::nullopt;
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  if (XISelectEvents(d, DefaultRootWindow(d), &mask, 1) != Success) return std::nullopt;
  return opcode;
}

}  // namespace

ClipboardWatch::ClipboardWatch(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
ClipboardWatch::~ClipboardWatch() = default;

Result<std::unique_ptr<ClipboardWatch>> ClipboardWatch::open() {
  auto c = std::make_unique<Connection>();
  c->display = TRY(open_display());
  Display* d = c->display.get();
  int error_base = 0;
  if (!XFixesQueryExtension(d, &c->event_base, &error_base))
    return make_error("The desktop display cannot report clipboard changes");
  XFixesSelectSelectionInput(d, DefaultRootWindow(d), atom(d, "CLIPBOARD"), XFixesSetSelectionOwnerNotifyMask);
  c->escape = XKeysymToKeycode(d, XK_Escape);
  if (c->escape) c->input_opcode = select_raw_key_presses(d);
  // Changes and presses are counted from here on: the selections are in
  // place once the server has answered this round trip.
  XSync(d, False);
  if (c->escape && !c->input_opcode) c->escape_was_down = c->escape_held();
  return std::unique_ptr<ClipboardWatch>(new ClipboardWatch(std::move(c)));
}

std::uint64_t ClipboardWatch::changes() {
  connection_->drain();
  return connection_->changes;
}

bool ClipboardWatch::escape_pressed() {
  Connection& c = *connection_;
  if (!c.escape) return false;
  c.drain();
  if (!c.input_opcode) {
    const bool down = c.escape_held();
    c.escape_pressed = down && !c.escape_was_down;
    c.escape_was_down = down;
  }
  return std::exchange(c.escape_pressed, false);
}

}  // namespace orvex::platform
