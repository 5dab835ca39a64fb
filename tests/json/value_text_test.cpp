// Reading and writing JSON text through the value tree: the malformed-text
// messages with their positions, number kinds, escapes and float forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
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

// Strings are read sixteen bytes at a time: every string below, good or
// faulty, placed at each offset around the block edges and with the text
// ending right after it or later, reads to the same value or to the same
// message, its column moved by as many bytes as came before it.
TEST(JsonText, StringsReadAlikeAtEveryBlockOffset) {
  struct Case {
    std::string body;     // after the opening quote
    std::string decoded;  // empty with a message
    std::string message;  // for the string alone at the start, without " at line ..."
    int column = 0;
    bool at_end = false;  // cut off: placed at the end of the text, whose length is the column
  };
  const std::string nul(1, '\0');
  const Case cases[] = {
      {"plain\"", "plain"},
      {"\\u00e9\\ud83d\\ude00\\/\\b\\u0000x\"", "\xC3\xA9\xF0\x9F\x98\x80/\b" + nul + "x"},
      {"\\\"quoted\\\" path\\\\to\\\\file tab\\there line\\nbreak\"", "\"quoted\" path\\to\\file tab\there line\nbreak"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x82\xAC \xF4\x8F\xBF\xBF\x7F\"", "caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x82\xAC \xF4\x8F\xBF\xBF\x7F"},
      // Escapes back to back for longer than a block, and an escaped
      // backslash right before the closing quote.
      {"\\\\\\\"\\n\\t\\/\\b\\f\\r\\\\\\\"\\n\\t\\/\\b\\f\\r\\\\\\\"\\n\\t\\/\\b\\f\\r\"",
       "\\\"\n\t/\b\f\r\\\"\n\t/\b\f\r\\\"\n\t/\b\f\r"},
      {"a\\\\\"", "a\\"},
      {"\xC3\\n\"", "", "invalid unicode code point", 5},  // a lead byte cut off by an escape
      {"\\u00e9\xA9\"", "", "invalid unicode code point", 9},
      {"\xC3(\"", "", "invalid unicode code point", 4},
      {"\xC3\xA9\xA9\"", "", "invalid unicode code point", 5},
      {"\xED\xA0\x80\"", "", "invalid unicode code point", 5},
      {"\xF0\x9F\x98\"", "", "invalid unicode code point", 5},
      {"\xFF\x01\"", "", "control character (\\u0000-\\u001F) found while parsing a string", 3},
      {"ab\x1f\"", "", "control character (\\u0000-\\u001F) found while parsing a string", 4},
      {"\\q\"", "", "invalid escape", 3},
      {"\\u12G4\"", "", "invalid escape", 6},
      {"\\ud800x\"", "", "unexpected end of hex escape", 8},
      {"\\ud800\\u0041\"", "", "lone leading surrogate in hex escape", 13},
      {"\\udc00\"", "", "lone leading surrogate in hex escape", 7},
      {"abc", "", "EOF while parsing a string", 0, true},
      {"\xFF", "", "EOF while parsing a string", 0, true},
      {"ab\\", "", "EOF while parsing a string", 0, true},
      {"\\u00", "", "EOF while parsing a string", 0, true},
      {"\\ud800\\", "", "EOF while parsing a string", 0, true},
  };
  for (const Case& c : cases) {
    for (std::size_t before = 0; before < 40; ++before) {
      for (std::size_t after : {0, 1, 15, 16, 40}) {
        if (c.at_end && after > 0) continue;
        const std::string pad(before, 'p');
        const std::string text = "\"" + pad + c.body + std::string(after, ' ');
        auto v = parse(text);
        const std::string where = c.body + " after " + std::to_string(before) + ", " + std::to_string(after);
        if (c.message.empty()) {
          ASSERT_TRUE(v.ok()) << where << ": " << v.error();
          EXPECT_EQ(v->as_string(), pad + c.decoded) << where;
          continue;
        }
        ASSERT_FALSE(v.ok()) << where;
        const std::size_t column = c.at_end ? text.size() : static_cast<std::size_t>(c.column) + before;
        EXPECT_EQ(v.error(), c.message + " at line 1 column " + std::to_string(column)) << where;
      }
    }
  }
}

// Runs of backslashes of every length from every offset, across the reader's
// blocks: in a run, every other backslash escapes the next, so the byte after
// an odd run is escaped ('n' a line feed, '"' a quote) and after an even run
// it is itself ('"' then ends the string).
TEST(JsonText, BackslashRunsOfEveryLengthAtEveryOffset) {
  for (std::size_t before = 0; before < 36; ++before) {
    for (std::size_t run = 1; run <= 70; ++run) {
      const std::string pad(before, 'p'), slashes(run, '\\'), kept(run / 2, '\\');
      const bool odd = run % 2;
      const std::string where = std::to_string(run) + " after " + std::to_string(before);
      auto letter = parse("\"" + pad + slashes + "n" + std::string(40, 'x') + "\"");
      ASSERT_TRUE(letter.ok()) << where << ": " << letter.error();
      EXPECT_EQ(letter->as_string(), pad + kept + (odd ? "\n" : "n") + std::string(40, 'x')) << where;
      auto quote = parse("[\"" + pad + slashes + "\"" + std::string(40, 'x') + "\"]");
      if (odd) {
        ASSERT_TRUE(quote.ok()) << where << ": " << quote.error();
        EXPECT_EQ(quote->as_array().at(0).as_string(), pad + kept + "\"" + std::string(40, 'x')) << where;
      } else {
        EXPECT_FALSE(quote.ok()) << where;  // the string ended before the x's
      }
    }
  }
}

