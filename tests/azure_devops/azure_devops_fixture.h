// A loopback server answering as an Azure DevOps Server collection
// ("/tfs/DefaultCollection") over HTTP/2 and TLS, as the service speaks, with
// canned replies by request target, a private Secret Service for the
// protected token, and real git folders whose remotes point into the
// collection.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/git_repo.h"
#include "support/http2_tls_server.h"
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
    // The certificate of the fixture's HTTPS server, which the endpoints
    // file trusts, serves the collection too.
    start();
    collection = std::make_unique<Http2TlsServer>(https.ca_bundle(), https.key_file(), [this](const Http2Request& request) {
      const std::size_t query = request.target.find('?');
      httplib::Headers headers(request.headers.begin(), request.headers.end());
      {
        std::lock_guard lock(mutex);
        seen.push_back({request.method, request.target.substr(0, query),
                        query == std::string::npos ? "" : request.target.substr(query + 1), request.body, headers});
      }
      CannedReply reply = reply_for(request.target);
      if (!reply.body.empty()) reply.headers.emplace_back("Content-Type", "application/json");
      return Http2Reply{reply.status, reply.headers, reply.body};
    });
    ASSERT_FALSE(collection->origin().empty());
    org = collection->origin() + "/tfs/DefaultCollection";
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

  std::unique_ptr<Http2TlsServer> collection;
  std::string org;
  std::map<std::string, CannedReply> routes;
  int repos = 0;
};

}  // namespace orvex::test
