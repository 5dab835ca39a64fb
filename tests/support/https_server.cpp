/*
 * Creates a short-lived certificate with the openssl tool, or borrows another server's, and runs
 * an httplib TLS server with it on its own thread. The constructor only prepares the server;
 * start() binds the port, fills the origin and launches the thread.
 */
#include "support/https_server.h"

#include <gtest/gtest.h>

#include "common/http_client.h"
#include "support/child_process.h"

namespace orvex::test {

HttpsServer::HttpsServer(const HttpsServer* same_certificate_as, const std::vector<std::string>& dns_names) {
  if (same_certificate_as) {
    // These paths lie in the other server's folder, so that server should outlive their use.
    cert_ = same_certificate_as->cert_;
    key_ = same_certificate_as->key_;
    server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key_.c_str());
    return;
  }
  cert_ = dir_ / "cert.pem";
  key_ = dir_ / "key.pem";
  std::string key = key_.string(), cert = cert_.string();
  std::string names = "subjectAltName=IP:127.0.0.1,DNS:localhost";
  // A name "a.test" appends ",DNS:a.test".
  for (const auto& name : dns_names) names += ",DNS:" + name;
  auto made = run_child({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                         "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", names,
                         "-addext", "basicConstraints=critical,CA:TRUE", "-keyout", key, "-out", cert});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
}

void HttpsServer::start() {
  // Binding before the thread starts makes the port known here for the origin.
  int port = server_->bind_to_any_port("127.0.0.1");
  origin_ = "https://127.0.0.1:" + std::to_string(port);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpsServer::~HttpsServer() {
  // A connection the client keeps open would hold the server's worker (and
  // so stop()) until the server's keep-alive time-out.
  http::close_kept_connections();
  server_->stop();
  // Not joinable when start() was never called.
  if (thread_.joinable()) thread_.join();
}

}  // namespace orvex::test
