/*
 * Checks a set of independent helpers on fixed inputs: cleaning and shortening text, splitting at
 * NUL bytes, ignore rules, collecting with early stop, sorting, and the JSON text of an event.
 * Each test builds its own data, so their order does not matter. Results are mostly compared as
 * whole strings or lists, so a change in wording, key order or tie handling fails here.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "common/collect.h"
#include "common/sort_orders.h"
#include "common/text.h"
#include "json/value.h"
#include "records/phone_event.h"

namespace orvex {
namespace {

TEST(TextHelpers, FileNameCharactersAreSanitised) {
  // The prefix shows that the function appends to its output and leaves what was there.
  std::string out = "keep:";
  sanitize_file_name_chars("a<b>\tc?", out);
  EXPECT_EQ(out, "keep:a_b__c_");
  struct Case {
    std::string in, out;
  };
  // Replacement goes by character, not byte: 133 takes two bytes in UTF-8 but becomes one
  // underscore. The NUL case passes its length, since a plain literal would end at the NUL.
  const std::vector<Case> cases = {
      {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},          // at or above 160 unchanged
      {"x\x7fy\xc2\x85z\xc2\xa0", "x_y_z\xc2\xa0"},    // 127, 133 replaced; 160 kept
      {"a:b\"c/d\\e|f*g", "a_b_c_d_e_f_g"},
      {std::string("nul\0end", 7), "nul_end"},
  };
  for (const Case& c : cases) {
    std::string got;
    sanitize_file_name_chars(c.in, got);
    EXPECT_EQ(got, c.out) << c.in;
  }
  for (char32_t c : {U'<', U'>', U':', U'"', U'/', U'\\', U'|', U'?', U'*'}) EXPECT_TRUE(is_forbidden_file_name_char(c));
  for (char32_t c : {U'a', U'.', U'-', U' ', U'\u00e9'}) EXPECT_FALSE(is_forbidden_file_name_char(c));
}

TEST(TextHelpers, TruncationCountsCharactersNotBytes) {
  // Six bytes but five characters, so a limit of 5 leaves it whole.
  EXPECT_EQ(truncate_chars_ellipsis("h\xc3\xa9llo", 5), "h\xc3\xa9llo");
  EXPECT_EQ(truncate_chars_ellipsis("h\xc3\xa9llo!", 5), "h\xc3\xa9llo\xe2\x80\xa6");
  // The ellipsis comes on top of the limit: 2 keeps two characters and then adds it.
  EXPECT_EQ(truncate_chars_ellipsis("\xc3\xa9\xc3\xa9\xc3\xa9", 2), "\xc3\xa9\xc3\xa9\xe2\x80\xa6");
  EXPECT_EQ(truncate_chars_ellipsis("", 0), "");
  // Even a limit of 0 adds the ellipsis once something is cut; the empty text above loses nothing
  // and stays empty.
  EXPECT_EQ(truncate_chars_ellipsis("ab", 0), "\xe2\x80\xa6");
}

TEST(TextHelpers, PathsAndErrors) {
  EXPECT_EQ(path_to_slash_string("C:\\Users\\me\\x"), "C:/Users/me/x");
  EXPECT_EQ(path_to_slash_string("/already/fine"), "/already/fine");
  EXPECT_EQ(path_error_text("/tmp/x", std::make_error_code(std::errc::no_such_file_or_directory)),
            "/tmp/x: No such file or directory");
}

TEST(TextHelpers, NulSeparatedPiecesAndTheirUtf8Errors) {
  std::set<std::string> got;
  // The five bytes are a, NUL, NUL, b, NUL; the empty piece between the two NULs is dropped, as is
  // the end after the last one.
  ASSERT_TRUE(nul_split_texts(std::string("a\0\0b\0", 5), got).ok());
  EXPECT_EQ(got, (std::set<std::string>{"a", "b"}));
  std::set<std::string> repeated;
  ASSERT_TRUE(nul_split_texts(std::string("a\0b\0a\0", 6), repeated).ok());
  EXPECT_EQ(repeated, (std::set<std::string>{"a", "b"}));
  std::set<std::string> none;
  ASSERT_TRUE(nul_split_texts(std::string("\0\0", 2), none).ok());
  EXPECT_TRUE(none.empty());

  std::set<std::string> bad;
  // The bytes are o, k, NUL, x, 0xff. The index in the error counts from the start of the failing
  // piece, so it is 1 and not 4.
  Status s = nul_split_texts(std::string("ok\0x\xff", 5), bad);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "invalid utf-8 sequence of 1 bytes from index 1");
  // Text that ends inside a character is "incomplete"; a wrong byte in the middle, as in the next
  // case, is "invalid", with the length of the part that was still good.
  EXPECT_EQ(utf8_error_text("ab\xe2\x82"), "incomplete utf-8 byte sequence from index 2");
  EXPECT_EQ(utf8_error_text("\xe2\x82(x"), "invalid utf-8 sequence of 2 bytes from index 0");
  EXPECT_EQ(utf8_error_text("\xed\xa0\x80"), "invalid utf-8 sequence of 1 bytes from index 0");  // surrogate
  EXPECT_EQ(utf8_error_text("\xf0\x9f\x98\x80 ok"), std::nullopt);
}

TEST(TextHelpers, SimpleIgnoreRules) {
  SimpleIgnoreRules rules;
  // Names must match in full, so "node_modules2" passes through; suffixes include their dot, so
  // "pyc" alone is no match.
  rules.names = {"node_modules", ".git"};
  rules.suffixes = {".pyc", "~"};
  for (const char* yes : {"node_modules", ".git", "x.pyc", "notes~"}) EXPECT_TRUE(matches_simple_ignore_rules(yes, rules));
  for (const char* no : {"node_modules2", "git", "pyc", "x.py"}) EXPECT_FALSE(matches_simple_ignore_rules(no, rules));
}

TEST(CollectUntilFailure, StopsAtTheFirstFailureAndMaySkip) {
  std::vector<std::string> ids = {"a", "b", "", "c"};
  int looked = 0;
  auto r = collect_until_failure(ids, [&](const std::string& id) -> Result<std::string> {
    ++looked;
    if (id.empty() || id.size() > 128) return make_error("Invalid notification");
    return id;
  });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Invalid notification");
  // The empty id is the third one and fails, so "c" is not looked at.
  EXPECT_EQ(looked, 3);

  std::vector<int> numbers = {1, 2, 3, 4};
  // An empty optional skips the item without failing: 1 and 3 drop out, 2 and 4 become 20 and 40.
  auto evens = collect_until_failure(numbers, [](int n) -> Result<std::optional<int>> {
    if (n % 2) return std::optional<int>();
    return std::optional<int>(n * 10);
  });
  ASSERT_TRUE(evens.ok());
  EXPECT_EQ(evens.value(), (std::vector<int>{20, 40}));
}

TEST(SortOrders, TextsInTurnAndNumberThenText) {
  struct Entry {
    std::string a, b, c, d;
  };
  // The last field holds digits but compares as text, so "10" comes before "2". An empty second
  // field sorts ahead of "y".
  std::vector<Entry> entries = {{"x", "y", "z", "2"}, {"x", "y", "z", "10"}, {"x", "y", "z", "1"},
                                {"x", "", "z", "9"},  {"w", "y", "z", "0"}};
  sort_by_texts(entries, [](const Entry& e) -> const std::string& { return e.a; },
                [](const Entry& e) -> const std::string& { return e.b; },
                [](const Entry& e) -> const std::string& { return e.c; },
                [](const Entry& e) -> const std::string& { return e.d; });
  std::vector<std::string> order;
  for (const Entry& e : entries) order.push_back(e.a + e.b + e.d);
  EXPECT_EQ(order, (std::vector<std::string>{"wy0", "x9", "xy1", "xy10", "xy2"}));

  struct Session {
    long key;
    std::string text;
    int original;
  };
  // The third member records the starting position. Entries 0 and 3 tie on both keys, as do 1 and
  // 4, and must keep their order, so the sort has to be stable.
  std::vector<Session> sessions = {{5, "b", 0}, {9, "z", 1}, {5, "a", 2}, {5, "b", 3}, {9, "z", 4}};
  sort_by_number_desc_then_text(sessions, [](const Session& s) { return s.key; },
                                [](const Session& s) -> const std::string& { return s.text; });
  std::vector<int> got;
  for (const Session& s : sessions) got.push_back(s.original);
  EXPECT_EQ(got, (std::vector<int>{1, 4, 2, 0, 3}));
}

TEST(PhoneEvent, KeysInTheirFixedOrder) {
  json::Object payload;
  // Set as z then a, yet written as a then z: payload keys come out sorted, while the outer keys
  // keep their fixed order.
  payload.set("z", 1);
  payload.set("a", json::Value(json::Array{json::Value("x")}));
  EXPECT_EQ(records::phone_event_to_json(7, "ev-1", "tasks.changed", 1700000000000ull, json::Value(payload)),
            R"({"seq":7,"id":"ev-1","kind":"tasks.changed","at":1700000000000,"payload":{"a":["x"],"z":1}})");
  EXPECT_EQ(records::phone_event_to_json(0, "", "k", 0, json::Value()),
            R"({"seq":0,"id":"","kind":"k","at":0,"payload":null})");
}

}  // namespace
}  // namespace orvex
