#include "link_preview/link_preview.h"

#include <gtest/gtest.h>

#include "json/codec.h"
#include "support/http_loopback.h"

namespace orvex::link_preview {
namespace {

using test::HttpLoopback;

FetchLimits loopback() {
  FetchLimits limits;
  limits.allow_local = true;
  limits.timeout = std::chrono::seconds(5);
  return limits;
}

TEST(LinkPreviewAddresses, LocalAndPublic) {
  for (const char* local : {"127.0.0.1", "10.1.2.3", "172.16.0.1", "172.31.255.255", "192.168.1.1", "169.254.169.254",
                            "100.64.0.1", "0.0.0.0", "224.0.0.1", "255.255.255.255", "::1", "::", "[::1]", "fe80::1%eth0",
                            "fc00::1", "fd12::1", "::ffff:127.0.0.1", "::ffff:10.0.0.1", "64:ff9b::7f00:1", "ff02::1",
                            "not an address"})
    EXPECT_TRUE(is_local_address(local)) << local;
  for (const char* open : {"93.184.216.34", "172.32.0.1", "100.128.0.1", "8.8.8.8", "2606:4700::1111", "::ffff:8.8.8.8"})
    EXPECT_FALSE(is_local_address(open)) << open;
}

TEST(LinkPreviewHead, ReadsTheHeadOnly) {
  const std::string html =
      "<!doctype html><html><head><!-- <title>not this</title> -->"
      "<title> Plain &amp; simple </title>"
      "<meta property=\"og:title\" content=\"Caf&#233; &quot;menu&quot;\">"
      "<meta name=description content='Fresh   bread\n daily &#x2014; always'>"
      "<meta property=og:site_name content=\"The Bakery\">"
      "<meta property=\"og:image\" content=\"/img/hero.png\">"
      "<script>var s = '<meta property=\"og:title\" content=\"script\">';</script>"
      "<link rel=\"shortcut icon\" href=\"icons/fav.png\">"
      "</head><body><meta property=\"og:description\" content=\"body meta\"></body></html>";
  PageHead head = read_page_head(html, "https://bakery.example/menu/today");
  EXPECT_EQ(head.preview.title, "Caf\xC3\xA9 \"menu\"");
  EXPECT_EQ(head.preview.description, "Fresh bread daily \xE2\x80\x94 always");
  EXPECT_EQ(head.preview.site_name, "The Bakery");
  EXPECT_EQ(head.icon_url, "https://bakery.example/menu/icons/fav.png");
  EXPECT_EQ(head.image_url, "https://bakery.example/img/hero.png");

  PageHead bare = read_page_head("<html><head><title>Only a title</title></head></html>", "https://x.example/a");
  EXPECT_EQ(json::to_json(bare.preview).value(),
            "{\"title\":\"Only a title\",\"faviconDataUrl\":null,\"description\":null,\"siteName\":null,\"imageDataUrl\":null}");
  EXPECT_EQ(bare.icon_url, "https://x.example/favicon.ico");
}

TEST(LinkPreviewFetch, PageIconImageAndRedirects) {
  HttpLoopback local;
  const std::string png("\x89PNG\r\n\x1a\n0000", 12);
  local.server.Get("/old", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/page"); });
  local.server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<head><title>Docs</title><meta property=og:image content=/hero.png><link rel=icon href=/i.png></head>",
                    "text/html; charset=utf-8");
  });
  local.server.Get("/i.png", [&](const httplib::Request&, httplib::Response& res) { res.set_content(png, "image/png"); });
  local.server.Get("/hero.png", [&](const httplib::Request&, httplib::Response& res) { res.set_content(png, "image/png"); });
  local.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  local.server.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
  local.server.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<head><title>Big page</title></head><body>" + std::string(3'000'000, 'x') + "</body>", "text/html");
  });
  local.server.Get("/pdf", [](const httplib::Request&, httplib::Response& res) { res.set_content("%PDF-1.7", "application/pdf"); });

  auto page = link_preview_fetch(local.url("/old"), false, loopback());
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->title, "Docs");
  EXPECT_EQ(page->favicon_data_url, "data:image/png;base64,iVBORw0KGgowMDAw");
  EXPECT_FALSE(page->image_data_url);
  auto with_image = link_preview_fetch(local.url("/page"), true, loopback());
  ASSERT_TRUE(with_image.ok());
  EXPECT_EQ(with_image->image_data_url, "data:image/png;base64,iVBORw0KGgowMDAw");

  // A page past the cap is read up to it; an icon past its cap is left out.
  FetchLimits small = loopback();
  small.icon_bytes = 4;
  auto huge = link_preview_fetch(local.url("/huge"), false, small);
  ASSERT_TRUE(huge.ok()) << huge.error();
  EXPECT_EQ(huge->title, "Big page");
  auto no_icon = link_preview_fetch(local.url("/page"), false, small);
  ASSERT_TRUE(no_icon.ok());
  EXPECT_FALSE(no_icon->favicon_data_url);

  EXPECT_EQ(link_preview_fetch(local.url("/missing"), false, loopback()).error(), "Link preview failed with status 404");
  EXPECT_EQ(link_preview_fetch(local.url("/loop"), false, loopback()).error(), "Link preview followed too many redirects");
  auto pdf = link_preview_fetch(local.url("/pdf"), false, loopback());
  ASSERT_TRUE(pdf.ok());
  EXPECT_FALSE(pdf->title);

  // Without the loopback allowance the same server is refused, by address and by name.
  EXPECT_EQ(link_preview_fetch(local.url("/page"), false).error(), kLocalRefused);
  EXPECT_EQ(link_preview_fetch("http://localhost:9/", false).error(), kLocalRefused);
  EXPECT_EQ(link_preview_fetch("http://[::ffff:127.0.0.1]:9/", false).error(), kLocalRefused);
}

TEST(LinkPreviewFetch, RefusedLinks) {
  EXPECT_EQ(link_preview_fetch("ftp://example.com/file", false).error(), "Only web pages can be previewed");
  EXPECT_EQ(link_preview_fetch("file:///etc/passwd", false).error(), "Only web pages can be previewed");
  EXPECT_EQ(link_preview_fetch("not a link", false).error(), "Invalid link");
  EXPECT_EQ(link_preview_fetch("https://no-such-host.invalid/", false).error(), kUnresolved);
}

}  // namespace
}  // namespace orvex::link_preview
