// The pure parts of the browser panes: labels, placement, the address check,
// the zoom limit, the capture entries and the picker's start script; and the
// two helpers kept beside them (request id characters, the share history split).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "browser_view/browser_tabs.h"
#include "browser_view/capture.h"
#include "browser_view/id_chars.h"
#include "browser_view/picker_source.h"
#include "browser_view/tab_webview.h"
#include "json/reader.h"
#include "json/writer.h"
#include "records/share_history.h"
#include "support/recording_emitter.h"

namespace orvex::browser_view {
namespace {

TEST(BrowserTabLabels, OnlyThePrefixAndAnUnsigned32BitNumberNameATab) {
  // Labels are written in plain decimal, but reading is wider: "+12" and "007" are accepted, so
  // several labels can name one tab. 4294967295 is the largest number, and one more gives no tab
  // instead of wrapping round to 0.
  EXPECT_EQ(tab_label(7), "orvex-browser-7");
  struct Case {
    const char* label;
    std::optional<std::uint32_t> tab;
  } cases[] = {
      {"orvex-browser-7", 7u},
      {"orvex-browser-+12", 12u},
      {"orvex-browser-4294967295", 4294967295u},
      {"orvex-browser-007", 7u},
      {"orvex-browser-", std::nullopt},
      {"orvex-browser-+", std::nullopt},
      {"orvex-browser-x", std::nullopt},
      {"orvex-browser--1", std::nullopt},
      {"orvex-browser-4294967296", std::nullopt},
      {"orvex-browser-99999999999999999999999", std::nullopt},
      {"main", std::nullopt},
      {"quick-composer", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(tab_id_from_label(c.label), c.tab) << c.label;
}

TEST(BrowserTabPlacement, BoundsRoundHalvesAwayFromZeroAndStayInRange) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // Positions are limited to the signed 32-bit range and sizes to 1 up to the unsigned maximum, so
  // 3e9 becomes 2147483647 as a position and 1e12 becomes 4294967295 as a size. NaN gives position
  // 0 or size 1. The lowest int is written as a subtraction because 2147483648 does not fit an int
  // literal.
  struct Case {
    records::BrowserBounds in;
    framework::PhysicalRect out;
  } cases[] = {
      {{10.5, -12.5, 0, -5}, {11, -13, 1, 1}},
      {{12.5, -0.4, 0.2, nan}, {13, 0, 1, 1}},
      {{nan, 3e9, 1e12, 800.49}, {0, 2147483647, 4294967295u, 800}},
      {{1e12, -1e12, 640.5, 480}, {2147483647, -2147483647 - 1, 641, 480}},
  };
  for (const Case& c : cases) EXPECT_EQ(physical_rect_from_bounds(c.in), c.out) << c.in.x << " " << c.in.y;
}

TEST(BrowserAddresses, OnlyWebPagesAndAboutBlankOpen) {
  // Trimming covers Unicode blanks such as U+00A0 and U+3000, and the host comes back in lower
  // case. Of the about: pages only about:blank opens, and a refusal names just the scheme, not the
  // address.
  struct Case {
    const char* in;
    const char* out;  // the loaded address, or the message
    bool ok;
  } cases[] = {
      {" http://127.0.0.1:8000/ ", "http://127.0.0.1:8000/", true},
      {"\u00a0https://Example.com/a?b=1\u3000", "https://example.com/a?b=1", true},
      {"about:blank", "about:blank", true},
      {"file:///etc/passwd", "The browser opens http and https pages, not file:", false},
      {"about:config", "The browser opens http and https pages, not about:", false},
      {"ftp://example.com/x", "The browser opens http and https pages, not ftp:", false},
      {"javascript:alert(1)", "The browser opens http and https pages, not javascript:", false},
  };
  for (const Case& c : cases) {
    auto got = check_browser_url(c.in);
    // Has to stop the test on a mismatch, because the next line reads the value or the error
    // according to `c.ok`.
    ASSERT_EQ(bool(got), c.ok) << c.in << " " << (got ? got->text : got.error());
    EXPECT_EQ(c.ok ? got->text : got.error(), c.out) << c.in;
  }
  // Without a scheme the text is not an address at all, which is a different message from that of
  // a refused scheme. Only its start is compared, and then that some detail follows.
  auto bare = check_browser_url("example.com");
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().rfind("Invalid address: ", 0), 0u) << bare.error();
  EXPECT_GT(bare.error().size(), std::string("Invalid address: ").size());
}

TEST(BrowserTabPages, NavigationStaysOnWebSchemes) {
  // Pages may also move to data: and blob: addresses.
  for (const char* ok : {"http://a/", "https://a/", "about:blank", "data:text/html,x", "blob:http://a/1"})
    EXPECT_TRUE(tab_navigation_allowed(ok)) << ok;
  // orvex: and asset: are refused even for localhost, and so is an empty address.
  for (const char* no : {"file:///etc/passwd", "mailto:a@b", "javascript:void(0)", "orvex://localhost/index.html",
                         "asset://localhost/x", "ftp://a/", ""})
    EXPECT_FALSE(tab_navigation_allowed(no)) << no;
}

TEST(BrowserZoom, FactorsAreClampedAndNonFiniteOnesAreOne) {
  // Finite factors are held between 0.25 and 5.
  EXPECT_EQ(clamp_zoom(0.1), 0.25);
  EXPECT_EQ(clamp_zoom(7), 5.0);
  EXPECT_EQ(clamp_zoom(1.5), 1.5);
  EXPECT_EQ(clamp_zoom(std::numeric_limits<double>::quiet_NaN()), 1.0);
  // Infinity is not clamped to the nearest limit: negative infinity gives 1 and not 0.25.
  EXPECT_EQ(clamp_zoom(-std::numeric_limits<double>::infinity()), 1.0);
}

// Text that does not parse is reported as a failure, and an empty value is returned so that the
// test can go on.
json::Value parse(const std::string& text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// "none" means that the method makes no entry. It cannot be confused with an entry, whose JSON
// text starts with a brace.
std::string entry_text(const char* method, const std::string& params) {
  auto e = capture_entry(method, parse(params));
  return e ? json::to_text(*e) : "none";
}

// Reads the "text" member without checking that it is there, so it is meant for methods that make
// console entries.
std::string console_text(const char* method, const std::string& params) {
  auto e = capture_entry(method, parse(params));
  return e ? e->as_object().find("text")->as_string() : "none";
}

TEST(BrowserCapture, ConsoleEntriesReadTheProtocolShapes) {
  const std::string obj = R"({"type":"object","description":"Object","preview":{"overflow":false,"properties":[{"name":"x","type":"number","value":"2"}]}})";
  const std::string arr = R"({"type":"object","subtype":"array","preview":{"overflow":false,"properties":[{"name":"0","type":"number","value":"1"},{"name":"1","type":"number","value":"2"},{"name":"2","type":"number","value":"3"}]}})";
  // Arguments are joined by single blanks. A preview lists its properties in braces, or in
  // brackets for an array, where the indexes stay as names. A property without a value shows its
  // type, a missing name or type shows "?", and an overflowing preview ends in "…". With no
  // preview, the description is used.
  struct Case {
    std::string args;
    std::string text;
  } texts[] = {
      {R"([{"type":"string","value":"a"},{"type":"number","value":1,"description":"1"},)" + obj + "]", "a 1 {x: 2}"},
      {"[" + arr + "]", "[0: 1, 1: 2, 2: 3]"},
      {R"([{"type":"number","unserializableValue":"NaN","description":"NaN"}])", "NaN"},
      {R"([{"type":"undefined"}])", "undefined"},
      {R"([{"type":"object","subtype":"null","value":null}])", "null"},
      {R"([{"type":"string","value":""}])", ""},
      {R"([{"type":"object","preview":{"overflow":true,"properties":[{"name":"a","type":"object"},{}]}}])", "{a: object, ?: ?, …}"},
      {R"([{"type":"object","subtype":"error","description":"Error: boom"}])", "Error: boom"},
  };
  for (const Case& c : texts)
    EXPECT_EQ(console_text("Runtime.consoleAPICalled", R"({"type":"log","args":)" + c.args + "}"), c.text) << c.args;

  // "warning" is shortened to "warn" and a failed assert counts as an error. Types without a level
  // of their own, and a missing type, become "log".
  struct Level {
    const char* type;
    const char* level;
  } levels[] = {{"warning", "warn"}, {"table", "log"}, {"assert", "error"}, {"error", "error"},
                {"info", "info"},    {"debug", "debug"}, {"trace", "log"}, {nullptr, "log"}};
  for (const Level& l : levels) {
    // The row without a type sends an empty object, which also shows that the arguments may be
    // missing.
    std::string params = l.type ? std::string(R"({"type":")") + l.type + R"("})" : "{}";
    auto e = capture_entry("Runtime.consoleAPICalled", parse(params));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->as_object().find("level")->as_string(), l.level) << params;
  }

  // Text of exactly 4000 characters stays whole; one more is cut to 4000 and followed by "…", so
  // the result is then 4001 characters long.
  std::string kept(4000, 'x'), cut(4001, 'x');
  EXPECT_EQ(console_text("Runtime.consoleAPICalled", R"({"args":[{"type":"string","value":")" + kept + R"("}]})"), kept);
  EXPECT_EQ(console_text("Runtime.consoleAPICalled", R"({"args":[{"type":"string","value":")" + cut + R"("}]})"),
            std::string(4000, 'x') + "…");
  // A character outside the Basic Multilingual Plane counts once.
  std::string wide;
  // Each of these takes four bytes in UTF-8, 16000 in all, and the text is still not cut. The
  // limit therefore counts characters, and a cut never has to fall inside one.
  for (int i = 0; i < 4000; ++i) wide += "😀";
  EXPECT_EQ(console_text("Runtime.consoleAPICalled", R"({"args":[{"type":"string","value":")" + wide + R"("}]})"), wide);
}

TEST(BrowserCapture, SourcesExceptionsAndLogEntries) {
  // The protocol counts lines from 0 and the source shows them from 1, so 12 becomes 13 and -1
  // becomes 0. A number that is not written as an integer, such as 12.0, or a string, leaves the
  // line out but keeps the address.
  struct Case {
    std::string line;
    std::string source;
  } lines[] = {{"0", R"("http://a/x.js:1")"}, {"-1", R"("http://a/x.js:0")"}, {"12", R"("http://a/x.js:13")"},
               {"12.0", R"("http://a/x.js")"}, {"\"3\"", R"("http://a/x.js")"}};
  for (const Case& c : lines)
    EXPECT_EQ(json::to_text(console_source("http://a/x.js", parse(c.line))), c.source) << c.line;
  // Without an address there is no source, even when a line is given.
  EXPECT_EQ(json::to_text(console_source("", 1)), "null");
  EXPECT_EQ(json::to_text(console_source(nullptr, 1)), "null");
  // 9 characters and 391 more make 400. The address is cut to 300 before the line is added, so the
  // line survives the cut: 4 becomes ":5" after the "…".
  std::string long_url = "http://a/" + std::string(391, 'p');
  EXPECT_EQ(console_source(long_url, 4).as_string(), long_url.substr(0, 300) + "…:5");

  // The exception's description comes first, then the text of the details, then this fixed
  // wording.
  EXPECT_EQ(console_text("Runtime.exceptionThrown", R"({"exceptionDetails":{}})"), "Uncaught error");
  EXPECT_EQ(console_text("Runtime.exceptionThrown", R"({"exceptionDetails":{"text":"Uncaught","exception":{"description":"Error: x"}}})"), "Error: x");
  // The raw string needs its own delimiter because the text contains a closing bracket directly
  // followed by a quote.
  EXPECT_EQ(console_text("Runtime.exceptionThrown", R"x({"exceptionDetails":{"text":"Uncaught (in promise)"}})x"), "Uncaught (in promise)");
  // An entry with nothing in it still gives a full record: level "info", no source and empty text.
  EXPECT_EQ(entry_text("Log.entryAdded", "{}"), R"({"kind":"console","level":"info","source":null,"text":""})");
  EXPECT_EQ(entry_text("Log.entryAdded", R"({"entry":{"level":"warning","text":"t","url":"http://a/","lineNumber":2}})"),
            R"({"kind":"console","level":"warn","source":"http://a/:3","text":"t"})");
  // Methods outside the handled ones make no entry.
  EXPECT_EQ(entry_text("Network.dataReceived", "{}"), "none");
  EXPECT_EQ(entry_text("Page.loadEventFired", "{}"), "none");
}

TEST(BrowserCapture, NetworkEntriesAreBoundedAndCarryNoSecrets) {
  // Members that the request lacks are written as null instead of being left out, so a reader
  // finds the same keys each time.
  EXPECT_EQ(entry_text("Network.requestWillBeSent", R"({"requestId":"1","type":"Document","request":{"method":"GET","url":"http://a/"}})"),
            R"({"headers":null,"id":"1","kind":"request","method":"GET","postData":null,"type":"Document","url":"http://a/"})");
  // 2500 characters, cut to 2000 below, while the 9000 of the body are cut to 8000. Both cuts are
  // marked with "…".
  std::string long_url = "http://a/" + std::string(2491, 'u');
  auto req = capture_entry("Network.requestWillBeSent", parse(R"({"request":{"url":")" + long_url + R"(","postData":")" + std::string(9000, 'd') + R"("}})"));
  ASSERT_TRUE(req);
  EXPECT_EQ(req->as_object().find("url")->as_string(), long_url.substr(0, 2000) + "…");
  EXPECT_EQ(req->as_object().find("postData")->as_string(), std::string(8000, 'd') + "…");

  std::string headers = "{";
  // The numbers are padded to two digits, so that byte order and counting order agree and the
  // place of the cut can be foretold.
  for (int i = 0; i < 100; ++i) headers += (i ? "," : "") + std::string("\"h") + (i < 10 ? "0" : "") + std::to_string(i) + "\":\"v\"";
  headers += R"(,"Authorization":"Bearer secret","cookie":"a=b","Set-Cookie":"s=1","Proxy-Authorization":"p","X-Num":42})";
  auto res = capture_entry("Network.responseReceived", parse(R"({"requestId":"9","response":{"status":200,"statusText":"OK","mimeType":"text/html","headers":)" + headers + "}}"));
  ASSERT_TRUE(res);
  const json::Object& h = res->as_object().find("headers")->as_object();
  // 105 headers are sent and 80 are kept, chosen after sorting. The five special names sort before
  // the "h" ones, which leaves 75 places: h00 to h74.
  EXPECT_EQ(h.size(), 80u);
  // Byte order: the capitalised names come first, then "X-Num", "cookie", "h00"...
  EXPECT_EQ(h.find("Authorization")->as_string(), "[redacted]");
  // Secret headers are found without regard to case, as "cookie" and "Set-Cookie" show. The name
  // stays and only the value is replaced.
  EXPECT_EQ(h.find("Proxy-Authorization")->as_string(), "[redacted]");
  EXPECT_EQ(h.find("Set-Cookie")->as_string(), "[redacted]");
  EXPECT_EQ(h.find("cookie")->as_string(), "[redacted]");
  // A value that is a number is kept as its text.
  EXPECT_EQ(h.find("X-Num")->as_string(), "42");
  EXPECT_TRUE(h.contains("h74"));
  EXPECT_FALSE(h.contains("h75"));
  EXPECT_EQ(res->as_object().find("status")->as_uint(), 200u);

  EXPECT_EQ(entry_text("Network.loadingFinished", R"({"requestId":"9","encodedDataLength":12})"), R"({"id":"9","kind":"finished","size":12})");
  EXPECT_EQ(entry_text("Network.loadingFailed", R"({"requestId":"9","errorText":"refused","canceled":false})"),
            R"({"canceled":false,"error":"refused","id":"9","kind":"failed"})");
}

TEST(BrowserCapture, NameValueEntries) {
  EXPECT_TRUE(collect_name_value_entries(parse("[]")).empty());
  // An entry shows its value, or its type when there is none. A name or value that is not a string
  // counts as missing, so the second entry becomes "?: ?".
  EXPECT_EQ(collect_name_value_entries(parse(R"([{"name":"a","type":"object"},{"name":1,"value":2},{"name":"b","value":"c"}])")),
            (std::vector<std::string>{"a: object", "?: ?", "b: c"}));
}

TEST(BrowserPicker, StartScriptCarriesTheModeAsAJsonString) {
  // The quote in the mode shows that it is escaped and cannot end the script's string early.
  std::string s = picker_start_script("area\"");
  EXPECT_EQ(s.substr(0, PICKER_SOURCE.size()), PICKER_SOURCE);
  // The newline and semicolon close off the picker source whatever it ends with, and the test
  // before the call skips it when the picker is not there.
  EXPECT_EQ(s.substr(PICKER_SOURCE.size()), "\n;window.__orvexPicker && window.__orvexPicker.start(\"area\\\"\");");
  EXPECT_TRUE(picker_describe_script().ends_with(";window.__orvexPicker && window.__orvexPicker.describeContext()"));
}

TEST(BrowserPicks, BindingPayloadsReachTheTabsWindowOnlyWhileATabPicks) {
  test::RecordingEmitter emitter;
  BrowserTabs tabs;
  // The payload is JSON text held as a string inside the parameters, so the handler has to parse
  // twice and either step can fail.
  auto binding = [](const std::string& payload) {
    return json::to_text(json::Object{{"name", "__orvexBridge"}, {"payload", payload}});
  };
  const std::string picks = R"({"kind":"picks","items":[]})";
  handle_devtools_event(emitter, tabs, "window-2", 3, "Runtime.bindingCalled", binding(picks));
  EXPECT_TRUE(emitter.named("browser://pick").empty()) << "a tab without a mode";
  tabs.pick_modes[3] = "element";
  // Sent twice because picks do not end the mode: the tab keeps reporting until something else
  // does.
  handle_devtools_event(emitter, tabs, "window-2", 3, "Runtime.bindingCalled", binding(picks));
  handle_devtools_event(emitter, tabs, "window-2", 3, "Runtime.bindingCalled", binding(picks));
  EXPECT_EQ(emitter.named("browser://pick").size(), 2u);
  EXPECT_EQ(tabs.pick_modes.count(3), 1u);

  // Dropped without a trace: other bindings, unknown kinds, text that is no
  // JSON, parameters that do not parse, and oversized payloads.
  for (const std::string& params :
       {json::to_text(json::Object{{"name", "other"}, {"payload", picks}}), binding(R"({"kind":"copy"})"),
        binding("{}"), binding("not json"), std::string("{not json"), std::string("[1]")})
    handle_devtools_event(emitter, tabs, "window-2", 3, "Runtime.bindingCalled", params);
  EXPECT_EQ(emitter.named("browser://pick").size(), 2u);

  std::string padded = R"({"kind":"picks","pad":")";
  // The two characters taken off are the closing quote and brace, so the payload is exactly at the
  // limit and still passes. The next one is longer by a single byte and is dropped.
  std::string exact = padded + std::string(kMaxBindingPayload - padded.size() - 2, 'p') + "\"}";
  ASSERT_EQ(exact.size(), kMaxBindingPayload);
  handle_devtools_event(emitter, tabs, "window-2", 3, "Runtime.bindingCalled", binding(exact));
  EXPECT_EQ(emitter.named("browser://pick").size(), 3u);
  std::string over = padded + std::string(kMaxBindingPayload - padded.size() - 1, 'p') + "\"}";
  handle_devtools_event(emitter, tabs, "window-2", 3, "Runtime.bindingCalled", binding(over));
  EXPECT_EQ(emitter.named("browser://pick").size(), 3u);

  // The area is still delivered, as the fourth event, and then the mode is removed. The picks sent
  // after it are dropped, so the count stays at four.
  handle_devtools_event(emitter, tabs, "window-2", 3, "Runtime.bindingCalled", binding(R"({"kind":"area","rect":{}})"));
  EXPECT_EQ(tabs.pick_modes.count(3), 0u) << "an area ends the mode";
  handle_devtools_event(emitter, tabs, "window-2", 3, "Runtime.bindingCalled", binding(picks));
  EXPECT_EQ(emitter.named("browser://pick").size(), 4u);
  auto last = json::parse(emitter.named("browser://pick").back().payload);
  EXPECT_EQ(json::to_text((*last)["data"]["kind"]), "\"area\"");
  EXPECT_EQ((*last)["tab"].as_uint(), 3u);

  // Parameters that do not parse make no event. The valid one below is sent although the pick mode
  // has ended, so page events do not depend on it.
  handle_devtools_event(emitter, tabs, "window-2", 3, "Runtime.consoleAPICalled", "{bad");
  EXPECT_TRUE(emitter.named("browser://devtools").empty());
  handle_devtools_event(emitter, tabs, "window-2", 3, "Network.loadingFinished", R"({"requestId":"9","encodedDataLength":1})");
  EXPECT_EQ(emitter.named("browser://devtools").size(), 1u);
  // A tab's events go to the window that opened it, never to every window.
  for (const auto& e : emitter.events()) EXPECT_EQ(e.label, "window-2") << e.name;
}

TEST(RequestIdCharacters, OnlyAsciiLettersDigitsHyphensAndUnderscoresPass) {
  EXPECT_FALSE(has_non_id_char("a-Z_9"));
  // An empty id contains no wrong character, so a false result does not mean that there is an id.
  EXPECT_FALSE(has_non_id_char(""));
  EXPECT_TRUE(has_non_id_char("a b"));
  // A letter outside ASCII fails, since its UTF-8 bytes are not among the accepted characters.
  EXPECT_TRUE(has_non_id_char("\xc3\xa9"));
  EXPECT_TRUE(has_non_id_char("a/b"));
}

TEST(ShareHistorySplit, PinnedAndSavedEntriesComeFirstInTheirOrder) {
  auto entry = [](const char* id, bool pinned, bool saved) {
    records::Entry e;
    e.id = id;
    e.pinned = pinned;
    e.saved = saved;
    return e;
  };
  // Puts a blank after each id, the last one too, which is why the expected strings end in one.
  auto ids = [](const std::vector<records::Entry>& list) {
    std::string out;
    for (auto& e : list) out += e.id + " ";
    return out;
  };
  auto empty = records::split_share_history({});
  EXPECT_TRUE(empty.kept.empty());
  EXPECT_TRUE(empty.removed.empty());
  // One of the two flags is enough to be kept. Both lists keep the order of the input: b, c and e
  // stay, a and d go.
  auto mixed = records::split_share_history(
      {entry("a", false, false), entry("b", true, false), entry("c", false, true), entry("d", false, false), entry("e", true, true)});
  EXPECT_EQ(ids(mixed.kept), "b c e ");
  EXPECT_EQ(ids(mixed.removed), "a d ");
  auto pinned = records::split_share_history({entry("a", true, false), entry("b", true, false)});
  EXPECT_EQ(ids(pinned.kept), "a b ");
  EXPECT_TRUE(pinned.removed.empty());
}

}  // namespace
}  // namespace orvex::browser_view
