// A temporary home with a private Secret Service, one loopback HTTPS server
// (Jira, Linear) and one plain loopback HTTP server (GitLab) that record the
// requests they see, "tracker-endpoints.json" pointing Linear at the HTTPS
// one and trusting its certificate, and calls of commands through the bridge.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "harness/harness_fixture.h"
#include "support/command_invoke.h"
#include "support/http_loopback.h"
#include "support/https_server.h"
#include "support/secret_service_session.h"

namespace orvex::test {

struct TrackerRequest {
  std::string method, path, query, body;
  httplib::Headers headers;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

class TrackerFixture : public HarnessFixture {
 protected:
  void SetUp() override {
    HarnessFixture::SetUp();
    if (!keyring.failure().empty()) GTEST_SKIP() << keyring.failure();
    auto record = [this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard lock(mutex);
      seen.push_back({req.method, raw_path(req), query_of(req), req.body, req.headers});
      return httplib::Server::HandlerResponse::Unhandled;
    };
    https.server().set_pre_routing_handler(record);
    http.server.set_pre_routing_handler(record);
  }
  // The path as sent (the server's own is percent-decoded).
  static std::string raw_path(const httplib::Request& req) { return req.target.substr(0, req.target.find('?')); }
  static std::string query_of(const httplib::Request& req) {
    auto q = req.target.find('?');
    return q == std::string::npos ? "" : req.target.substr(q + 1);
  }
  void start() {
    https.start();
    write_file(data() / "tracker-endpoints.json",
               R"({"linear":")" + https.origin() + R"(","caBundle":")" + https.ca_bundle().string() + "\"}");
  }
  std::filesystem::path data() const { return home / "data" / "com.orvex.desktop"; }
  std::string call(const std::string& command, const std::string& body = "{}") {
    auto answer = invoke_command(states, command, body);
    EXPECT_TRUE(answer.ok) << command << " " << body << ": " << answer.json;
    return answer.json;
  }
  std::string fails(const std::string& command, const std::string& body = "{}") {
    return invoke_error(states, command, body);
  }
  std::vector<TrackerRequest> requests() {
    std::lock_guard lock(mutex);
    return seen;
  }
  // The pre-routing record comes before the body is read: a handler that
  // wants its body seen calls this.
  void keep_body(const httplib::Request& req) {
    std::lock_guard lock(mutex);
    if (!seen.empty()) seen.back().body = req.body;
  }
  std::size_t request_count() { return requests().size(); }
  void forget_requests() {
    std::lock_guard lock(mutex);
    seen.clear();
  }

  SecretServiceSession keyring;
  HttpsServer https;
  HttpLoopback http;
  framework::StateRegistry states;
  std::mutex mutex;
  std::vector<TrackerRequest> seen;
};

}  // namespace orvex::test
