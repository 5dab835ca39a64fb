// Fetching inbox media from loopback HTTPS servers that stand in for GitHub
// and Linear through libcurl's connect-to list, with a stand-in gh for the
// token.
#include <gtest/gtest.h>

#include <mutex>

#include "git/gh_runner.h"
#include "inbox_media/media_fetch.h"
#include "support/command_invoke.h"
#include "support/https_server.h"
#include "support/env_guard.h"
#include "support/stand_in_gh.h"
#include "support/temp_dir.h"
#include "support/tool_search_path.h"

namespace orvex::inbox_media {
namespace {


const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of the image";

class MediaFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("XDG_DATA_HOME", (dir / "data").string());
    gh = std::make_unique<test::StandInGh>(tools.bin(), dir / "gh-log");
    gh->behave("echo ' tok-123 '");
    auto& s = https.server();
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard lock(mutex);
      auth[req.get_header_value("Host") + req.path] = req.get_header_value("Authorization");
      return httplib::Server::HandlerResponse::Unhandled;
    });
    s.Get("/user-attachments/assets/img", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPng, "image/png"); });
    s.Get(R"(/r/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      int left = std::stoi(req.matches[1]);
      if (left == 0) return res.set_content(kPng, "image/png");
      res.status = 302;
      res.set_header("Location", "/r/" + std::to_string(left - 1));
    });
    auto redirect = [&s](const std::string& path, const std::string& location) {
      s.Get(path, [location](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        if (!location.empty()) res.set_header("Location", location);
      });
    };
    redirect("/user-attachments/assets/away", "https://uploads.linear.app/file");
    redirect("/insecure", "http://uploads.linear.app/file");
    redirect("/no-location", "");
    redirect("/to-local", "https://localhost/file");
    redirect("/to-other", "https://example.com/file");
    s.Get("/file", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPng, "image/png"); });
    s.Get("/page", [](const httplib::Request&, httplib::Response& res) { res.set_content("<html></html>", "text/html; charset=utf-8"); });
    s.Get("/untyped", [](const httplib::Request&, httplib::Response& res) { res.body = kPng; });
    s.Get("/not-modified", [](const httplib::Request&, httplib::Response& res) { res.status = 304; });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "image/png"); });
    // Announces 4096 bytes, sends the first 100 and ends the connection.
    s.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(4096, "image/png", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (offset > 0) return false;
        sink.write(kPng.data(), std::min<std::size_t>(kPng.size(), 100));
        return true;
      });
    });
    s.Get(R"(/sized/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "video/mp4");
    });
    s.Get(R"(/streamed/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      std::size_t total = std::stoul(req.matches[1]);
      res.set_chunked_content_provider("video/mp4", [total, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
        std::string piece(std::min<std::size_t>(65'536, total - sent), 'y');
        sent += piece.size();
        sink.write(piece.data(), piece.size());
        if (sent == total) sink.done();
        return true;
      });
    });
    https.start();
    std::string port = https.origin().substr(https.origin().rfind(':') + 1);
    std::string list;
    for (const auto& host : hosts) list += std::string(list.empty() ? "" : ",") + "\"" + host + ":443:127.0.0.1:" + port + "\"";
    list += ",\"closed.githubusercontent.com:443:127.0.0.1:1\"";  // nobody listens there
    test::write_file(dir / "data" / "com.orvex.desktop" / "usage-endpoints.json",
                     R"({"caBundle":")" + https.ca_bundle().string() + R"(","connectTo":[)" + list + "]}");
  }
  std::string github(const std::string& path) { return "https://" + std::string(git::github_host()) + path; }
  std::string seen_auth(const std::string& host_and_path) {
    std::lock_guard lock(mutex);
    auto it = auth.find(host_and_path);
    return it == auth.end() ? "(not requested)" : it->second;
  }

  std::vector<std::string> hosts{std::string(git::github_host()), "www." + std::string(git::github_host()),
                                 "media.githubusercontent.com", "uploads.linear.app", "example.com"};
  test::TempDir dir;
  test::EnvGuard env;
  test::ToolSearchPath tools{env, dir};
  test::HttpsServer https{nullptr, hosts};
  std::unique_ptr<test::StandInGh> gh;
  std::mutex mutex;
  std::map<std::string, std::string> auth;
};

