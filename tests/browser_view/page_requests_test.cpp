// The pairing of the page's reports with the engine's requests, in either
// order, and the bounds of what a tab keeps.
#include <gtest/gtest.h>

#include "browser_view/page_requests.h"
#include "common/base64.h"
#include "json/reader.h"
#include "json/writer.h"

namespace orvex::browser_view {
namespace {

// The null default stands for a request without a body, so only the cases that look at post data
// need to pass one. The key is the page's name for a request and is kept unlike the engine's ids
// ("k1" against "1"), so a mix-up of the two would show.
PageRequest report(std::string key, std::string method, std::string url, std::string type, json::Value post = nullptr) {
  return PageRequest{std::move(key), std::move(method), std::move(url), std::move(type), std::move(post)};
}

// The id inside is what makes one request's parameters recognisable when a late report hands them
// back.
json::Value params(const std::string& id) { return json::Object{{"requestId", id}}; }

TEST(PageRequests, AReportJoinsTheEnginesRequestInEitherOrder) {
  PageRequests r;
  // The usual order: the page reports, then the engine starts the request.
  EXPECT_FALSE(r.page_request(report("k1", "POST", "http://h/a", "Fetch", "one")));
  // Same address, other method: the GET must leave k1 waiting, because the next call still has to
  // find it.
  EXPECT_FALSE(r.engine_request("1", "GET", "http://h/a", false, params("1"))) << "another method";
  // The lower-case method and the fragment both differ from the report, so this join holds only if
  // the method is compared without regard to case and "#top" is dropped.
  auto joined = r.engine_request("2", "post", "http://h/a#top", false, params("2"));
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->type, "Fetch");
  EXPECT_EQ(joined->post_data, json::Value("one"));
  EXPECT_FALSE(r.engine_request("3", "POST", "http://h/a", false, params("3"))) << "a report joins once";

  // The engine first: the report gives back the engine's parameters to send again.
  auto again = r.page_request(report("k2", "GET", "http://h/b", "XHR"));
  EXPECT_FALSE(again) << "nothing started yet";
  // Request 3 found no report and would be waiting for one. Its response ends that wait, so k3,
  // with the same method and address, gets nothing back.
  r.engine_response("3");
  EXPECT_FALSE(r.page_request(report("k3", "POST", "http://h/a", "Fetch"))) << "request 3 was answered first";
  // No report exists for this address, so the request waits with its parameters until k4 arrives
  // and receives them.
  r.engine_request("4", "PUT", "http://h/c", false, params("4"));
  auto late = r.page_request(report("k4", "PUT", "http://h/c", "Fetch", "late"));
  ASSERT_TRUE(late);
  EXPECT_EQ(json::to_text(*late), R"({"requestId":"4"})");
  r.engine_request("5", "PUT", "http://h/d", false, params("5"));
  r.engine_response("5");
  EXPECT_FALSE(r.page_request(report("k5", "PUT", "http://h/d", "Fetch"))) << "answered: its row stays as it is";

  // A document joins only a form's report, the latest of equal ones.
  r.page_request(report("f1", "POST", "http://h/form", "Document", "old"));
  r.page_request(report("f2", "POST", "http://h/form", "Document", "new"));
  // The fourth argument marks a document load. Request 6 is not one, so it must pass over both
  // form reports and leave them for request 7.
  EXPECT_FALSE(r.engine_request("6", "POST", "http://h/form", false, params("6")));
  auto form = r.engine_request("7", "POST", "http://h/form", true, params("7"));
  ASSERT_TRUE(form);
  EXPECT_EQ(form->post_data, json::Value("new"));

