// ClickUp commands against a loopback HTTPS server speaking ClickUp's v2
// shapes: a private Secret Service for the token, "tracker-endpoints.json"
// pointing the API root, web domain and CA bundle at the server, and
// replies set per "METHOD /path".
#pragma once

#include <map>
#include <string>

#include "platform/secret_service.h"
#include "trackers/tracker_fixture.h"

namespace orvex::test {

struct CannedReply {
  int status = 200;
  std::string body;
  std::multimap<std::string, std::string> headers;
};

class ClickupFixture : public TrackerFixture {
 protected:
  void SetUp() override {
    TrackerFixture::SetUp();
    if (IsSkipped()) return;
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      keep_body(req);
      if (!req.files.empty()) last_files = req.files;
      std::lock_guard lock(replies_mutex);
      auto it = replies.find(req.method + " " + raw_path(req));
      if (it == replies.end()) {
        res.status = 404;
        res.set_content(R"({"err":"no route"})", "application/json");
        return;
      }
      res.status = it->second.status;
      for (const auto& [k, v] : it->second.headers) res.set_header(k, v);
      res.set_content(it->second.body, "application/json");
    };
    // Canned replies serve /api/v2/ and /files/; a test adds other routes.
    for (const char* pattern : {"/api/v2/.*", "/files/.*"}) {
      https.server().Get(pattern, handle);
      https.server().Post(pattern, handle);
      https.server().Put(pattern, handle);
    }
    https.start();
    write_file(data() / "tracker-endpoints.json",
               R"({"clickupApi":")" + https.origin() + R"(/api/v2","clickupWebDomain":"127.0.0.1","caBundle":")" +
                   https.ca_bundle().string() + "\"}");
  }
  void reply(const std::string& route, int status, std::string body, std::multimap<std::string, std::string> headers = {}) {
    std::lock_guard lock(replies_mutex);
    replies[route] = CannedReply{status, std::move(body), std::move(headers)};
  }
  void connect(const std::string& token = "pk_1") {
    ASSERT_TRUE(platform::shared_secret_store("com.orvex.clickup", "personal-token", token).ok());
  }
  std::optional<std::string> stored_token() {
    auto stored = platform::shared_secret_lookup("com.orvex.clickup", "personal-token");
    return stored.ok() ? stored.value() : std::nullopt;
  }

  std::mutex replies_mutex;
  std::map<std::string, CannedReply> replies;
  httplib::MultipartFormDataMap last_files;  // of the last multipart request
};

}  // namespace orvex::test