TEST_F(MediaFetch, AnswersEachCaseWithItsBytesOrItsText) {
  struct Case {
    std::string url;
    std::string error;  // empty: the PNG comes back
  };
  const std::string media = "https://media.githubusercontent.com";
  const Case cases[] = {
      {github("/user-attachments/assets/img"), ""},
      {media + "/r/4", ""},  // four redirects, then the media
      {media + "/r/5", "Too many media redirects"},
      {media + "/insecure", "Insecure media redirect"},
      {media + "/no-location", "Media redirect is missing a Location header"},
      {media + "/to-local", "Media URL is invalid"},
      {media + "/to-other", "That media host is not allowed"},
      {media + "/untyped", ""},
      {media + "/page", "That URL is not image or video media"},
      {media + "/not-modified", "Media request failed (304)"},
      {media + "/missing", "Media request failed (404)"},
      {media + "/empty", "Media response was empty"},
      {media + "/cut", "Could not read media"},
      {github("/owner/repo/assets/abc/x.png"), "That media host is not allowed"},
      {"http://media.githubusercontent.com/file", "Only HTTPS media URLs are allowed"},
      {"https://example.com/file", "That media host is not allowed"},
      {"https://closed.githubusercontent.com/file", "Could not fetch media"},
  };
  for (const Case& c : cases) {
    auto got = inbox_media_fetch(c.url);
    if (c.error.empty()) {
      ASSERT_TRUE(got.ok()) << c.url << ": " << got.error();
      EXPECT_EQ(got.value(), kPng) << c.url;
    } else {
      ASSERT_FALSE(got.ok()) << c.url;
      EXPECT_EQ(got.error(), c.error) << c.url;
    }
  }
}

TEST_F(MediaFetch, CapsTheBodyAtTwentyFiveMebibytesDeclaredOrStreamed) {
  const std::string media = "https://media.githubusercontent.com";
  const std::string too_large = "Media is too large to preview (maximum 25 MB).";
  for (const char* kind : {"/sized/", "/streamed/"}) {
    auto exact = inbox_media_fetch(media + kind + std::to_string(kMaxMediaBytes));
    ASSERT_TRUE(exact.ok()) << kind << exact.error();
    EXPECT_EQ(exact.value().size(), kMaxMediaBytes);
    auto over = inbox_media_fetch(media + kind + std::to_string(kMaxMediaBytes + 1));
    ASSERT_FALSE(over.ok()) << kind;
    EXPECT_EQ(over.error(), too_large);
  }
}

TEST_F(MediaFetch, SendsTheTokenOnlyToGithubsWebHost) {
  ASSERT_TRUE(inbox_media_fetch(github("/user-attachments/assets/away")).ok());
  EXPECT_EQ(seen_auth(std::string(git::github_host()) + "/user-attachments/assets/away"), "Bearer tok-123");
  EXPECT_EQ(seen_auth("uploads.linear.app/file"), "");
  ASSERT_EQ(gh->calls().size(), 1u);
  EXPECT_EQ(gh->calls()[0], (std::vector<std::string>{"auth", "token"}));
  EXPECT_EQ(gh->environments()[0].at("GH_PAGER"), "cat");
  EXPECT_EQ(gh->environments()[0].at("GIT_TERMINAL_PROMPT"), "0");

  ASSERT_TRUE(inbox_media_fetch("https://uploads.linear.app/file").ok());
  EXPECT_EQ(gh->calls().size(), 1u);  // no token asked for another host
}

TEST_F(MediaFetch, AFailingSilentOrHungGhMeansNoToken) {
  for (const char* snippet : {"echo denied >&2; exit 1", "printf '  '", "exec sleep 30"}) {
    gh->behave(snippet);
    EXPECT_EQ(github_token(std::chrono::milliseconds(400)), std::nullopt) << snippet;
  }
  gh->behave("exit 1");
  ASSERT_TRUE(inbox_media_fetch(github("/user-attachments/assets/img")).ok());
  EXPECT_EQ(seen_auth(std::string(git::github_host()) + "/user-attachments/assets/img"), "");
}

TEST_F(MediaFetch, TheCommandAnswersRawBytesAndChecksItsArgument) {
  framework::StateRegistry states;
  auto answer = test::invoke_command(states, "fetch_inbox_media", R"({"url":")" + github("/user-attachments/assets/img") + "\"}");
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, "\"iVBORw0KGgpyZXN0IG9mIHRoZSBpbWFnZQ==\"");  // the test bridge's form of raw bytes
  auto missing = test::invoke_command(states, "fetch_inbox_media", "{}");
  EXPECT_FALSE(missing.ok);
  auto refused = test::invoke_command(states, "fetch_inbox_media", R"({"url":"http://x"})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, "\"Only HTTPS media URLs are allowed\"");
}

}  // namespace
}  // namespace orvex::inbox_media
