/*
 * Starts programs through one posix_spawn helper that gives the child its own process group or
 * session and resets its signal state. spawn_detached and relaunch_self use a new group with the
 * inherited environment and streams; start_detached uses a new session and can replace
 * environment, streams and working folder. The helper returns the pid without waiting for the
 * child.
 */
#include "platform/relaunch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <system_error>

#include "platform/os_error.h"

extern char** environ;

namespace orvex::platform {

namespace {

Result<pid_t> spawn_in_new_group(const std::string& exe, const std::vector<std::string>& args, char* const* envp,
                                 bool new_session, bool null_stdio, const std::string& working_directory = {}) {
  std::vector<char*> argv;
  // These pointers borrow from args, which must stay unchanged until posix_spawn returns.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  std::string exe_text = exe;
  // With no arguments the program's path serves as argv[0], so the child never gets an empty
  // vector.
  if (argv.empty()) argv.push_back(exe_text.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own group (or session), so that ending ours does not end it;
  // default signal handling and an empty mask whatever this process had.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The handling of SIGKILL and SIGSTOP can't be changed, so they are left out of the set to
  // reset.
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (new_session) {
    flags |= POSIX_SPAWN_SETSID;
  } else {
    // Group 0 means a new group whose id is the child's own pid.
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (null_stdio) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // File actions run in the child before the program is executed, so a relative program path is
  // resolved from this folder.
  if (!working_directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, exe_text.c_str(), &actions, &attr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns its error number rather than setting errno, so rc is what gets translated.
  if (rc != 0) return make_error(os_error_text(rc));
  return pid;
}

}  // namespace

Status spawn_detached(const std::filesystem::path& exe, const std::vector<std::string>& args) {
  auto started = spawn_in_new_group(exe.string(), args, environ, false, false);
  if (!started.ok()) return make_error("Failed to start " + exe.string() + ": " + started.error());
  return ok_status();
}

Result<pid_t> start_detached(const DetachedCommand& command) {
  std::vector<char*> envp;
  // envp points into command.env and must end with a null pointer; without an env the vector stays
  // empty and this process's environ is passed.
  if (command.env) {
    for (const auto& entry : *command.env) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
  }
  return spawn_in_new_group(command.program, command.argv, command.env ? envp.data() : environ, true,
                            command.null_stdio, command.working_directory);
}

Status relaunch_self(const std::vector<std::string>& args) {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return make_error("cannot find this program's executable: " + os_error_text(ec.value()));
  return spawn_detached(exe, args);
}

}  // namespace orvex::platform
