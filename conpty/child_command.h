// The program a pseudo console starts: its argument vector, environment and
// working folder. Built by the terminal host, consumed by the child start.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace orvex::conpty {

// One environment variable as last set: the spelling of its name and its value.
struct EnvironmentEntry {
  std::string preferred_key;
  std::string value;
};

// Everything execve needs, resolved before the fork so that the child runs
// only async-signal-safe calls.
struct PreparedCommand {
  std::string program;                // resolved path handed to execve
  std::vector<std::string> argv;      // argv[0] is the program as named
  std::vector<std::string> envp;      // "NAME=value" in key order
  std::optional<std::string> cwd;     // absent: inherit the program's folder
};

class ChildCommand {
 public:
  // A command for `program`, starting from the program's own environment.
  explicit ChildCommand(std::string program);
  // The default-program form: the user's command interpreter ($SHELL, else
  // /bin/sh), started without arguments.
  static ChildCommand default_program();

  // Appends arguments in order. Fails for the default-program form.
  Status args(const std::vector<std::string>& values);
  Status arg(std::string value);
  void cwd(std::string folder) { cwd_ = std::move(folder); }
  // Inserts or replaces a variable (names compare exactly).
  void env(std::string name, std::string value);
  void env_remove(std::string_view name);
  void env_clear() { envs_.clear(); }
  std::optional<std::string> get_env(std::string_view name) const;

  bool is_default_program() const { return args_.empty(); }
  const std::vector<std::string>& argv() const { return args_; }
  const std::optional<std::string>& requested_cwd() const { return cwd_; }

  // The program path execve gets: a name without "/" is looked up in the
  // command's PATH (executable regular files only); else the name unchanged.
  std::string search_program() const;
  // The folder the child starts in: `cwd` when it is an existing folder, else
  // the home candidate (USERPROFILE, else HOME, when it is an existing folder),
  // else none. A relative folder is joined onto the current folder.
  std::optional<std::string> working_folder() const;
  // "NAME=value" for every variable in key order.
  std::vector<std::string> environment_block() const;

  // Resolves the three parts above; fails for an argument holding a NUL with
  // "invalid encoding for command line argument {}".
  Result<PreparedCommand> prepare() const;

 private:
  ChildCommand() = default;
  std::vector<std::string> args_;
  std::map<std::string, EnvironmentEntry> envs_;
  std::optional<std::string> cwd_;
};

// The text in double quotes with escapes, as error messages show values.
std::string debug_quoted(std::string_view text);

}  // namespace orvex::conpty
