// The loopback media address: WebKitGTK's media player loads nothing from a
// custom URI scheme, so videos admitted for streaming are served over HTTP
// on 127.0.0.1 instead. Only admitted files are served, each checked as the
// asset scheme checks it (real path, opened without following links), with
// byte ranges, and only below a path prefix holding a random per-run token.
// The port is bound on the first ask for the origin (the page's security
// policy names it) and served from the first admitted file until stop().
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "common/result.h"
#include "framework/asset_protocol.h"

namespace httplib {
class Server;
}

namespace orvex::framework {

class MediaServer {
 public:
  explicit MediaServer(std::string token);
  ~MediaServer();
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  // "http://127.0.0.1:{port}", binding the port on the first call; "" when
  // no loopback port can be bound.
  std::string origin();
  // Admits one file for the rest of the run and starts serving; answers its
  // real path, or the system's message when it cannot be resolved.
  Result<std::string> admit(const std::filesystem::path& path);
  // The media address of an admitted file's real path.
  std::string address(std::string_view real_path);
  // Stops serving and waits for the server's thread; also done on destruction.
  void stop();

 private:
  bool bind_locked();

  const std::string token_;
  AssetScope scope_;
  std::mutex mutex_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> listen_returned_{false};
};

}  // namespace orvex::framework
