// A real OpenSSH server for one test, on 127.0.0.1 at a free port, with its
// own host key, authorised key and configuration in a temporary folder; it
// logs the test's own account in with HOME set to a folder of that tree.
// The test's ssh is the real client behind a wrapper on PATH that adds
// "-F" with a configuration of this tree (its known-hosts file and key),
// so nothing of the account's own ~/.ssh is read or written, and notes
// each argument vector it was given. Stopped by its pid at the end.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::test {

struct SshdOptions {
  bool password_only = false;       // no key accepted: ssh must ask for a password
  bool trust_host_key = true;       // the client's known-hosts file already holds the host key
  std::string banner;               // shown before authentication (on ssh's standard error)
  std::string greeting;             // printed by the login shell on standard output
  bool echo_refused = false;        // the login shell's echo prints something else
  std::vector<std::string> session_env;  // "NAME=value" set in every session
};

class Sshd {
 public:
  explicit Sshd(EnvGuard& env, SshdOptions options = {});
  ~Sshd();
  Sshd(const Sshd&) = delete;
  Sshd& operator=(const Sshd&) = delete;

  // Empty when the server runs; else why it could not be started.
  const std::string& failure() const { return failure_; }
  int port() const { return port_; }
  // "user@127.0.0.1".
  std::string target() const;
  // The sessions' home folder.
  std::filesystem::path home() const { return dir_ / "home"; }
  // One line per ssh run: "LC_ALL={value}", then its arguments, each
  // followed by "|".
  std::vector<std::string> ssh_runs() const;
  // The pids of the ssh clients running now that this tree's wrapper started.
  std::vector<pid_t> running_clients() const;
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  TempDir dir_;
  int port_ = 0;
  pid_t pid_ = -1;
  std::string failure_;
};

}  // namespace orvex::test