// Long strings of every kind of character, escaped in every way the text
// allows, read back to what was escaped; large ones too, as object keys and
// as values.
TEST(JsonText, EscapedStringsOfAnyLengthReadBack) {
  std::mt19937 rng(11);
  const char32_t points[] = {'a', ' ', '"', '\\', '/', '\b', '\f', '\n', '\r', '\t', 0, 0x1f, 0x7f, 0xe9, 0x7ff, 0x800,
                             0x20ac, 0xd7ff, 0xe000, 0xfffd, 0xffff, 0x10000, 0x1f600, 0x10ffff};
  auto utf8 = [](char32_t cp) {
    std::string out;
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) out += static_cast<char>(0xC0 | (cp >> 6)), out += static_cast<char>(0x80 | (cp & 0x3F));
    else if (cp < 0x10000)
      out += static_cast<char>(0xE0 | (cp >> 12)), out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
          out += static_cast<char>(0x80 | (cp & 0x3F));
    else
      out += static_cast<char>(0xF0 | (cp >> 18)), out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
          out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), out += static_cast<char>(0x80 | (cp & 0x3F));
    return out;
  };
  auto u_escape = [](unsigned unit) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04X", unit);
    return std::string(buf);
  };
  // One character written raw where the text allows it, with a short escape,
  // or as \u escapes (a surrogate pair above U+FFFF).
  auto escaped = [&](char32_t cp) {
    const char* shorts = cp == '"' ? "\\\"" : cp == '\\' ? "\\\\" : cp == '\n' ? "\\n" : cp == '\t' ? "\\t" : nullptr;
    const bool raw_allowed = cp >= 0x20 && cp != '"' && cp != '\\';
    switch (rng() % 3) {
      case 0:
        if (raw_allowed) return utf8(cp);
        [[fallthrough]];
      case 1:
        if (shorts) return std::string(shorts);
        [[fallthrough]];
      default:
        if (cp < 0x10000) return u_escape(cp);
        return u_escape(0xD800 + ((cp - 0x10000) >> 10)) + u_escape(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  };
  for (std::size_t length : {0, 1, 15, 16, 17, 255, 256, 257, 4000, 70000, 3000000}) {
    std::string plain, text;
    for (std::size_t k = 0; k < length; ++k) {
      // Runs of ASCII between the others, as in prose.
      const char32_t cp = rng() % 4 ? 'a' + rng() % 26 : points[rng() % std::size(points)];
      plain += utf8(cp);
      text += escaped(cp);
    }
    auto v = parse("{\"" + text + "\":[\"" + text + "\"]}");
    ASSERT_TRUE(v.ok()) << length << ": " << v.error();
    ASSERT_EQ(v->as_object().size(), 1u);
    EXPECT_EQ(v->as_object().begin()->key, plain) << length;
    EXPECT_EQ(v->find(plain)->as_array().at(0).as_string(), plain) << length;
  }
}

// Containers are gathered per nesting level while reading: wide containers at
// every level around deeper ones, up to the deepest the reader takes, and
// objects that repeat keys, read to the tree they were written from; values
// taken out of a read tree stand on their own once it is gone.
TEST(JsonText, NestedContainersReadToTheTreeTheyCameFrom) {
  Value tree = "leaf";
  for (int depth = 0; depth < kMaxDepth - 1; ++depth) {
    if (depth % 2) {
      Array a;
      for (int k = 0; k < depth % 7; ++k) a.push_back(Value(k));
      a.push_back(std::move(tree));
      for (int k = 0; k < depth % 5; ++k) a.push_back(Value(Object{{"k", k}, {"s", "x" + std::to_string(k)}}));
      tree = Value(std::move(a));
    } else {
      Object o;
      for (int k = 0; k < depth % 40; ++k) o.set("m" + std::to_string(k), Value::array({k, "v"}));
      o.set("inner", std::move(tree));
      tree = Value(std::move(o));
    }
  }
  const std::string text = to_text(tree);
  auto read = parse(text);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, tree);
  EXPECT_TRUE(parse("[" + text + "]").ok());
  EXPECT_EQ(parse("[[" + text + "]]").error().substr(0, 24), "recursion limit exceeded");

  auto repeated = parse(R"({"b":1,"a":[{"z":1,"y":2,"z":3}],"b":{"c":4},"a0":5})");
  ASSERT_TRUE(repeated.ok());
  EXPECT_EQ(to_text(*repeated), R"({"a":[{"y":2,"z":3}],"a0":5,"b":{"c":4}})");

  Value kept, moved;
  {
    Value whole = parse(text).value();
    kept = whole["inner"];
    moved = std::move(whole);
  }
  EXPECT_EQ(kept, tree["inner"]);
  EXPECT_EQ(moved, tree);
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
