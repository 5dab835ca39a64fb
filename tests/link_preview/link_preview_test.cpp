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
  limits.request_timeout = std::chrono::seconds(5);
  return limits;
}

const std::string kPng("\x89PNG\r\n\x1a\n0000", 12);
const std::string kIco("\0\0\1\0\1\0", 6);

TEST(LinkPreviewAddresses, PublicAndNot) {
  for (const char* no : {"127.0.0.1", "10.1.2.3", "172.16.0.1", "172.31.255.255", "192.168.1.1", "169.254.169.254",
                         "100.64.0.1", "100.100.0.1", "100.127.255.255", "0.0.0.0", "192.0.0.8", "192.0.2.1", "198.51.100.7",
                         "203.0.113.9", "198.18.0.1", "198.19.255.255", "224.0.0.1", "255.255.255.255", "::1", "::", "[::1]",
                         "fe80::1%eth0", "fec0::1", "fc00::1", "fd12::1", "ff02::1", "2001:db8::1", "::ffff:127.0.0.1",
                         "[::ffff:10.0.0.1]", "::10.0.0.1", "64:ff9b::7f00:1", "[2002:7f00:1::]", "2002:c0a8:101::1",
                         "2001:0:4136:e378::1", "not an address", ""})
    EXPECT_FALSE(is_public_ip(no)) << no;
  for (const char* yes : {"93.184.216.34", "172.32.0.1", "172.15.255.255", "100.128.0.1", "100.63.0.1", "8.8.8.8",
                          "198.20.0.1", "223.255.255.255", "2606:4700::1111", "::ffff:8.8.8.8", "64:ff9b::808:808",
                          "2002:808:808::1"})
    EXPECT_TRUE(is_public_ip(yes)) << yes;
}

TEST(LinkPreviewGuard, RefusedLinksAndTargets) {
  const std::string long_tail(8'193 - std::string("http://localhost/").size(), 'a');
  struct Case {
    std::string url;
    std::string_view error;
  };
  const Case cases[] = {
      {"", kUrlInvalid},
      {"   ", kUrlInvalid},
      {"http://localhost/" + long_tail, kUrlInvalid},
      // 8,192 bytes are still parsed: the guard then speaks.
      {"http://localhost/" + long_tail.substr(1), kLocalRefused},
      {"ftp://example.com/file", kUrlInvalid},
      {"file:///etc/passwd", kUrlInvalid},
      {"https://user@example.com/", kUrlInvalid},
      {"https://user:secret@example.com/", kUrlInvalid},
      {"not a link", kUrlInvalid},
      {"http://localhost", kLocalRefused},
      {"http://localhost:5173/app", kLocalRefused},
      {"http://LOCALHOST./", kLocalRefused},
      {"http://a.localhost/", kLocalRefused},
      {"http://p.local/", kLocalRefused},
      {"http://127.0.0.1/", kPrivateRefused},
      {"http://[::1]:8080/", kPrivateRefused},
      {"http://[::ffff:10.0.0.1]/", kPrivateRefused},
      {"http://100.100.0.1/", kPrivateRefused},
      {"http://224.0.0.1/", kPrivateRefused},
      {"http://[64:ff9b::7f00:1]/", kPrivateRefused},
      {"http://[2002:7f00:1::]/", kPrivateRefused},
      {"https://no-such-host.invalid/", kUnresolved},
  };
  for (const auto& c : cases) {
    auto got = link_preview_fetch("  " + c.url + "\n", false);
    ASSERT_FALSE(got.ok()) << c.url;
    EXPECT_EQ(got.error(), c.error) << c.url.substr(0, 60);
  }
  EXPECT_EQ(link_preview_check_target("http://100.128.0.1/").value(), "100.128.0.1");
  EXPECT_EQ(link_preview_check_target("https://172.32.0.1:8443/x").value(), "172.32.0.1");
  EXPECT_EQ(link_preview_check_target("mailto:a@b.example").error(), kTargetInvalid);
}

TEST(LinkPreviewImages, SniffedByBytesTrustingOnlyAnIcoType) {
  struct Case {
    std::optional<std::string> type;
    std::string bytes;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {std::nullopt, kPng, "image/png"},
      {"text/plain", kPng, "image/png"},
      {std::nullopt, "\xFF\xD8\xFF\xE0", "image/jpeg"},
      {std::nullopt, "GIF89a....", "image/gif"},
      {std::nullopt, "GIF87a", "image/gif"},
      {std::nullopt, std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
      {std::nullopt, kIco, "image/x-icon"},
      {" Image/Vnd.Microsoft.Icon ; x=1", "????", "image/x-icon"},
      {"image/x-icon", "", "image/x-icon"},
      {"image/png", "not a png", std::nullopt},
      {"image/svg+xml", "<svg/>", std::nullopt},
      {std::nullopt, std::string("\x89PNG\r\n\x1a", 7), std::nullopt},
      {std::nullopt, std::string("RIFF\x10\0\0\0WEBX", 12), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sniff_image_type(c.type, c.bytes), c.want) << c.bytes;
}

// A page server on the loopback address for the fetching rules; the guard
// itself is covered above.
class LinkPreviewFetch : public ::testing::Test {
 protected:
  void page(const std::string& path, const std::string& html, const std::string& type = "text/html") {
    local.server.Get(path, [html, type](const httplib::Request&, httplib::Response& res) { res.set_content(html, type); });
  }
  Result<records::LinkPreview> fetch(const std::string& path, bool image = false) {
    return link_preview_fetch(local.url(path), image, loopback());
  }
  HttpLoopback local;
};

TEST_F(LinkPreviewFetch, ReadsThePageItsIconAndImage) {
  page("/page",
       "<head><title>Docs</title><meta property=og:image content=' /hero.png'><meta name=description content='About it'>"
       "<link rel=icon href=/i.png></head>");
  local.server.Get("/i.png", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("Accept") == "image/*,*/*;q=0.1" ? kPng : "", "image/png");
  });
  local.server.Get("/hero.png", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("Accept") == "image/*" ? kPng : "", "image/png");
  });
  std::string agent;
  local.server.Get("/agent", [&](const httplib::Request& req, httplib::Response& res) {
    agent = req.get_header_value("User-Agent") + "|" + req.get_header_value("Accept");
    res.set_content("<title>x</title>", "text/html");
  });

  auto plain = fetch("/page");
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(json::to_json(*plain).value(),
            "{\"title\":\"Docs\",\"faviconDataUrl\":\"data:image/png;base64,iVBORw0KGgowMDAw\",\"description\":\"About it\","
            "\"siteName\":null,\"imageDataUrl\":null}");
  auto with_image = fetch("/page", true);
  ASSERT_TRUE(with_image.ok());
  EXPECT_EQ(with_image->image_data_url, "data:image/png;base64,iVBORw0KGgowMDAw");
  ASSERT_TRUE(fetch("/agent").ok());
  EXPECT_EQ(agent, "Mozilla/5.0 (compatible; Orvex-LinkPreview/1.0)|text/html,application/xhtml+xml;q=0.9");
}

