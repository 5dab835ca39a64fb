/*
 * Builds the application context from the embedded assets and compares its identity, version parts
 * and single window with fixed values. It then tries the version parser on valid and malformed
 * strings and checks the security policies for release and development pages. Script hashes feed
 * both policies: the release one takes them from the assets by page path, the development one from
 * the HTML it is given. The tests share no state and can run in any order. Directive order and
 * spacing are pinned as text, so even a harmless reordering of a policy fails here.
 */
#include "app_services/context.h"

#include <gtest/gtest.h>

#include "framework/script_hashes.h"

namespace orvex::app {
namespace {

TEST(AppContext, IdentityAndMainWindow) {
  auto ctx = build_context(framework::embedded_assets());
  ASSERT_TRUE(ctx) << ctx.error();
  EXPECT_EQ(ctx->product_name, "Orvex");
  EXPECT_EQ(ctx->executable_name, "orvex");
  EXPECT_EQ(ctx->version, "0.16.0-local79");
  EXPECT_EQ(ctx->identifier, "com.orvex.desktop");
  EXPECT_EQ(ctx->package_version.major, 0u);
  EXPECT_EQ(ctx->package_version.minor, 16u);
  EXPECT_EQ(ctx->package_version.patch, 0u);
  // The text after the hyphen is kept apart from the three numbers: "0.16.0-local79" splits into
  // 0, 16, 0 and "local79".
  EXPECT_EQ(ctx->package_version.pre_release, "local79");
  ASSERT_EQ(ctx->windows.size(), 1u);
  const auto& w = ctx->windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Orvex");
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.min_width, 720);
  EXPECT_EQ(w.min_height, 520);
  EXPECT_FALSE(w.decorations);
  EXPECT_TRUE(w.transparent);
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(w.focused);
  EXPECT_TRUE(w.resizable);
}

TEST(AppContext, SemanticVersions) {
  for (const char* good : {"0.16.0-local79", "1.2.3", "1.0.0-alpha.1", "1.0.0+build.5", "10.20.30-rc.1+x"})
    EXPECT_TRUE(parse_semver(good)) << good;
  // Besides missing or extra parts, this covers leading zeros, which are invalid in the core
  // numbers and in numeric pre-release parts ("01"), and empty identifiers such as "a..b".
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.x", "1.2.3-a..b",
                          "v1.2.3"})
    EXPECT_FALSE(parse_semver(bad)) << bad;
}

TEST(AppContext, PagePolicy) {
  const auto& assets = framework::embedded_assets();
  std::string p = page_security_policy(assets, "/index.html");
  // Finding the text at position 0 pins the start of the policy. The first hash must directly
  // follow 'self'.
  EXPECT_EQ(p.rfind("default-src 'self'; script-src 'self' 'sha256-", 0), 0u) << p;
  EXPECT_NE(p.find("; style-src 'self' 'unsafe-inline'; img-src 'self' asset: "), std::string::npos);
  EXPECT_NE(p.find("; frame-src orvoartifact: http://orvoartifact.localhost"), std::string::npos);
  EXPECT_EQ(p.find("unsafe-eval"), std::string::npos);
  // The loopback media origin joins media-src, and no other directive.
  std::string with_media = page_security_policy(assets, "/index.html", "http://127.0.0.1:4711");
  EXPECT_NE(with_media.find("media-src 'self' asset: http://asset.localhost https://asset.localhost blob: "
                            "http://127.0.0.1:4711; object-src"),
            std::string::npos)
      << with_media;
  // The first and last occurrence are the same, so the origin stands in the policy exactly once.
  EXPECT_EQ(with_media.find("127.0.0.1"), with_media.rfind("127.0.0.1"));

  // Every script file has a hash; the main page adds its boot script's, the
  // other pages add none.
  auto main = assets.script_hashes_for_page("/index.html");
  auto composer = assets.script_hashes_for_page("/quick-composer.html");
  EXPECT_EQ(composer.size(), assets.script_hash_count);
  // The one extra hash is for the inline boot script. Without it the policy would block that
  // script.
  EXPECT_EQ(main.size(), assets.script_hash_count + 1);
  for (auto h : main) {
    // Two quotes, the 7 characters of "sha256-" and 44 of Base64 for a 32-byte digest make 53.
    EXPECT_EQ(h.size(), 53u) << h;
    EXPECT_EQ(h.substr(0, 8), "'sha256-");
  }
}

// The development build's policy: the release directives with the server's
// four sources in connect-src before blob:, and script-src the hashes of the
// inline scripts of the page as the server sent it (a script with a src
// attribute has none).
TEST(AppContext, DevelopmentPagePolicy) {
  // The tags differ in letter case and attributes on purpose, so the scan must match names without
  // regard to case and find the end of each opening tag.
  const std::string page =
      "<html><head><script>boot()</script><SCRIPT type=\"module\">import '/@react-refresh'</SCRIPT>"
      "<script type=\"module\" src=\"/@vite/client\"></script></head><body></body></html>";
  const auto hashes = framework::inline_script_hashes(page);
  ASSERT_EQ(hashes.size(), 2u);
  // The hash covers exactly the text between the tags, as a browser computes it. One added space
  // would give another hash.
  EXPECT_EQ(hashes[0], framework::script_hash("boot()"));
  EXPECT_EQ(hashes[1], framework::script_hash("import '/@react-refresh'"));
  const std::string p = development_page_security_policy(hashes, "http://127.0.0.1:4711");
  // Compared whole, so that a source slipping into another directive is noticed as well as a
  // missing one.
  EXPECT_EQ(p,
            "default-src 'self'; script-src 'self' " + hashes[0] + " " + hashes[1] +
                "; style-src 'self' 'unsafe-inline'; img-src 'self' asset: http://asset.localhost "
                "https://asset.localhost data: blob: https://avatars.githubusercontent.com https://uploads.linear.app "
                "https://lh3.googleusercontent.com; font-src 'self' data:; connect-src ipc: http://ipc.localhost "
                "https://ipc.localhost asset: http://asset.localhost https://asset.localhost http://localhost:1420 "
                "ws://localhost:1420 http://127.0.0.1:1420 ws://127.0.0.1:1420 blob:; media-src 'self' asset: "
                "http://asset.localhost https://asset.localhost blob: http://127.0.0.1:4711; object-src 'none'; "
                "base-uri 'self'; frame-src orvoartifact: http://orvoartifact.localhost");
  // The release policy names no development server.
  EXPECT_EQ(page_security_policy(framework::embedded_assets(), "/index.html").find(":1420"), std::string::npos);
}

}  // namespace
}  // namespace orvex::app
