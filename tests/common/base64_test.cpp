// The strict base64 decoder: round trips, and the exact text of each way
// an input can be wrong.
#include <gtest/gtest.h>

#include <string>

#include "common/base64.h"

namespace orvex {
namespace {

TEST(Base64, RoundTripsEveryLength) {
  std::string bytes;
  for (int i = 0; i < 40; ++i) {
    Result<std::string> back = base64_decode(base64_encode(bytes));
    ASSERT_TRUE(back.ok()) << i << ": " << back.error();
    EXPECT_EQ(*back, bytes);
    // Added after the check, so the rounds cover lengths 0 to 39 and every remainder modulo 3. The
    // cast keeps the low eight bits: 7 * 37 = 259 becomes 3.
    bytes.push_back(static_cast<char>(i * 37));
  }
}

TEST(Base64, NamesTheFault) {
  // Messages give the symbol as its decimal byte value and the offset from zero: '-' is 45. In
  // "AB==" the B stands for 1, but only its top two bits belong to the single byte, so the
  // leftover bits are not zero and it is refused.
  struct Case {
    const char* input;
    const char* message;
  } cases[] = {
      {"abc-", "Invalid symbol 45, offset 3."},
      {"AAAA-AAA", "Invalid symbol 45, offset 4."},
      {"AAAAA", "Invalid input length: 5"},
      {"A", "Invalid input length: 1"},
      {"AAAA\n", "Invalid symbol 10, offset 4."},
      {"A-AA!", "Invalid symbol 33, offset 4."},  // a stray last character is named first
      {"AA", "Invalid padding"},
      {"AAA", "Invalid padding"},
      {"AA=", "Invalid padding"},
      {"AAA==", "Invalid symbol 61, offset 3."},
      {"=AAA", "Invalid symbol 61, offset 0."},
      {"A===", "Invalid symbol 61, offset 1."},
      {"AA=A", "Invalid symbol 61, offset 2."},
      {"AA==AAAA", "Invalid symbol 61, offset 2."},
      {"AB==", "Invalid last symbol 66, offset 1."},
      {"AAB=", "Invalid last symbol 66, offset 2."},
  };
  for (const Case& c : cases) {
    Result<std::string> r = base64_decode(c.input);
    ASSERT_FALSE(r.ok()) << c.input;
    EXPECT_EQ(r.error(), c.message) << c.input;
  }
  EXPECT_EQ(base64_decode("").value(), "");
  // The count constructor is needed, since a plain "\0" literal would compare as empty.
  EXPECT_EQ(base64_decode("AA==").value(), std::string(1, '\0'));
}

}  // namespace
}  // namespace orvex