TEST_F(LinkPreviewFetch, IconsAndImagesFallBackOrStayEmpty) {
  page("/ico-image", "<meta property=og:image content=/icon.ico><meta property=og:title content=T>");
  page("/ico-link", "<link rel='shortcut icon' href=/icon.ico>");
  page("/broken-link", "<link rel=icon href=/gone.png><link rel=icon href=/never.png>");
  page("/svg-image", "<meta property=og:image content=/a.svg>");
  page("/big-image", "<meta property=og:image content=/big.png>");
  local.server.Get("/icon.ico", [](const httplib::Request&, httplib::Response& res) { res.set_content(kIco, "image/x-icon"); });
  local.server.Get("/a.svg", [](const httplib::Request&, httplib::Response& res) { res.set_content("<svg/>", "image/svg+xml"); });
  local.server.Get("/big.png", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kPng + std::string(kImageBytes, '0'), "image/png");
  });
  bool root_asked = false;
  local.server.Get("/favicon.ico", [&](const httplib::Request&, httplib::Response& res) {
    root_asked = true;
    res.set_content(kPng, "image/png");
  });

  auto ico_image = fetch("/ico-image", true);
  ASSERT_TRUE(ico_image.ok());
  EXPECT_FALSE(ico_image->image_data_url);
  EXPECT_EQ(fetch("/svg-image", true)->image_data_url, std::nullopt);
  EXPECT_EQ(fetch("/big-image", true)->image_data_url, std::nullopt);
  root_asked = false;
  EXPECT_EQ(fetch("/ico-link")->favicon_data_url, "data:image/x-icon;base64,AAABAAEA");
  EXPECT_FALSE(root_asked);
  // The first usable icon link failed: the site's root icon is asked.
  EXPECT_EQ(fetch("/broken-link")->favicon_data_url, "data:image/png;base64,iVBORw0KGgowMDAw");
  EXPECT_TRUE(root_asked);
}