  // A request the page reports gone never joins.
  r.page_request(report("g", "POST", "http://h/gone", "Fetch"));
  // Without this call request 8 would join the report, just as request 2 joined k1.
  r.page_gone("g");
  EXPECT_FALSE(r.engine_request("8", "POST", "http://h/gone", false, params("8")));
}

TEST(PageRequests, BodiesAreKeptByRequestIdWithinTheirBounds) {
  PageRequests r;
  // Bodies go in under the page's key and come out under the engine's id. The join made by these
  // two calls is what links "k" to "1", so it has to come first.
  r.page_request(report("k", "GET", "http://h/a", "Fetch"));
  r.engine_request("1", "GET", "http://h/a", false, params("1"));
  EXPECT_FALSE(r.keep_body("nobody", KeptBody{"x", true})) << "a key that names no request";
  // One byte past the limit is refused whole rather than cut, so nothing is stored for request 1.
  EXPECT_FALSE(r.keep_body("k", KeptBody{std::string(kKeptResponseBody + 1, 'x'), true}));
  EXPECT_FALSE(r.body("1"));
  EXPECT_TRUE(r.keep_body("k", KeptBody{"{}", true}));
  ASSERT_TRUE(r.body("1"));
  EXPECT_EQ(r.body("1")->bytes, "{}");
  r.forget("1");
  EXPECT_FALSE(r.body("1"));
  EXPECT_FALSE(r.keep_body("k", KeptBody{"{}", true})) << "its key went with it";

  // Past the tab's budget the oldest bodies go first.
  const std::size_t count = kKeptResponseBytes / kKeptResponseBody + 2;
  for (std::size_t i = 0; i < count; ++i) {
    std::string id = std::to_string(100 + i), url = "http://h/big/" + id;
    r.page_request(report("b" + id, "GET", url, "Fetch"));
    r.engine_request(id, "GET", url, false, params(id));
    // Exactly the largest size taken, which also checks that the limit itself is allowed.
    ASSERT_TRUE(r.keep_body("b" + id, KeptBody{std::string(kKeptResponseBody, 'b'), false}));
  }
  EXPECT_FALSE(r.body("100"));
  EXPECT_FALSE(r.body("101"));
  EXPECT_TRUE(r.body("102"));
  EXPECT_TRUE(r.body(std::to_string(100 + count - 1)));
}

TEST(PageRequests, OnlyReportsOfTheRightShapeAndSizeAreRead) {
  // The texts given to this helper are valid JSON, so a refusal comes from read_page_report and
  // not from the parser.
  auto read = [](const std::string& text) { return read_page_report(json::parse(text).value()); };
  auto request = read(R"({"request":{"key":"p.1","method":"POST","url":"http://h/a#x","type":"XHR","postData":"b"}})");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->request.url, "http://h/a");
  // The explicit length 2 is needed because the literal starts with a zero byte and would
  // otherwise make an empty string.
  auto binary = read(R"({"response":{"key":"p.1","base64":")" + base64_encode(std::string("\0\xff", 2)) + R"("}})");
  ASSERT_TRUE(binary);
  EXPECT_EQ(binary->body.bytes, std::string("\0\xff", 2));
  EXPECT_FALSE(binary->body.text);
  EXPECT_TRUE(read(R"({"response":{"key":"p.1","text":"é"}})")->body.text);
  EXPECT_EQ(read(R"({"gone":"p.1"})")->kind, PageReport::Kind::Gone);

  const std::string long_body(kPageRequestBody + 1, 'x');
  // Each entry differs from a good report in one respect, such as an unlisted type, an empty key,
  // an absent postData (null must be written out), a body one byte too long, or two kinds of
  // report in one object.
  for (const std::string& bad : {
           std::string(R"({"request":{"key":"p.1","method":"POST","url":"http://h/a","type":"Image","postData":null}})"),
           std::string(R"({"request":{"key":"","method":"POST","url":"http://h/a","type":"XHR","postData":null}})"),
           std::string(R"({"request":{"key":"p.1","method":"POST","url":"http://h/a","type":"XHR"}})"),
           std::string(R"({"request":{"key":"p.1","method":"POST","url":"http://h/a","type":"XHR","postData":7}})"),
           R"({"request":{"key":"p.1","method":"POST","url":"http://h/a","type":"XHR","postData":")" + long_body + "\"}}",
           std::string(R"({"response":{"key":"p.1","base64":"not base64!"}})"),
           std::string(R"({"response":{"key":"p.1"}})"),
           std::string(R"({"gone":"p.1","request":{}})"),
           std::string(R"({"gone":7})"),
           std::string(R"([1])"),
       })
    EXPECT_FALSE(read(bad)) << bad.substr(0, 120);
}

}  // namespace
}  // namespace orvex::browser_view
