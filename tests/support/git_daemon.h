// A real `git daemon` on 127.0.0.1 serving the repositories below a folder,
// pushes allowed; stopped by its pid when the object goes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace orvex::test {

class GitDaemon {
 public:
  explicit GitDaemon(const std::filesystem::path& base);
  ~GitDaemon();
  GitDaemon(const GitDaemon&) = delete;
  GitDaemon& operator=(const GitDaemon&) = delete;

  bool running() const { return pid_ > 0; }
  // "git://127.0.0.1:PORT/" followed by the path below the base.
  std::string url(const std::string& path) const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace orvex::test