TEST_F(LinkPreviewFetch, NoIconAtAllStillSucceeds) {
  page("/bare", "<title>Bare</title>");
  auto bare = fetch("/bare");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->title, "Bare");
  EXPECT_FALSE(bare->favicon_data_url);
}

TEST_F(LinkPreviewFetch, ContentTypes) {
  page("/json", "{\"title\":\"no\"}", "application/json");
  page("/upper", "<title>Upper</title>", "TEXT/HTML; charset=x");
  page("/xhtml", "<title>X</title>", "application/xhtml+xml");
  EXPECT_EQ(json::to_json(fetch("/json").value()).value(),
            "{\"title\":null,\"faviconDataUrl\":null,\"description\":null,\"siteName\":null,\"imageDataUrl\":null}");
  EXPECT_EQ(fetch("/upper")->title, "Upper");
  EXPECT_EQ(fetch("/xhtml")->title, "X");
}

TEST_F(LinkPreviewFetch, RedirectsAndStatuses) {
  for (int i = 1; i <= 6; ++i)
    local.server.Get("/hop" + std::to_string(i), [i](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(i == 1 ? "/end" : "/hop" + std::to_string(i - 1), 302);
    });
  page("/end", "<title>End</title>");
  local.server.Get("/rel/start", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/next", 307); });
  page("/next", "<title>Next</title>");
  local.server.Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("ftp://example.com/x", 301); });
  local.server.Get("/to-private", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("http://192.168.1.1/", 308); });
  local.server.Get("/nowhere", [](const httplib::Request&, httplib::Response& res) { res.status = 303; });
  local.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  local.server.Get("/unchanged", [](const httplib::Request&, httplib::Response& res) { res.status = 304; });
  local.server.Get("/multiple", [](const httplib::Request&, httplib::Response& res) { res.status = 300; });

  EXPECT_EQ(fetch("/hop5")->title, "End");
  EXPECT_EQ(fetch("/hop6").error(), kTooManyRedirects);
  EXPECT_EQ(fetch("/rel/start")->title, "Next");
  EXPECT_EQ(fetch("/to-ftp").error(), kRedirectNotHttp);
  EXPECT_EQ(fetch("/nowhere").error(), kRedirectWithout);
  EXPECT_EQ(fetch("/missing").error(), "Link preview request failed (404)");
  EXPECT_EQ(fetch("/unchanged").error(), "Link preview request failed (304)");
  EXPECT_EQ(fetch("/multiple").error(), "Link preview request failed (300)");
  // Each hop is checked again: the loopback page's redirect to a private address is refused.
  EXPECT_EQ(fetch("/to-private").error(), kPrivateRefused);
  std::string hop = local.url("/to-private");
  EXPECT_EQ(link_preview_http_get(hop, "*/*", 100, loopback()).error(), kPrivateRefused);
  EXPECT_EQ(hop, "http://192.168.1.1/");  // the target follows the redirect
  // Without the test switch the loopback server itself is refused.
  EXPECT_EQ(link_preview_fetch(local.url("/end"), false).error(), kPrivateRefused);
}

TEST_F(LinkPreviewFetch, BodySizeLimits) {
  const std::string head = "<title>Sized</title>";
  page("/declared", head + std::string(600'000 - head.size(), ' '));
  auto chunked = [&](std::size_t size) {
    return [head, size](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/html", [head, size, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
        std::string chunk = sent == 0 ? head : std::string();
        chunk.resize(std::min<std::size_t>(65'536, size - sent), ' ');
        sent += chunk.size();
        sink.write(chunk.data(), chunk.size());
        if (sent == size) sink.done();
        return true;
      });
    };
  };
  local.server.Get("/over", chunked(kPageBytes + 1));
  local.server.Get("/exact", chunked(kPageBytes));
  local.server.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1000, "text/html", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      if (offset > 0) return false;  // the connection drops after 20 of 1,000 bytes
      sink.write("<title>Cut</title>..", 20);
      return true;
    });
  });

  EXPECT_EQ(fetch("/declared").error(), kTooLarge);
  EXPECT_EQ(fetch("/over").error(), kTooLarge);
  EXPECT_EQ(fetch("/exact")->title, "Sized");
  EXPECT_EQ(fetch("/cut").error(), kUnreadable);
}

}  // namespace
}  // namespace orvex::link_preview
