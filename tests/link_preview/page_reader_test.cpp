#include "link_preview/page_reader.h"

#include <gtest/gtest.h>

namespace orvex::link_preview {
namespace {

TEST(PageReader, Readings) {
  const std::string t300(300, 't');
  struct Case {
    const char* what;
    std::string page;
    std::optional<std::string> title, description, site_name, image, icon;
  };
  const Case cases[] = {
      {"double, single and unquoted values", "<meta property=\"og:title\" content=\"A\"><meta name='description' content='B'>"
                                              "<meta property=og:site_name content=a b>",
       "A", "B", "a"},
      {"blank og:title falls back to the title element", "<meta property=og:title content='   '><title> The  page </title>",
       "The page"},
      {"markup-only og:title falls back too", "<meta property=og:title content='<b></b>'><TITLE id=\"a>b\">Real</TITLE>", "Real"},
      {"twitter:title before the title element", "<title>Element</title><meta name=twitter:title content=Tweet>", "Tweet"},
      {"property wins over name", "<meta property=og:description name=description content=D>", std::nullopt, "D"},
      {"keys ignore case", "<meta property=\"OG:Title\" content=\"Cased\">", "Cased"},
      {"'>' inside quotes does not end the tag", "<meta content=\"1 > 0\" property=\"og:title\">", "1 0"},
      {"markup is stripped before references are decoded", "<meta property=og:title content='&amp;lt;b&amp;gt;'>", "<b>"},
      {"a tag in the content is markup", "<meta property=og:title content='&lt;b&gt;'>", std::nullopt},
      {"U+1F600 by a hex reference", "<meta property=og:title content='&#x1F600;'>", "\xF0\x9F\x98\x80"},
      {"a surrogate, a number past 10FFFF and copy stay",
       "<meta property=og:title content='&#xD800; &#x110000; &copy; &#+65;&nbsp;&#39;&apos;&quot;'>",
       "&#xD800; &#x110000; &copy; A ''\""},
      {"a 300-character title is cut to 240", "<title>" + t300 + "</title>", t300.substr(0, 240)},
      {"runs of white space fold", "<title>a \t\n\r b\xC2\xA0 c</title>", "a b c"},
      {"metadata is not meta", "<metadata property=og:title content=No><meta/property=og:site_name content=S>", std::nullopt,
       std::nullopt, "S"},
      {"meta closed right after its name", "<meta><meta property=og:title content=Y>", "Y"},
      {"image keys in order",
       "<meta property=og:image content=/b.png><meta property=og:image:secure_url content='https://x/a.png'>", std::nullopt,
       std::nullopt, std::nullopt, "https://x/a.png"},
      {"image reference is not cleaned", "<meta name=twitter:image:src content=' /x &amp; y.png'>", std::nullopt, std::nullopt,
       std::nullopt, " /x & y.png"},
      {"icon without href is passed over", "<link rel=icon><link rel='apple-touch-icon' href=/t.png><link REL='Shortcut Icon' href=/s.ico>",
       std::nullopt, std::nullopt, std::nullopt, std::nullopt, "/s.ico"},
      {"blank href is passed over", "<link rel=icon href='  '><link rel=\"icon\" href=\"/i.png\">", std::nullopt, std::nullopt,
       std::nullopt, std::nullopt, "/i.png"},
      {"application-name as site name", "<meta name=application-name content=' App '>", std::nullopt, std::nullopt, "App"},
      {"an unclosed tag is skipped", "<meta property=og:title content='never", std::nullopt},
      {"an unclosed title is no title", "<title>open", std::nullopt},
  };
  for (const auto& c : cases) {
    PageReading r = read_page(c.page);
    EXPECT_EQ(r.title, c.title) << c.what;
    EXPECT_EQ(r.description, c.description) << c.what;
    EXPECT_EQ(r.site_name, c.site_name) << c.what;
    EXPECT_EQ(r.image_reference, c.image) << c.what;
    EXPECT_EQ(r.icon_link, c.icon) << c.what;
  }
}

TEST(PageReader, PiecesAndHostileText) {
  EXPECT_EQ(find_html_tags("<META a=1><meta\tb='>'/><metax><meta", "meta"),
            (std::vector<std::string_view>{"<META a=1>", "<meta\tb='>'/>"}));
  EXPECT_EQ(html_attribute("<meta checked content=x>", "checked"), std::nullopt);
  EXPECT_EQ(html_attribute("<meta checked content=x>", "content"), "x");
  EXPECT_EQ(html_attribute("<meta a='1' A='2'>", "a"), "1");
  EXPECT_EQ(decode_html_entities("&amp;amp; &lt &verylongname12345; &;"), "&amp; &lt &verylongname12345; &;");
  EXPECT_EQ(clean_preview_text("a > b <i>c</i> <unclosed d"), "a b c");
  EXPECT_EQ(clean_preview_text(" \n "), std::nullopt);
  // Nothing hostile makes the reader fail.
  for (std::string hostile : {std::string("<<<>>>\"'"), std::string("<meta content=\"") + std::string(5000, '"'),
                              std::string("\xFF\xFE<title>\xC3</title>"), std::string(1000, '<') + "meta"}) {
    PageReading r = read_page(hostile);
    (void)r;
  }
}

}  // namespace
}  // namespace orvex::link_preview
