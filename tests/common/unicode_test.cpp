#include "common/unicode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace orvex {
namespace {

std::string random_text(std::mt19937& rng, const std::vector<std::string>& pieces, size_t max_pieces) {
  std::string s;
  size_t n = rng() % max_pieces;
  for (size_t i = 0; i < n; ++i) s += pieces[rng() % pieces.size()];
  return s;
}

// Needles and texts long enough to cross the sixteen-byte blocks of the
// vector path, with matches near both ends.
TEST(AsciiFoldedContains, AgreesWithFoldingTheTextFirst) {
  const std::vector<std::string> pieces = {"a", "B", "ab", "AB", "b", "@", "`", "[", "{", "\xc3\xa9", "zz", "\n"};
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::string text = random_text(rng, pieces, 60);
    std::string needle = random_text(rng, pieces, 4);
    std::string lowered_needle;
    for (char c : needle) lowered_needle += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    std::string folded_text;
    for (char c : text) folded_text += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    EXPECT_EQ(ascii_folded_contains(text, lowered_needle), folded_text.find(lowered_needle) != std::string::npos)
        << "text " << text << " needle " << lowered_needle;
  }
  // "@" and "`" differ from "A" and "a" only in the bit that folding sets.
  EXPECT_FALSE(ascii_folded_contains(std::string(40, 'x') + "@" + std::string(40, 'x'), "xax"));
  EXPECT_FALSE(ascii_folded_contains(std::string(40, 'x') + "`", "x`x"));
  EXPECT_TRUE(ascii_folded_contains(std::string(1 << 16, 'x') + "NeedLE", "needle"));
}

TEST(UnicodeLowerContains, AgreesWithLowerCasingTheText) {
  // U+0130 and U+212A lower-case to ASCII; the others fold in other ways.
  const std::vector<std::string> pieces = {"i",  "I",          "k",          "K",          "\xc4\xb0", "\xe2\x84\xaa",
                                           "\xcc\x87", "\xc3\xa9", "\xc3\x89", "\xce\xa3", "x", " ", "\xff"};
  std::mt19937 rng(3);
  for (int i = 0; i < 20000; ++i) {
    std::string text = random_text(rng, pieces, 24);
    std::string needle = unicode_lower(random_text(rng, pieces, 4));
    EXPECT_EQ(unicode_lower_contains(text, needle), unicode_lower(text).find(needle) != std::string::npos)
        << "text " << text << " needle " << needle;
  }
  EXPECT_TRUE(unicode_lower_contains("\xe2\x84\xaaILO", "kilo"));
  EXPECT_TRUE(unicode_lower_contains("D\xc3\x89J\xc3\x80 VU", "d\xc3\xa9j\xc3\xa0"));
}

}  // namespace
}  // namespace orvex
