// A temporary home whose usage-endpoints.json points every meter at one
// loopback HTTPS server, and a call of a meter command through the bridge.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "harness/harness_fixture.h"
#include "support/command_invoke.h"
#include "support/https_server.h"

namespace orvex::test {

// One request as the server saw it.
struct SeenRequest {
  std::string method, path, query;
  httplib::Headers headers;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

class UsageFixture : public HarnessFixture {
 protected:
  void SetUp() override {
    HarnessFixture::SetUp();
    https.server().set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::string query;
      for (const auto& [k, v] : req.params) query += (query.empty() ? "" : "&") + k + "=" + v;
      std::lock_guard lock(mutex);
      seen.push_back({req.method, req.path, query, req.headers});
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  // Starts the server and writes the endpoints file.
  void start() {
    https.start();
    write_file(home / "data" / "com.orvex.desktop" / "usage-endpoints.json",
               R"({"claude":")" + https.origin() + R"(","opencodeGo":")" + https.origin() + R"(","devin":")" +
                   https.origin() + R"(","chatgpt":")" + https.origin() + R"(","commandCode":")" + https.origin() +
                   R"(/","caBundle":")" + https.ca_bundle().string() + "\"}");
  }
  std::string call(const std::string& command, const std::string& body = "{}") {
    auto answer = invoke_command(states, command, body);
    EXPECT_TRUE(answer.ok) << answer.json;
    return answer.json;
  }
  std::vector<SeenRequest> requests() {
    std::lock_guard lock(mutex);
    return seen;
  }

  HttpsServer https;
  framework::StateRegistry states;
  std::mutex mutex;
  std::vector<SeenRequest> seen;
};

}  // namespace orvex::test
