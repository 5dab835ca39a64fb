/*
 * Checks that TRY and TRY_STATUS hand a failed inner result to the caller unchanged: doubled(-1)
 * returns the text from parse_positive without reaching the multiplication, while doubled(4)
 * unwraps 4 and gives 8.
 */
#include "common/result.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

Result<int> parse_positive(int v) {
  if (v <= 0) return make_error("not positive");
  return v;
}

Result<int> doubled(int v) {
  int x = TRY(parse_positive(v));
  return x * 2;
}

Status check(int v) {
  TRY_STATUS(Status(v > 0 ? Status{} : Status{make_error("bad")}));
  return {};
}

TEST(Result, TryPropagatesTheFirstError) {
  EXPECT_EQ(doubled(4).value(), 8);
  auto r = doubled(-1);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "not positive");
  EXPECT_TRUE(check(1).ok());
  EXPECT_EQ(check(0).error(), "bad");
}

}  // namespace
}  // namespace orvex
