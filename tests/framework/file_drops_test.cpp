// The paths a desktop drop names, as the page is told them.
#include "framework/file_drops.h"

#include <gtest/gtest.h>

namespace orvex::framework {
namespace {

TEST(FileDrops, KeepsLocalFilesOfTheUriListInOrder) {
  const char* uris[] = {"file:///home/me/a%20b.txt", "https://example.org/x.png", "file:///tmp/%22q%22.md",
                        "file://otherhost/share/c.txt", "not a uri", nullptr};
  EXPECT_EQ(file_uri_paths_json(uris), "[\"/home/me/a b.txt\",\"/tmp/\\\"q\\\".md\"]");
  const char* none[] = {"https://example.org/", nullptr};
  EXPECT_EQ(file_uri_paths_json(none), "[]");
  EXPECT_EQ(file_uri_paths_json(nullptr), "[]");
}

}  // namespace
}  // namespace orvex::framework
