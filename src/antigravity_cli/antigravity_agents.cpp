/*
 * Finds the agents a project can use by scanning two folders, and prepares a helper folder.
 * antigravity_cli_agents resolves the home and project folders, then runs collect_scope on the
 * user's folder and on the project's, both filling one map. A subfolder counts when its name is
 * valid and front_matter_names finds the same name in its agent.md. The scan order matters, since
 * a later entry replaces an earlier one of the same name.
 */
#include "antigravity_cli/antigravity_agents.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "platform/app_paths.h"
#include "platform/os_error.h"

namespace orvex::antigravity_cli {
namespace {

namespace fs = std::filesystem;
using records::AntigravityAgent;

// Lines of a file read through an 8 KiB buffer.
class LineReader {
 public:
  // Takes ownership of `fd`, which the destructor closes on every return path of the caller.
  explicit LineReader(int fd) : fd_(fd) {}
  ~LineReader() { ::close(fd_); }
  // False at the end; `error` set on a read failure.
  bool next(std::string& line, std::string& error) {
    // An empty line returns true with `line` empty, so only the return value marks the end.
    line.clear();
    for (;;) {
      if (pos_ == len_) {
        ssize_t n;
        // A signal can interrupt the read before any data arrives; that is retried, not reported.
        do n = ::read(fd_, buffer_, sizeof buffer_);
        while (n < 0 && errno == EINTR);
        if (n < 0) {
          error = platform::last_os_error_text();
          return false;
        }
        // A last line without a newline still counts. The following call finds nothing more and
        // returns false.
        if (n == 0) return !line.empty();
        pos_ = 0;
        len_ = static_cast<std::size_t>(n);
      }
      while (pos_ < len_) {
        char c = buffer_[pos_++];
        if (c == '\n') return true;
        line.push_back(c);
      }
    }
  }

 private:
  int fd_;
  char buffer_[8192];
  std::size_t pos_ = 0, len_ = 0;
};

std::string_view strip_quotes(std::string_view v) {
  while (!v.empty() && (v.front() == '\'' || v.front() == '"')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == '\'' || v.back() == '"')) v.remove_suffix(1);
  return v;
}

// Whether agent.md's front matter names the agent; nothing when the file is
// missing, does not open with front matter or never closes it.
Result<bool> front_matter_names(const fs::path& file, const std::string& name) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A folder without agent.md is simply not an agent; other open failures are reported.
    if (errno == ENOENT) return false;
    return make_error("Cannot read Antigravity CLI agent " + name + ": " + platform::last_os_error_text());
  }
  LineReader reader(fd);
  std::string line, error;
  // False means either an empty file or a failed read, and `error` tells them apart.
  if (!reader.next(line, error)) {
    if (!error.empty()) return make_error(error);
    return false;
  }
  if (trim_whitespace(utf8_lossy(line)) != "---") return false;
  // Returned only once the closing "---" is reached, so a name in an unclosed block does not
  // count. If "name:" occurs twice, the last one decides.
  bool match = false;
  while (reader.next(line, error)) {
    std::string text = utf8_lossy(line);
    if (trim_whitespace(text) == "---") return match;
    // The key must start the line, so an indented "name:" is ignored. For `name: "helper"` the
    // text from the sixth character on is trimmed and unquoted to helper, then compared
    // case-sensitively.
    if (text.rfind("name:", 0) == 0) match = strip_quotes(trim_whitespace(std::string_view(text).substr(5))) == name;
  }
  if (!error.empty()) return make_error(error);
  return false;
}

Status collect_scope(const fs::path& folder, const std::string& scope, std::map<std::string, AntigravityAgent>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    // Having no agents folder is normal and adds nothing to `out`.
    if (ec == std::errc::no_such_file_or_directory) return ok_status();
    return make_error("Cannot read Antigravity CLI " + scope + " agents: " + platform::os_error_text(ec.value()));
  }
  // A failed increment sets `ec` and turns the iterator into the end one, so the loop stops and
  // the test after it reports the error.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::string name = utf8_lossy(entry.path().filename().string());
    // A separate code keeps a failed folder test from being taken for a failure of the iteration;
    // such an entry is skipped.
    std::error_code e;
    if (!valid_agent_name(name) || name == "default" || !fs::is_directory(entry.path(), e)) continue;
    if (TRY(front_matter_names(entry.path() / "agent.md", name))) out[name] = AntigravityAgent{name, scope};
  }
  if (ec) return make_error(platform::os_error_text(ec.value()));
  return ok_status();
}

}  // namespace

bool valid_agent_name(std::string_view name) {
  // isalnum is undefined for negative values, hence the cast. Requiring a letter or digit first
  // also rules out names such as "." and "..".
  if (name.empty() || name.size() > 128 || !std::isalnum(static_cast<unsigned char>(name.front()))) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_') return false;
  return true;
}

Result<std::vector<AntigravityAgent>> antigravity_cli_agents(const std::string& cwd) {
  auto home = resolve_home_dir();
  if (!home) return make_error("Home directory not found");
  std::string project = expand_home_path(cwd);
  std::error_code ec;
  if (!fs::is_directory(project, ec)) return make_error("Choose an existing project to discover Antigravity CLI agents");
  std::map<std::string, AntigravityAgent> agents;
  // User agents go first so that project agents overwrite them; the map also gives the order by
  // name.
  TRY_STATUS(collect_scope(fs::path(*home) / ".gemini" / "config" / "agents", "user", agents));
  TRY_STATUS(collect_scope(fs::path(project) / ".agents" / "agents", "project", agents));
  std::vector<AntigravityAgent> out;
  for (auto& [name, agent] : agents) out.push_back(std::move(agent));
  return out;
}

Result<std::string> antigravity_helper_directory() {
  auto data = platform::app_data_folder();
  if (!data.ok()) return make_error("Could not locate Orvex's app data folder.");
  fs::path dir = data.value() / "antigravity-helper";
  std::error_code ec;
  // An existing folder is no error here; the is_directory test then confirms the result.
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) return make_error("Could not create Orvex's Antigravity helper folder.");
  return path_to_slash_string(dir.string());
}

using namespace commands;

ORVEX_COMMAND(antigravity_cli_agents, blocking, params(arg<std::string>("cwd")),
              [](std::string cwd) { return antigravity_cli_agents(cwd); });

ORVEX_COMMAND(antigravity_helper_directory, sync, params(), [] { return antigravity_helper_directory(); });

}  // namespace orvex::antigravity_cli
