/*
 * Builds a private D-Bus session and an unlocked keyring inside the temporary folder, then waits
 * until a secret can be stored and read back. The bus must come first, because its printed address
 * goes into this process's environment, where both the keyring child and the test's own calls find
 * it. A failing step sets the failure text and returns normally, so the destructor still runs,
 * stops whatever was started and restores the address.
 */
#include "support/secret_service_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/secret_service.h"

namespace orvex::test {

namespace {

// Asks politely first, then polls 50 times 20 ms apart, about one second, before it kills. The
// guard matters because the pids start at -1, and kill with -1 would signal every process the user
// may signal.
void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

SecretServiceSession::SecretServiceSession() {
  // The flag is kept apart from the text so that a variable set to an empty string is restored as
  // such and not removed.
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS")) had_bus_address_ = true, saved_bus_address_ = a;
  std::filesystem::path home = dir_ / "home", runtime = dir_ / "run";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(runtime);
  // XDG_RUNTIME_DIR has to be accessible to its owner alone.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

  // A bus of its own without service activation, so that only the unlocked
  // keyring started below can answer.
  std::filesystem::path config = dir_ / "session.conf";
  write_file(config,
             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig><type>session</type><listen>unix:tmpdir=" + dir_.path().string() + "</listen>"
             "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
  int address_pipe[2];
  if (pipe(address_pipe) != 0) {
    failure_ = "pipe failed";
    return;
  }
  bus_pid_ = fork();
  if (bus_pid_ == 0) {
    close(address_pipe[0]);
    dup2(address_pipe[1], 3);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    std::string config_arg = "--config-file=" + config.string();
    execlp("dbus-daemon", "dbus-daemon", config_arg.c_str(), "--nofork", "--nopidfile", "--print-address=3",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // Without this close the parent would itself hold a write end, and the read loop would never see
  // end of file when the daemon fails to start.
  close(address_pipe[1]);
  std::string address;
  char c;
  while (read(address_pipe[0], &c, 1) == 1 && c != '\n') address += c;
  close(address_pipe[0]);
  if (address.empty()) {
    failure_ = "dbus-daemon did not start";
    return;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

  int password_pipe[2];
  if (pipe(password_pipe) != 0) {
    failure_ = "pipe failed";
    return;
  }
  keyring_pid_ = fork();
  if (keyring_pid_ == 0) {
    // The child drops its copy of the write end, or its standard input would never reach end of
    // file.
    close(password_pipe[1]);
    dup2(password_pipe[0], 0);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1), dup2(null, 2);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--unlock", "--components=secrets", "--foreground",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(password_pipe[0]);
  (void)!write(password_pipe[1], "test", 4);
  // End of file marks the end of the password, which is sent without a line feed.
  close(password_pipe[1]);

  // Up to 100 tries with 100 ms between them, so at least ten seconds pass before giving up. Both
  // the store and the lookup must succeed in the same try.
  for (int i = 0; i < 100; ++i) {
    if (platform::secret_store("probe", "probe", "1").ok() && platform::secret_lookup("probe").ok()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  failure_ = "gnome-keyring did not answer on the private bus";
}

SecretServiceSession::~SecretServiceSession() {
  // The keyring is a client of the bus, so it goes first.
  stop(keyring_pid_);
  stop(bus_pid_);
  if (had_bus_address_) setenv("DBUS_SESSION_BUS_ADDRESS", saved_bus_address_.c_str(), 1);
  else unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace orvex::test
