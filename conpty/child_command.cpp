/*
 * Keeps a child's arguments, environment and folder as plain data until prepare() turns them into
 * what execve takes. The constructor puts the program first in args_ and copies the current
 * environment into envs_, which the setters then edit. An empty args_ marks the default-program
 * form, and the lookup and argument code branch on it. The program and home folder are found
 * through the command's own variables rather than the live environment, so changes to PATH, SHELL
 * or HOME must be made before prepare().
 */
#include "conpty/child_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/managed_child.h"

extern char** environ;

namespace orvex::conpty {

namespace {

// stat follows symbolic links, so a link to a folder counts as one.
bool is_folder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string current_folder() {
  std::string buffer(4096, '\0');
  // ERANGE means the buffer was too small, so it doubles and tries again; any other error gives an
  // empty string.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

}  // namespace

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

ChildCommand::ChildCommand(std::string program) {
  args_.push_back(std::move(program));
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view item(*entry);
    // A leading "=" belongs to the name (such names exist on some systems).
    auto eq = item.find('=', 1);
    if (eq == std::string_view::npos) continue;
    env(std::string(item.substr(0, eq)), std::string(item.substr(eq + 1)));
  }
}

// Goes through the public constructor to get the copied environment, then drops the placeholder
// argument so that args_ is empty.
ChildCommand ChildCommand::default_program() {
  ChildCommand command("");
  command.args_.clear();
  return command;
}

Status ChildCommand::args(const std::vector<std::string>& values) {
  for (const auto& value : values) TRY_STATUS(arg(value));
  return ok_status();
}

Status ChildCommand::arg(std::string value) {
  if (is_default_program()) return make_error("attempted to add args to a default_prog builder");
  args_.push_back(std::move(value));
  return ok_status();
}

void ChildCommand::env(std::string name, std::string value) {
  // The name is copied into the entry first, because the next line moves it away as the map key.
  EnvironmentEntry entry{name, std::move(value)};
  envs_.insert_or_assign(std::move(name), std::move(entry));
}

void ChildCommand::env_remove(std::string_view name) {
  auto it = envs_.find(std::string(name));
  if (it != envs_.end()) envs_.erase(it);
}

std::optional<std::string> ChildCommand::get_env(std::string_view name) const {
  auto it = envs_.find(std::string(name));
  if (it == envs_.end()) return std::nullopt;
  return it->second.value;
}

std::string ChildCommand::search_program() const {
  if (is_default_program()) {
    // An empty SHELL is treated like a missing one.
    auto shell = get_env("SHELL");
    return shell && !shell->empty() ? *shell : std::string("/bin/sh");
  }
  const std::string& name = args_.front();
  // With no PATH, or no match in it, the name goes on unchanged and a failure shows up when the
  // child is started.
  auto path = get_env("PATH");
  if (!path) return name;
  return platform::find_program_in_path(name, *path).value_or(name);
}

std::optional<std::string> ChildCommand::working_folder() const {
  std::optional<std::string> folder;
  if (cwd_ && is_folder(*cwd_)) {
    folder = *cwd_;
  } else {
    // The first non-empty variable decides, even when it is no folder: with USERPROFILE=/gone and
    // HOME=/home/me the result is none, not /home/me.
    for (const char* key : {"USERPROFILE", "HOME"}) {
      auto home = get_env(key);
      if (home && !home->empty()) {
        if (is_folder(*home)) folder = *home;
        break;
      }
    }
  }
  // front() is valid because is_folder rejects an empty path. "src" under /home/me becomes
  // /home/me/src; if the current folder cannot be read, the path stays relative.
  if (folder && folder->front() != '/') {
    std::string here = current_folder();
    if (!here.empty()) folder = here + "/" + *folder;
  }
  return folder;
}

std::vector<std::string> ChildCommand::environment_block() const {
  std::vector<std::string> block;
  block.reserve(envs_.size());
  for (const auto& [key, entry] : envs_) block.push_back(entry.preferred_key + "=" + entry.value);
  return block;
}

Result<PreparedCommand> ChildCommand::prepare() const {
  PreparedCommand prepared;
  prepared.program = search_program();
  // execve takes C strings, so a NUL would silently cut the path short; it is refused here
  // instead.
  if (prepared.program.find('\0') != std::string::npos)
    return make_error("invalid encoding for command line argument " + debug_quoted(prepared.program));
  // argv[0] keeps the name as given while `program` holds the resolved path. The default form has
  // no args_, so its path serves as both and the loop below does not run.
  prepared.argv.push_back(is_default_program() ? prepared.program : args_.front());
  for (size_t i = 1; i < args_.size(); ++i) {
    if (args_[i].find('\0') != std::string::npos)
      return make_error("invalid encoding for command line argument " + debug_quoted(args_[i]));
    prepared.argv.push_back(args_[i]);
  }
  prepared.envp = environment_block();
  for (auto& item : prepared.envp) {
    // execve cannot carry a NUL inside a variable; cut it there as the
    // system would.
    auto nul = item.find('\0');
    if (nul != std::string::npos) item.resize(nul);
  }
  prepared.cwd = working_folder();
  return prepared;
}

}  // namespace orvex::conpty
