// A stand-in for the GitHub command-line tool: an executable "gh" in a
// test's bin folder that records every call's arguments and environment and
// then runs the test's own shell snippet (with "$@" the call's arguments and
// PATH set to the system's folders).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace orvex::test {

class StandInGh {
 public:
  StandInGh(const std::filesystem::path& bin, const std::filesystem::path& log_dir);
  // Replaces the snippet the stand-in runs after recording.
  void behave(const std::string& snippet) const;

  // Every call's arguments, in order.
  std::vector<std::vector<std::string>> calls() const;
  // Every call's GIT_TERMINAL_PROMPT, GH_PROMPT_DISABLED, GH_PAGER, GIT_PAGER
  // and "stdin" (what its standard input is).
  std::vector<std::map<std::string, std::string>> environments() const;
  const std::filesystem::path& log_dir() const { return log_dir_; }

 private:
  std::filesystem::path script_;
  std::filesystem::path log_dir_;
};

}  // namespace orvex::test
