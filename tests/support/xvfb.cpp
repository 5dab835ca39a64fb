#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gdk/gdk.h>

#include <thread>

#include "support/child_process.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace orvex::test {

namespace {

// Starts argv with /dev/null as its standard streams and, when `report` is
// not -1, that descriptor as its descriptor 3. The child ends with the test
// process. Returns its pid, or -1 when it could not start.
pid_t start_quiet_child(std::vector<std::string> argv, int report = -1) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    if (report != -1) dup2(report, 3);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Starts argv as `start_quiet_child` does with a pipe as descriptor 3, on
// which it reports one line (Xvfb its display number, dbus-daemon its
// address). Returns its pid (-1 when it could not start) and sets `line` to
// what it reported within 15 s.
pid_t start_reporting_child(std::vector<std::string> argv, std::string& line) {
  line.clear();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = start_quiet_child(std::move(argv), fds[1]);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return -1;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    line += c;
  }
  close(fds[0]);
  return pid;
}

}  // namespace

XServer::XServer(std::vector<std::string> argv) {
  std::string number;
  argv.insert(argv.end(), {"-displayfd", "3"});
  pid_ = start_reporting_child(std::move(argv), number);
  if (pid_ > 0 && !number.empty()) display_ = ":" + number;
}

Compositor::Compositor() {
  if (access("/usr/bin/picom", X_OK) == 0)
    pid_ = start_quiet_child({"/usr/bin/picom", "--config", "/dev/null", "--backend", "xrender"});
}

Compositor::~Compositor() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

XServer::~XServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

namespace {

// The address of a dbus-daemon started for this process, or "". It is never
// stopped: it ends after the process does.
std::string start_session_bus() {
  char dir_template[] = "/tmp/orvex-test-bus-XXXXXX";
  if (!mkdtemp(dir_template)) return "";
  std::string dir = dir_template;
  std::string config = dir + "/session.conf";
  {
    std::ofstream out(config);
    out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:abstract="
        << dir
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
           "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  }
  std::string address;
  start_reporting_child({"dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile", "--print-address=3"},
                        address);
  // The daemon has read its settings and listens on an abstract socket.
  unlink(config.c_str());
  rmdir(dir.c_str());
  return address;
}

}  // namespace

bool use_session_bus(EnvGuard& env) {
  static const std::string address = start_session_bus();
  if (address.empty()) return false;
  env.set("DBUS_SESSION_BUS_ADDRESS", address);
  env.set("NO_AT_BRIDGE", "1");
  return true;
}

namespace {

bool use_display(EnvGuard& env, const XServer& server) {
  if (server.display().empty()) return false;
  use_session_bus(env);
  env.set("DISPLAY", server.display());
  env.unset("WAYLAND_DISPLAY");
  env.set("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
  return true;
}

// The dummy driver's first two outputs, each with its own monitor section:
// the second is enabled although nothing is "plugged in", right of the first.
constexpr const char* k_two_monitor_config = R"(Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
  Option "Monitor-DUMMY0" "left"
  Option "Monitor-DUMMY1" "right"
EndSection
Section "Monitor"
  Identifier "left"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1024x768" 65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync
  Option "PreferredMode" "1024x768"
EndSection
Section "Monitor"
  Identifier "right"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "800x600" 40.00 800 840 968 1056 600 601 605 628 +hsync +vsync
  Option "PreferredMode" "800x600"
  Option "Enable" "true"
  Option "RightOf" "left"
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "left"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 2560 1024
  EndSubSection
EndSection
)";

std::unique_ptr<XServer> start_two_monitor_server() {
  if (access("/usr/lib/xorg/modules/drivers/dummy_drv.so", R_OK) != 0) return nullptr;
  char dir_template[] = "/tmp/orvex-test-xorg-XXXXXX";
  if (!mkdtemp(dir_template)) return nullptr;
  std::string dir = dir_template;
  std::ofstream(dir + "/xorg.conf") << k_two_monitor_config;
  auto server = std::make_unique<XServer>(std::vector<std::string>{
      "Xorg", "-config", dir + "/xorg.conf", "-configdir", dir, "-logfile", dir + "/xorg.log", "-noreset",
      "-nolisten", "tcp"});
  // The server has read its configuration; it keeps its log open.
  for (const char* name : {"/xorg.conf", "/xorg.log", "/xorg.log.old"}) unlink((dir + name).c_str());
  rmdir(dir.c_str());
  if (server->display().empty()) return nullptr;
  return server;
}

}  // namespace

bool use_shared_display(EnvGuard& env) {
  static XServer xvfb({"Xvfb", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
  return use_display(env, xvfb);
}

bool use_two_monitor_display(EnvGuard& env) {
  static std::unique_ptr<XServer> server = start_two_monitor_server();
  if (!server) return false;
  if (GdkDisplay* open = gdk_display_get_default(); open && server->display() != gdk_display_get_name(open))
    return false;
  return use_display(env, *server);
}

namespace {

// Xvfb with openbox managing it; openbox ends with the test process.
struct ManagedDisplay {
  XServer server{{"Xvfb", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}};
  bool managed = false;
  ManagedDisplay() {
    if (server.display().empty() || access("/usr/bin/openbox", X_OK) != 0) return;
    if (start_quiet_child({"env", "DISPLAY=" + server.display(), "/usr/bin/openbox", "--sm-disable"}) < 0) return;
    // Managing once it has put its check window on the root.
    for (int i = 0; i < 200 && !managed; ++i) {
      ChildResult r = run_child({"/usr/bin/xprop", "-display", server.display(), "-root", "_NET_SUPPORTING_WM_CHECK"});
      managed = r.out.find("window id") != std::string::npos;
      if (!managed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
};

}  // namespace

bool use_window_manager_display(EnvGuard& env) {
  static ManagedDisplay display;
  if (!display.managed) return false;
  if (GdkDisplay* open = gdk_display_get_default(); open && display.server.display() != gdk_display_get_name(open))
    return false;
  return use_display(env, display.server);
}

}  // namespace orvex::test
