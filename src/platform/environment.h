// A child's environment, built from the program's own and changed by name,
// without touching the program's environment.
#pragma once

#include "common/result.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::platform {

class Environment {
 public:
  Environment() = default;
  // A copy of the program's environment as it is now.
  static Environment current();

  std::optional<std::string> get(std::string_view name) const;
  bool contains(std::string_view name) const { return vars_.count(std::string(name)) > 0; }
  void set(std::string name, std::string value) { vars_[std::move(name)] = std::move(value); }
  void remove(std::string_view name) { vars_.erase(std::string(name)); }
  const std::map<std::string, std::string, std::less<>>& vars() const { return vars_; }

  // "NAME=value" entries for execve.
  std::vector<std::string> entries() const;

 private:
  std::map<std::string, std::string, std::less<>> vars_;
};

// The user's shell: $SHELL when it names an executable file, else the
// account's login shell, else /bin/bash, else /bin/sh.
Result<std::string> find_user_shell();

// The name of the account the program runs as, from the account database
// (safe to call from any thread); nullopt when it has no entry.
std::optional<std::string> account_name();

// A variable of the program's own environment.
std::optional<std::string> env_var(const char* name);

}  // namespace orvex::platform
