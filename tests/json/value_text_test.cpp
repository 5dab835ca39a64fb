// Reading and writing JSON text through the value tree: the malformed-text
// messages with their positions, number kinds, escapes and float forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "common/utf8.h"
#include "json/format.h"
#include "json/reader.h"
#include "json/writer.h"

namespace orvex::json {
namespace {

struct BadText {
  std::string text;
  std::string message;
};

TEST(JsonText, MalformedTextMessages) {
  const BadText cases[] = {
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"[x]", "expected value at line 1 column 2"},
      {"{a:1}", "key must be a string at line 1 column 2"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"-x", "invalid number at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[-1e999]", "number out of range at line 1 column 7"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"[\n  1,\n  x]", "expected value at line 3 column 3"},
  };
  for (const auto& c : cases) {
    auto r = parse(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.message) << c.text;
  }
}

TEST(JsonText, RecursionLimitIs128Levels) {
  std::string ok = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(parse(ok).ok());
  std::string deep = std::string(129, '[') + std::string(129, ']');
  auto r = parse(deep);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "recursion limit exceeded at line 1 column 129");
  // Far deeper input fails the same way without exhausting the stack.
  std::string huge(10'000'000, '[');
  EXPECT_EQ(parse(huge).error(), "recursion limit exceeded at line 1 column 129");
  std::string objects;
  for (int i = 0; i < 200; ++i) objects += "{\"a\":";
  EXPECT_EQ(parse(objects).error(), "recursion limit exceeded at line 1 column 641");
}

TEST(JsonText, NumbersKeepTheirKind) {
  auto v = parse("[0, 18446744073709551615, -1, -9223372036854775808, -0, 1.5, 3.0, "
                 "18446744073709551616, -9223372036854775809, 1e-400]")
               .value();
  const Array& a = v.as_array();
  EXPECT_EQ(a[0].kind(), Kind::UInt);
  EXPECT_EQ(a[1].as_uint(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(a[2].as_int(), -1);
  EXPECT_EQ(a[3].as_int(), std::numeric_limits<std::int64_t>::min());
  ASSERT_EQ(a[4].kind(), Kind::Float);
  EXPECT_TRUE(std::signbit(a[4].as_float()));
  EXPECT_EQ(a[5].as_float(), 1.5);
  EXPECT_EQ(a[6].kind(), Kind::Float);
  EXPECT_EQ(a[7].as_float(), 18446744073709551616.0);
  EXPECT_EQ(a[8].kind(), Kind::Float);
  EXPECT_EQ(a[9].as_float(), 0.0);
}

TEST(JsonText, ObjectsKeepOneValuePerKeyInKeyOrder) {
  auto v = parse("{\"b\":1,\"a\":2,\"b\":3}").value();
  EXPECT_EQ(to_text(v), "{\"a\":2,\"b\":3}");
  Object o;
  o.set("z", 1);
  o.set("m", "x");
  o.set("z", 2);
  EXPECT_EQ(to_text(Value(o)), "{\"m\":\"x\",\"z\":2}");
}

TEST(JsonText, StringEscapes) {
  auto v = parse(R"("a\"b\\c\/d\b\f\n\r\t\u00e9\ud83d\ude00")").value();
  EXPECT_EQ(v.as_string(), "a\"b\\c/d\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(to_text(Value("tab\there \"q\" \xC3\xA9 / \x01\x1f\x7f")),
            "\"tab\\there \\\"q\\\" \xC3\xA9 / \\u0001\\u001f\x7f\"");
}

TEST(JsonText, WrittenTextIsAlwaysUtf8) {
  // Text from outside that is not UTF-8 goes out with U+FFFD, keys included.
  Object o;
  o.set("k\xff", "a\xff" "b\xc3\xa9\xed\xa0\x80");
  EXPECT_EQ(to_text(Value(o)), "{\"k\xEF\xBF\xBD\":\"a\xEF\xBF\xBD" "b\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"}");
  EXPECT_TRUE(parse(to_text(Value(o))).ok());
}

// The escaper works sixteen bytes at a time; every length around the block
// size, escapes at each position (also crowded and at the very end), control
// characters mixed with quotes, bytes that are not UTF-8 (cut sequences
// too), and text appended to what the output held.
TEST(JsonText, QuotingMatchesTheByteRule) {
  auto reference = [](std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
          } else {
            out += static_cast<char>(c);
          }
      }
    }
    return out + "\"";
  };
  const std::string alphabet[] = {"a", "\"", "\\", "\x01", "\n", "\xC3\xA9", "\x1f", " ", "\x7f", "\xff"};
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (std::size_t length = 0; length <= 70; ++length) {
    for (int round = 0; round < 40; ++round) {
      std::string text;
      // The first rounds: one kind of byte throughout; later ones a random mix.
      const std::size_t kinds = std::size(alphabet);
      while (text.size() < length) text += alphabet[round < int(kinds) ? round : next() % kinds];
      text.resize(length);
      std::string out = "[1,";
      append_quoted(out, text);
      ASSERT_EQ(out, "[1," + reference(utf8_lossy(text))) << "length " << length << " round " << round;
    }
  }
}

TEST(JsonText, FloatsInShortestForm) {
  const std::pair<double, const char*> cases[] = {
      {1.0, "1.0"},       {3.0, "3.0"},         {0.1, "0.1"},
      {1e20, "1e20"},     {1.5e-7, "1.5e-7"},   {-0.0, "-0.0"},
      {0.0, "0.0"},       {123456.789, "123456.789"},
      {1e15, "1000000000000000.0"},             {1e16, "1e16"},
      {0.0001, "0.0001"}, {0.00001, "0.00001"}, {1e-7, "1e-7"},    {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"}, {-2.5e300, "-2.5e300"},
  };
  for (auto [v, text] : cases) {
    EXPECT_EQ(to_text(Value(v)), text);
    EXPECT_EQ(parse(text).value().as_float(), v) << text;
  }
  EXPECT_EQ(to_text(Value(std::nan(""))), "null");
  EXPECT_EQ(to_text(Value(std::numeric_limits<double>::infinity())), "null");
}

TEST(JsonText, PrettyForm) {
  auto v = parse(R"({"b":[1,{}],"a":{},"c":[]})").value();
  EXPECT_EQ(to_pretty_text(v), "{\n  \"a\": {},\n  \"b\": [\n    1,\n    {}\n  ],\n  \"c\": []\n}");
}

TEST(JsonText, LargeStringReadsWhole) {
  std::string big(100 * 1024 * 1024, 'x');
  std::string text = "\"" + big + "\"";
  auto v = parse(text);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->as_string().size(), big.size());
  text.pop_back();
  EXPECT_EQ(parse(text).error().substr(0, 26), "EOF while parsing a string");
}

}  // namespace
}  // namespace orvex::json
