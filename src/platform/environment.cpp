/*
 * Turns the process's environ strings into a map ordered by name and back into NAME=value strings,
 * and asks the system who the user is and which shell they use. A copy taken by current() is
 * independent: later changes to it or to environ do not reach the other. The account name and the
 * login shell both come from one lookup of the real user id in the account database.
 */
#include "platform/environment.h"

#include <pwd.h>
#include <unistd.h>

#include "platform/managed_child.h"

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace orvex::platform {

Environment Environment::current() {
  Environment env;
  for (char** entry = environ; entry && *entry; ++entry) {
    const char* eq = std::strchr(*entry, '=');
    // Skips a string without "=" and one with an empty name, such as "=x".
    if (!eq || eq == *entry) continue;
    // Splits at the first "=", so "A=b=c" gives A the value "b=c". When a name occurs twice,
    // emplace keeps the first.
    env.vars_.emplace(std::string(*entry, static_cast<std::size_t>(eq - *entry)), std::string(eq + 1));
  }
  return env;
}

std::optional<std::string> Environment::get(std::string_view name) const {
  auto it = vars_.find(name);
  if (it == vars_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> Environment::entries() const {
  std::vector<std::string> out;
  out.reserve(vars_.size());
  for (const auto& [name, value] : vars_) out.push_back(name + "=" + value);
  return out;
}

std::optional<std::string> env_var(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

namespace {

struct AccountEntry {
  std::string name, shell;
};

// getpwuid_r, not getpwuid: launches look the account up from worker threads.
std::optional<AccountEntry> account_entry() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no limit to suggest.
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  // An account without an entry is no error to getpwuid_r: it returns 0 and leaves found null.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
  return AccountEntry{found->pw_name ? found->pw_name : "", found->pw_shell ? found->pw_shell : ""};
}

}  // namespace

std::optional<std::string> account_name() {
  auto entry = account_entry();
  if (!entry || entry->name.empty()) return std::nullopt;
  return entry->name;
}

Result<std::string> find_user_shell() {
  if (auto shell = env_var("SHELL"); shell && !shell->empty() && is_executable_file(*shell)) return *shell;
  if (auto entry = account_entry(); entry && !entry->shell.empty() && is_executable_file(entry->shell))
    return entry->shell;
  for (const char* fallback : {"/bin/bash", "/bin/sh"})
    if (is_executable_file(fallback)) return std::string(fallback);
  return make_error("No shell found (looked for $SHELL, the login shell, /bin/bash, /bin/sh)");
}

}  // namespace orvex::platform
