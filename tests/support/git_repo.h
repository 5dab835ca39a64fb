// Real git repositories for tests: a HOME of the test's own (no user or
// system configuration applies) and a small helper to run git in a folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::test {

struct GitRun {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs /usr/bin/git with the arguments in `folder`.
GitRun run_git_in(const std::filesystem::path& folder, const std::vector<std::string>& args);
// The same, failing the running test unless git exits 0; answers stdout.
std::string git_ok(const std::filesystem::path& folder, const std::vector<std::string>& args);

// The text as a JSON string (for command bodies holding paths).
std::string json_quoted(const std::string& text);

class GitSandbox {
 public:
  GitSandbox();
  // A new repository on `main` (folder made), with one commit unless `empty`.
  std::filesystem::path make_repo(const std::string& name, bool empty = false) const;
  // Commits every change in the repository.
  void commit_all(const std::filesystem::path& repo, const std::string& message) const;

  TempDir dir;

 private:
  EnvGuard env_;
};

}  // namespace orvex::test
