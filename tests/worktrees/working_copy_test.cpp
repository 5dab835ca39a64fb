/*
 * Checks the claims that keep a folder from being deleted while a process starts in it. Starts
 * share a folder, while a deletion conflicts with a claim on the same folder, above it or below
 * it. A claim lasts as long as the returned object, so scopes end them, and counts are compared
 * with the value taken at the start.
 */
#include "worktrees/working_copy.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace orvex::worktrees {
namespace {

TEST(WorkingCopyClaims, StartsShareDeletesExclude) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "repo" / "sub");
  std::filesystem::create_directories(dir / "other");
  auto before = working_copy_claim_count();
  {
    auto a = claim_working_copy(dir / "repo", WorkingCopyUse::ProcessStart);
    auto b = claim_working_copy(dir / "repo", WorkingCopyUse::ProcessStart);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(working_copy_claim_count(), before + 2);
    auto del = claim_working_copy(dir / "repo" / "sub", WorkingCopyUse::Delete);
    ASSERT_FALSE(del.ok());
    EXPECT_EQ(del.error(), kWorkingCopyBusy);
    EXPECT_EQ(std::string(kWorkingCopyBusy).size(), 85u);
    // The refused claim must leave nothing counted.
    EXPECT_EQ(working_copy_claim_count(), before + 2);
    { auto drop = std::move(a.value()); }
    // Exactly one claim ends here: the moved-from object no longer holds any.
    EXPECT_EQ(working_copy_claim_count(), before + 1);
    EXPECT_TRUE(claim_working_copy(dir / "other", WorkingCopyUse::Delete).ok());
  }
  EXPECT_EQ(working_copy_claim_count(), before);
  {
    auto del = claim_working_copy(dir / "repo", WorkingCopyUse::Delete);
    ASSERT_TRUE(del.ok());
    EXPECT_EQ(claim_working_copy(dir / "repo" / "sub", WorkingCopyUse::ProcessStart).error(), kWorkingCopyBusy);
    // Deleting the parent would take the claimed folder with it.
    EXPECT_EQ(claim_working_copy(dir.path(), WorkingCopyUse::Delete).error(), kWorkingCopyBusy);
    EXPECT_TRUE(claim_working_copy(dir / "other", WorkingCopyUse::ProcessStart).ok());
  }
  EXPECT_EQ(working_copy_claim_count(), before);
}

TEST(WorkingCopyClaims, MissingFolders) {
  test::TempDir dir;
  auto start = claim_working_copy(dir / "missing", WorkingCopyUse::ProcessStart);
  ASSERT_FALSE(start.ok());
  EXPECT_EQ(start.error(), "Cannot open working directory: No such file or directory (os error 2)");
  // A process needs an existing folder to start in, but a deletion may claim one that is already
  // gone.
  auto del = claim_working_copy(dir / "missing", WorkingCopyUse::Delete);
  ASSERT_TRUE(del.ok());
  EXPECT_EQ(del->folder(), dir / "missing");
}

}  // namespace
}  // namespace orvex::worktrees
