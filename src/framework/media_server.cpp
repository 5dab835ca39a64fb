#include "framework/media_server.h"

#include <httplib.h>
#include <unistd.h>

#include <cerrno>

#include "common/percent_encode.h"

namespace orvex::framework {

namespace {

constexpr std::size_t kChunkBytes = 256 * 1024;

void answer(const UriSchemeResponse& from, httplib::Response& res) {
  res.status = from.status;
  for (const auto& [name, value] : from.headers) res.set_header(name, value);
  if (!from.file) {
    res.set_content(from.body, from.content_type);
    return;
  }
  std::shared_ptr<platform::UniqueFd> fd = from.file;
  const off_t start = lseek(fd->get(), 0, SEEK_CUR);
  res.set_content_provider(
      static_cast<std::size_t>(from.file_length), from.content_type,
      [fd, start](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        std::string buffer(std::min(length, kChunkBytes), '\0');
        ssize_t n;
        do n = pread(fd->get(), buffer.data(), buffer.size(), start + static_cast<off_t>(offset));
        while (n < 0 && errno == EINTR);
        if (n <= 0) return false;  // the file shrank or failed: the answer ends short
        return sink.write(buffer.data(), static_cast<std::size_t>(n));
      });
}

}  // namespace

MediaServer::MediaServer(std::string token) : token_(std::move(token)) {}

MediaServer::~MediaServer() { stop(); }

bool MediaServer::bind_locked() {
  if (server_) return port_ > 0;
  server_ = std::make_unique<httplib::Server>();
  const std::string prefix = "/" + token_ + "/";
  server_->Get(".*", [this, prefix](const httplib::Request& req, httplib::Response& res) {
    // The raw target: the file's path is percent-decoded once, by the asset
    // scheme's own request handling.
    if (req.target.compare(0, prefix.size(), prefix) != 0) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    UriSchemeRequest request;
    request.method = req.method;
    request.path = req.target.substr(prefix.size() - 1);
    for (const auto& [name, value] : req.headers) request.headers.emplace_back(name, value);
    // The answer already is the asked range (206, or 416); the library
    // would cut it again from the ranges it parsed, so they are dropped.
    // The request object is the server's own, not a constant one.
    const_cast<httplib::Request&>(req).ranges.clear();
    answer(serve_asset_request(scope_, request), res);
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  return port_ > 0;
}

std::string MediaServer::origin() {
  std::lock_guard lock(mutex_);
  if (!bind_locked()) return {};
  return "http://127.0.0.1:" + std::to_string(port_);
}

Result<std::string> MediaServer::admit(const std::filesystem::path& path) {
  std::string real = TRY(scope_.allow_file(path));
  std::lock_guard lock(mutex_);
  if (!bind_locked()) return make_error("no loopback port for media");
  if (!thread_.joinable())
    thread_ = std::thread([this] {
      server_->listen_after_bind();
      listen_returned_ = true;
    });
  return real;
}

std::string MediaServer::address(std::string_view real_path) {
  std::string base = origin();
  if (base.empty()) return {};
  return base + "/" + token_ + "/" + percent_encode(real_path, "-_.!~*'()");
}

void MediaServer::stop() {
  std::lock_guard lock(mutex_);
  if (!thread_.joinable()) return;
  // stop() is a no-op until the server has started listening.
  while (!server_->is_running() && !listen_returned_) std::this_thread::yield();
  server_->stop();
  thread_.join();
}

}  // namespace orvex::framework
