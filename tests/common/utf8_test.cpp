#include "common/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The sixteen-byte check against the character-by-character rules that
// utf8_lossy follows (valid exactly when nothing is replaced), with each
// sequence placed at every offset around the block edges and the text's end.
TEST(Utf8, ValidityAgreesWithTheReplacementRulesAtEveryOffset) {
  const std::string sequences[] = {
      "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "\xEF\xBF\xBF", "\xED\x9F\xBF",
      "\xE0\xA0\x80", "\xF0\x90\x80\x80", "\x7F",
      // faults
      "\xC0\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80",
      "\xF5\x80\x80\x80", "\xFF", "\x80", "\xBF\xBF", "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xC3\xA9\xA9",
      "\xE2\x28\xA1", "\xF0\x9F\x98\x80\x80"};
  for (const std::string& seq : sequences) {
    for (std::size_t before = 0; before < 36; ++before) {
      for (std::size_t after : {0, 1, 2, 3, 13, 16, 17}) {
        std::string text = std::string(before, 'a') + seq + std::string(after, 'b');
        EXPECT_EQ(is_valid_utf8(text), utf8_lossy(text) == text) << before << " " << after;
        std::string twice = std::string(before, 'a') + "\xC3\xA9" + seq + std::string(after, 'b') + seq;
        EXPECT_EQ(is_valid_utf8(twice), utf8_lossy(twice) == twice) << before << " " << after;
      }
    }
  }
}

// Every pair of bytes, and every lead byte of three and four with every
// second byte and the telling third and fourth ones, across the edges of
// sixteen- and thirty-two-byte blocks and at the text's end: valid exactly
// when nothing is replaced.
TEST(Utf8, ValidityAgreesWithTheReplacementRulesForEverySequenceStart) {
  const unsigned char later[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xF0, 0xFF};
  std::vector<std::string> sequences;
  for (unsigned a = 0; a < 256; ++a)
    for (unsigned b = 0; b < 256; ++b) {
      std::string two{static_cast<char>(a), static_cast<char>(b)};
      sequences.push_back(two);
      if (a < 0xE0) continue;
      for (unsigned char c : later) {
        sequences.push_back(two + static_cast<char>(c));
        if (a >= 0xF0)
          for (unsigned char d : {0x41, 0x80, 0xBF}) sequences.push_back(two + static_cast<char>(c) + static_cast<char>(d));
      }
    }
  for (const std::string& seq : sequences) {
    for (const std::string& text : {std::string(14, 'a') + seq, std::string(15, 'a') + seq + "bbbbbbbbbbbbbbbbbb",
                                    std::string(30, 'a') + seq + "bbbb", std::string(31, 'a') + seq, seq}) {
      ASSERT_EQ(is_valid_utf8(text), utf8_lossy(text) == text) << text;
    }
  }
}

TEST(Utf8, TrimAndLower) {
  EXPECT_EQ(trim_whitespace(" \t x y \n\xC2\xA0"), "x y");
  EXPECT_EQ(trim_whitespace("\xE2\x80\x83"), "");
  EXPECT_EQ(trim_whitespace(""), "");
  EXPECT_EQ(ascii_lower("AbC\xC3\x89"), "abc\xC3\x89");
}

}  // namespace
}  // namespace orvex
