#include "platform/relaunch.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <system_error>

#include "platform/os_error.h"

extern char** environ;

namespace orvex::platform {

Status spawn_detached(const std::filesystem::path& exe, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  std::string exe_text = exe.string();
  if (argv.empty()) argv.push_back(exe_text.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own group, so that ending ours does not end it; default signal
  // handling and an empty mask whatever this process had.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, exe_text.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return make_error("Failed to start " + exe_text + ": " + os_error_text(rc));
  return ok_status();
}

Status relaunch_self(const std::vector<std::string>& args) {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return make_error("cannot find this program's executable: " + os_error_text(ec.value()));
  return spawn_detached(exe, args);
}

}  // namespace orvex::platform
