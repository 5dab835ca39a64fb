// Which media addresses the inbox may fetch, and where a redirect leads.
#include <gtest/gtest.h>

#include "inbox_media/media_url.h"

namespace orvex::inbox_media {
namespace {

TEST(MediaUrl, RefusesAnythingButPlainHttpsAddresses) {
  struct Case {
    std::string url;
    const char* error;  // nullptr: parses
  };
  const Case cases[] = {
      {"http://github.com/user-attachments/assets/x", "Only HTTPS media URLs are allowed"},
      {"HTTPS://github.com/user-attachments/assets/x", "Only HTTPS media URLs are allowed"},
      {"https://" + std::string(8185, 'a'), "Media URL is invalid"},  // 8,193 characters
      {"https://" + std::string(8184, 'a'), nullptr},
      {"https://user@github.com/x", "Media URL is invalid"},
      {"https://a\\b/x", "Media URL is invalid"},
      {"https://[::1]/x", "Media URL is invalid"},
      {"https://127.0.0.1/x", "Media URL is invalid"},
      {"https://localhost./x", "Media URL is invalid"},
      {"https:///x", "Media URL is invalid"},
      {"https://", "Media URL is invalid"},
      {"https://x.githubusercontent.com/a/%2E%2E/b", "Media URL is invalid"},
      {"https://x.githubusercontent.com/a/.%2e/b", "Media URL is invalid"},
      {"  https://X.GitHubUserContent.com.:443/a?b=1#frag  ", nullptr},
  };
  for (const Case& c : cases) {
    auto parsed = parse_media_url(c.url);
    if (c.error) {
      // Prints at most 60 characters, or the two long rows would flood the failure output.
      ASSERT_FALSE(parsed.ok()) << c.url.substr(0, 60);
      EXPECT_EQ(parsed.error(), c.error) << c.url.substr(0, 60);
    } else {
      EXPECT_TRUE(parsed.ok()) << c.url.substr(0, 60);
    }
  }
  // The host comes back normalised for comparison (lower case, no final dot, no port), while url
  // keeps the spelling, port and query as written and loses only the outer spaces and the
  // fragment.
  auto url = parse_media_url("  https://X.GitHubUserContent.com.:443/a?b=1#frag  ").value();
  EXPECT_EQ(url.host, "x.githubusercontent.com");
  EXPECT_EQ(url.path, "/a");
  EXPECT_EQ(url.url, "https://X.GitHubUserContent.com.:443/a?b=1");
}

TEST(MediaUrl, AllowsOnlyTheMediaHostsAndGithubsMediaPaths) {
  struct Case {
    const char* url;
    bool allowed;
  };
  // Near misses stand beside the accepted forms. The segment after /owner/repo/assets/ must be all
  // digits, so 12345 passes and 12a45 does not, and a parent domain matches only at a dot, which
  // keeps evilgithubusercontent.com out.
  const Case cases[] = {
      {"https://github.com/user-attachments/assets/abc", true},
      {"https://WWW.GitHub.com./User-Attachments/files/1/x.mp4", true},
      {"https://github.com/owner/repo/assets/12345/file.png", true},
      {"https://github.com/owner/repo/assets", false},
      {"https://github.com/owner/repo/assets/12a45/file.png", false},
      {"https://github.com/owner/repo/issues/1", false},
      {"https://private-user-images.githubusercontent.com/1/x.png", true},
      {"https://githubusercontent.com/x", true},
      {"https://evilgithubusercontent.com/x", false},
      {"https://uploads.linear.app/a/b", true},
      {"https://linear.app/a/b", false},
      {"https://github-production-user-asset-6210df.s3.amazonaws.com/1/x", true},
      {"https://someone-else.s3.amazonaws.com/1/x", false},
      {"https://github-production-user-asset-6210df.amazonaws.com/1/x", false},
      {"https://example.com/user-attachments/assets/x", false},
  };
  for (const Case& c : cases) {
    auto parsed = parse_media_url(c.url);
    // A refused host still has to parse: being well formed and being allowed are separate answers.
    ASSERT_TRUE(parsed.ok()) << c.url;
    EXPECT_EQ(is_allowed_media_host(*parsed), c.allowed) << c.url;
  }
  EXPECT_TRUE(is_github_web_host("www.github.com"));
  EXPECT_FALSE(is_github_web_host("api.github.com"));
}

TEST(MediaUrl, RedirectTargetsKeepToHttps) {
  // The base carries a port and a query to show what a relative target inherits: "d.png" replaces
  // c.png after the last slash, and neither the 8443 nor the "?q" is carried over. A "../" target
  // is refused, not folded into /a/up.png.
  const MediaUrl here = parse_media_url("https://x.githubusercontent.com:8443/a/b/c.png?q").value();
  struct Case {
    const char* location;
    const char* target;  // the url, or the error text
    bool ok;
  };
  const Case cases[] = {
      {"https://uploads.linear.app/z", "https://uploads.linear.app/z", true},
      {"http://uploads.linear.app/z", "Insecure media redirect", false},
      {"  ", "Media redirect is missing a Location header", false},
      {"//cdn.githubusercontent.com/z", "https://cdn.githubusercontent.com/z", true},
      {"/root.png", "https://x.githubusercontent.com/root.png", true},
      {"d.png", "https://x.githubusercontent.com/a/b/d.png", true},
      {"../up.png", "Media URL is invalid", false},
  };
  for (const Case& c : cases) {
    auto target = media_redirect_target(here, c.location);
    ASSERT_EQ(target.ok(), c.ok) << c.location;
    EXPECT_EQ(c.ok ? target->url : target.error(), c.target) << c.location;
  }
}

}  // namespace
}  // namespace orvex::inbox_media
