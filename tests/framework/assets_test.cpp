/*
 * Looks up request paths in the table of embedded pages and checks which page answers, along with
 * its type and body, and then checks the content type chosen for single file names.
 */
#include "framework/assets.h"

#include <gtest/gtest.h>

namespace orvex::framework {
namespace {

TEST(EmbeddedAssets, ServesPagesWithTheirFallbacks) {
  const AssetTable& table = embedded_assets();
  // The table falls back to this page, so the test stops here if it is absent.
  ASSERT_NE(table.find("/index.html"), nullptr);
  struct Case {
    const char* request;
    const char* served;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/settings", "/index.html"},
      {"/quick-composer", "/quick-composer.html"},
      {"/quick-composer.html?popup=git", "/quick-composer.html"},
      {"/share-bar.html/", "/share-bar.html"},
      {"/%71uick-composer.html", "/quick-composer.html"},
  };
  // "/settings" names no page and gets the index, while "/quick-composer" finds its page once
  // ".html" is added. A query and a trailing slash are dropped, and "%71" decodes to "q".
  for (const auto& c : cases) {
    auto served = serve_asset(table, c.request);
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(served->path, c.served) << c.request;
    EXPECT_EQ(served->content_type, "text/html") << c.request;
    EXPECT_NE(served->body.find("id=\"root\""), std::string::npos) << c.request;
  }
}

TEST(EmbeddedAssets, ContentTypeFollowsTheExtension) {
  EXPECT_EQ(content_type_for("/assets/a.js"), "text/javascript");
  EXPECT_EQ(content_type_for("/assets/a.woff2"), "font/woff2");
  EXPECT_EQ(content_type_for("/orvex.png"), "image/png");
  // An extension that is not known gets the general binary type, not an error.
  EXPECT_EQ(content_type_for("/x.unknown"), "application/octet-stream");
}

}  // namespace
}  // namespace orvex::framework
