/*
 * Installs a shell script named gh that appends each call's arguments and environment to two log
 * files and then sources a snippet file. The C++ side never talks to the script directly: `behave`
 * rewrites the snippet, and the readers parse the logs afresh at each request. Both logs share one
 * separator format, so one parser serves them.
 */
#include "support/stand_in_gh.h"

#include "support/temp_dir.h"

namespace orvex::test {

namespace {

// Arguments end with \036, calls with \035: arguments may hold line feeds.
constexpr char kArgEnd = '\036';
constexpr char kCallEnd = '\035';

// A missing file means no calls yet. Items are stored only when their end mark arrives:
// "pr\036list\036\035" gives one call with two arguments, and a lone \035 gives a call with none.
std::vector<std::vector<std::string>> read_records(const std::filesystem::path& file) {
  std::vector<std::vector<std::string>> out;
  if (!std::filesystem::exists(file)) return out;
  std::vector<std::string> current;
  std::string field;
  for (char c : read_file(file)) {
    if (c == kArgEnd) {
      current.push_back(field);
      field.clear();
    } else if (c == kCallEnd) {
      out.push_back(std::move(current));
      // A moved-from vector has no guaranteed content, so it is emptied before the next call is
      // collected.
      current.clear();
    } else {
      field += c;
    }
  }
  return out;
}

}  // namespace

StandInGh::StandInGh(const std::filesystem::path& bin, const std::filesystem::path& log_dir)
    : script_(bin / "gh"), log_dir_(log_dir) {
  std::filesystem::create_directories(log_dir_);
  // Lets the script succeed before `behave` is first called.
  write_file(log_dir_ / "snippet.sh", "exit 0\n");
  std::string log = log_dir_.string();
  // Recording precedes the snippet because the snippet may exit. PATH is set before the
  // environment block since readlink is an external program. An unset variable is logged like an
  // empty one.
  write_script(script_,
               "log='" + log + "'\n"
               "for a in \"$@\"; do printf '%s\\036' \"$a\"; done >> \"$log/calls\"\n"
               "printf '\\035' >> \"$log/calls\"\n"
               "PATH=/usr/bin:/bin\n"
               "{ for v in GIT_TERMINAL_PROMPT GH_PROMPT_DISABLED GH_PAGER GIT_PAGER; do\n"
               "    eval \"printf '%s=%s\\036' $v \\\"\\$$v\\\"\"; done\n"
               "  printf 'stdin=%s\\036\\035' \"$(readlink /proc/self/fd/0)\"; } >> \"$log/env\"\n"
               ". \"$log/snippet.sh\"\n");
}

void StandInGh::behave(const std::string& snippet) const { write_file(log_dir_ / "snippet.sh", snippet + "\n"); }

std::vector<std::vector<std::string>> StandInGh::calls() const { return read_records(log_dir_ / "calls"); }

std::vector<std::map<std::string, std::string>> StandInGh::environments() const {
  std::vector<std::map<std::string, std::string>> out;
  for (const auto& call : read_records(log_dir_ / "env")) {
    std::map<std::string, std::string> vars;
    for (const auto& entry : call) {
      auto eq = entry.find('=');
      // Splits at the first equals sign, so a value may contain more of them.
      if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    out.push_back(std::move(vars));
  }
  return out;
}

}  // namespace orvex::test
