// A plain HTTP server on 127.0.0.1 at a free port, serving on its own thread
// until the object goes.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace orvex::test {

class HttpLoopback {
 public:
  HttpLoopback() {
    port_ = server.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~HttpLoopback() {
    server.stop();
    thread_.join();
  }
  HttpLoopback(const HttpLoopback&) = delete;
  HttpLoopback& operator=(const HttpLoopback&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }

  httplib::Server server;

 private:
  int port_ = 0;
  std::thread thread_;
};

}  // namespace orvex::test
