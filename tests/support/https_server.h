// A loopback HTTPS server for one test, with a certificate made for it (the
// openssl tool, P-256, valid for 127.0.0.1) whose file doubles as the CA
// bundle the client trusts (a second server may share the first one's
// certificate, so that one bundle trusts both). Handlers are registered on `server` before
// start(); the destructor stops it and joins its thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "support/temp_dir.h"

namespace orvex::test {

class HttpsServer {
 public:
  // `dns_names`: host names the certificate is also made for (a test that
  // puts public hosts on this server through libcurl's connect-to list).
  explicit HttpsServer(const HttpsServer* same_certificate_as = nullptr, const std::vector<std::string>& dns_names = {});
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  httplib::SSLServer& server() { return *server_; }
  void start();
  // "https://127.0.0.1:{port}".
  const std::string& origin() const { return origin_; }
  const std::filesystem::path& ca_bundle() const { return cert_; }
  // The certificate's private key, for a test that runs a TLS server of its own.
  const std::filesystem::path& key_file() const { return key_; }

 private:
  TempDir dir_;
  std::filesystem::path cert_, key_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  std::string origin_;
};

}  // namespace orvex::test
