/*
 * Prepares keys, shell start-up files, server and client configuration and an ssh wrapper in the
 * temporary folder, then forks sshd and waits for its port to accept. All files are written before
 * the fork, since sshd reads its configuration at start. The wrapper appends to two logs, which
 * `ssh_runs` and `running_clients` later read back. A step that fails sets the failure text and
 * returns, so callers check that text before using the server.
 */
#include "support/sshd.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/environment.h"
#include "support/child_process.h"
#include "support/loopback.h"

namespace orvex::test {
namespace {

namespace fs = std::filesystem;

std::string first_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

Sshd::Sshd(EnvGuard& env, SshdOptions options) {
  if (!fs::exists("/usr/sbin/sshd") || !fs::exists("/usr/bin/ssh")) {
    failure_ = "OpenSSH is not installed";
    return;
  }
  const fs::path d = dir_.path();
  fs::create_directories(d / "home");
  fs::create_directories(d / "bin");
  if (::geteuid() == 0) ::mkdir("/run/sshd", 0755);  // sshd's privilege-separation folder
  for (const char* name : {"host_key", "id_ed25519"}) {
    auto made = run_child({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (d / name).string()});
    if (made.exit_code != 0) {
      failure_ = "ssh-keygen: " + made.err;
      return;
    }
  }
  // With password_only the file is still created, but empty, and public-key authentication is
  // switched off in the configuration as well.
  if (!options.password_only) fs::copy_file(d / "id_ed25519.pub", d / "authorized_keys");
  else write_file(d / "authorized_keys", "");
  std::string user = platform::account_name().value_or("root");

  // The listener serves only to obtain a free port number. It is closed at once so that sshd can
  // bind the same port.
  int probe = listen_on_loopback(&port_);
  if (probe >= 0) ::close(probe);

  std::string bash_env = (d / "shell-env").string();
  std::string shell_env;
  // The greeting is placed between single quotes in shell code, so it must not contain one itself.
  if (!options.greeting.empty()) shell_env += "printf '%s\\n' '" + options.greeting + "'\n";
  // A shell function takes precedence over the builtin of the same name, so commands in the
  // session that call echo get this text instead.
  if (options.echo_refused) shell_env += "echo() { printf 'echo is not allowed here\\n'; }\n";
  write_file(d / "shell-env", shell_env);
  write_file(d / "home" / ".bashrc", shell_env);  // what bash reads when sshd starts it
  std::string config = "ListenAddress 127.0.0.1\nHostKey " + (d / "host_key").string() + "\nPidFile " +
                       (d / "sshd.pid").string() + "\nUsePAM no\nStrictModes no\nPermitRootLogin yes\n" +
                       "AuthorizedKeysFile " + (d / "authorized_keys").string() + "\n" +
                       "PubkeyAuthentication " + (options.password_only ? "no" : "yes") + "\n" +
                       "PasswordAuthentication yes\nKbdInteractiveAuthentication no\nPermitUserRC no\n" +
                       "PrintMotd no\nPrintLastLog no\nLogLevel ERROR\n" + "SetEnv HOME=" + (d / "home").string() +
                       " BASH_ENV=" + bash_env;
  // The entries continue the SetEnv line begun above, which is why its line feed follows the loop.
  // An entry "A=1" ends the line as "BASH_ENV=... A=1".
  for (const auto& e : options.session_env) config += " " + e;
  config += "\n";
  if (!options.banner.empty()) {
    write_file(d / "banner", options.banner + "\n");
    config += "Banner " + (d / "banner").string() + "\n";
  }
  write_file(d / "sshd_config", config);

  write_file(d / "ssh_config", "Host *\n  UserKnownHostsFile " + (d / "known_hosts").string() +
                                   "\n  GlobalKnownHostsFile /dev/null\n  IdentityFile " +
                                   (d / "id_ed25519").string() + "\n  IdentitiesOnly yes\n  User " + user + "\n");
  if (options.trust_host_key) {
    std::string key = first_line(d / "host_key.pub");
    write_file(d / "known_hosts", "[127.0.0.1]:" + std::to_string(port_) + " " + key + "\n");
  } else {
    write_file(d / "known_hosts", "");
  }
  // The wrapper logs its own `$$` and then uses exec, which keeps the process id, so the logged
  // pid is that of the real client. The full path to ssh keeps the wrapper from finding itself
  // through PATH.
  write_script(d / "bin" / "ssh",
               "printf 'LC_ALL=%s|' \"${LC_ALL:-}\" >> '" + (d / "ssh-runs").string() + "'\n"
               "printf '%s|' \"$@\" >> '" + (d / "ssh-runs").string() + "'\necho >> '" + (d / "ssh-runs").string() +
                   "'\necho $$ >> '" + (d / "ssh-pids").string() + "'\nexec /usr/bin/ssh -F '" +
                   (d / "ssh_config").string() + "' \"$@\"");
  const char* path = std::getenv("PATH");
  env.set("PATH", (d / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));

  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // it ends with the test, however the test ends
    std::string port_text = std::to_string(port_);
    std::string cfg = (d / "sshd_config").string();
    ::execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", cfg.c_str(), "-p", port_text.c_str(), nullptr);
    ::_exit(127);
  }
  // 400 rounds of 25 ms give the server about ten seconds. After a time-out `pid_` stays set, so
  // the destructor still stops it.
  for (int i = 0; i < 400; ++i) {
    if (loopback_accepts(port_)) return;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child has been reaped here, so its number may be reused; -1 keeps the destructor from
      // signalling it.
      pid_ = -1;
      failure_ = "sshd ended at start";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  failure_ = "sshd did not listen";
}

Sshd::~Sshd() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string Sshd::target() const {
  return platform::account_name().value_or("root") + "@127.0.0.1";
}

// A run of `ssh -p 22 host` with LC_ALL unset reads back as "LC_ALL=|-p|22|host|".
std::vector<std::string> Sshd::ssh_runs() const {
  std::vector<std::string> out;
  std::ifstream in(dir_.path() / "ssh-runs");
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

std::vector<pid_t> Sshd::running_clients() const {
  std::vector<pid_t> out;
  std::ifstream in(dir_.path() / "ssh-pids");
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    pid_t pid = std::stoi(line);
    // For a process that is gone the file cannot be opened, the text stays empty and the pid is
    // left out.
    std::ifstream stat("/proc/" + line + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself contain spaces or a parenthesis, so
    // the last one is searched. In "1234 (ssh) S 1" it is at index 9 and the state letter at 11.
    // State Z is a client that has ended but was not yet reaped, which does not count as running.
    std::size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z') out.push_back(pid);
  }
  return out;
}

}  // namespace orvex::test
