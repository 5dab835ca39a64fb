// A loopback HTTPS server answering as an Azure DevOps Server collection
// ("/tfs/DefaultCollection") with canned replies by request target, a private
// Secret Service for the protected token, and real git folders whose remotes
// point into the collection.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/git_repo.h"
#include "trackers/tracker_fixture.h"

namespace orvex::test {

struct CannedReply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

class AzureDevOpsFixture : public TrackerFixture {
 protected:
  void SetUp() override {
    TrackerFixture::SetUp();
    if (IsSkipped()) return;
    auto answer = [this](const httplib::Request& req, httplib::Response& res) {
      keep_body(req);
      CannedReply reply = reply_for(req.target);
      res.status = reply.status;
      for (const auto& [name, value] : reply.headers) res.set_header(name, value);
      if (!reply.body.empty()) res.set_content(reply.body, "application/json");
    };
    https.server().Get(".*", answer);
    https.server().Post(".*", answer);
    start();
    org = https.origin() + "/tfs/DefaultCollection";
    route("/_apis/connectionData?api-version=7.1-preview.1", R"({"authenticatedUser":{"id":"u 1"}})");
  }
  // A reply for a target below the collection: the exact target (query
  // included) first, then the path alone; anything else is a 404.
  void route(const std::string& target, std::string body, int status = 200,
             std::vector<std::pair<std::string, std::string>> headers = {}) {
    std::lock_guard lock(mutex);
    routes["/tfs/DefaultCollection" + target] = CannedReply{status, std::move(body), std::move(headers)};
  }
  CannedReply reply_for(const std::string& target) {
    std::lock_guard lock(mutex);
    if (auto it = routes.find(target); it != routes.end()) return it->second;
    if (auto it = routes.find(target.substr(0, target.find('?'))); it != routes.end()) return it->second;
    return CannedReply{404, R"({"message":"no such route"})", {}};
  }
  std::string connect(const std::string& token = " pat-1 ") {
    return call("azure_devops_set_config", "{\"url\":" + json_quoted(org + "/Project/_git/Repo") +
                                               ",\"token\":" + json_quoted(token) + "}");
  }
  std::filesystem::path repo_with(const std::vector<std::pair<std::string, std::string>>& remotes) {
    auto repo = home / ("repo" + std::to_string(++repos));
    std::filesystem::create_directories(repo);
    git_ok(repo, {"init", "-q"});
    for (const auto& [name, url] : remotes) git_ok(repo, {"remote", "add", name, url});
    return repo;
  }
  // The requests the server saw below the collection, as "METHOD target".
  std::vector<std::string> targets() {
    std::vector<std::string> out;
    for (const auto& r : requests())
      out.push_back(r.method + " " + r.path.substr(std::string("/tfs/DefaultCollection").size()) +
                    (r.query.empty() ? "" : "?" + r.query));
    return out;
  }

  std::string org;
  std::map<std::string, CannedReply> routes;
  int repos = 0;
};

}  // namespace orvex::test
