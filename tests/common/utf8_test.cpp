#include "common/utf8.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

TEST(Utf8, LossyReplacesMaximalInvalidSubparts) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xE2\x82", r},                       // a truncated sequence is one replacement
      {"\xE2\x82" "A", r + "A"},
      {"\xED\xA0\x80", r + r + r},           // a surrogate: each byte
      {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
      {"\xC0\xAF", r + r},                   // overlong
  };
  const std::string pad(13, 'p');  // long ASCII runs take the eight-byte path
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
    EXPECT_EQ(utf8_lossy(pad + c.in + pad + c.in), pad + c.out + pad + c.out) << c.in;
    EXPECT_EQ(is_valid_utf8(pad + c.in + pad), c.in == c.out) << c.in;
  }
  EXPECT_TRUE(is_valid_utf8("caf\xC3\xA9"));
  EXPECT_FALSE(is_valid_utf8("\xE2\x82"));
}

TEST(Utf8, TrimAndLower) {
  EXPECT_EQ(trim_whitespace(" \t x y \n\xC2\xA0"), "x y");
  EXPECT_EQ(trim_whitespace("\xE2\x80\x83"), "");
  EXPECT_EQ(trim_whitespace(""), "");
  EXPECT_EQ(ascii_lower("AbC\xC3\x89"), "abc\xC3\x89");
}

}  // namespace
}  // namespace orvex
