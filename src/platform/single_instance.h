// One running instance per user: the first launch listens on a Unix socket
// in the runtime folder; a later launch connects, hands over its arguments
// and working folder, and ends. Both sides check that the other end belongs
// to the same user; a socket nobody listens on (left by a crash) is replaced.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/result.h"
#include "platform/unique_fd.h"

namespace orvex::platform {

// What a later launch hands to the running instance.
struct InstanceLaunch {
  std::vector<std::string> args;  // program path first
  std::string cwd;
};

// "$XDG_RUNTIME_DIR/{identifier}.sock"; without XDG_RUNTIME_DIR, a folder of
// our own only its owner may enter ("/tmp/{identifier}-{uid}").
Result<std::filesystem::path> instance_socket_path(std::string_view identifier);

class SingleInstance {
 public:
  using Handler = std::function<void(InstanceLaunch)>;

  // Becomes the running instance at `socket_path` (the result holds it), or,
  // when one of this user already listens there, hands it `launch` and
  // answers nullptr.
  static Result<std::unique_ptr<SingleInstance>> acquire(const std::filesystem::path& socket_path,
                                                         const InstanceLaunch& launch);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Accepts launches on a thread of its own; `handler` runs on that thread
  // once per launch, after the launch has been acknowledged.
  void listen(Handler handler);
  // Stops listening and removes the socket, so that a new instance can take
  // over at once. Called by the destructor too.
  void release();

  const std::filesystem::path& socket_path() const { return path_; }

 private:
  SingleInstance(std::filesystem::path path, UniqueFd listener) : path_(std::move(path)), listener_(std::move(listener)) {}
  void serve(Handler handler);

  std::filesystem::path path_;
  UniqueFd listener_;
  UniqueFd wake_[2];
  std::thread thread_;
  std::atomic<bool> released_{false};
};

}  // namespace orvex::platform
