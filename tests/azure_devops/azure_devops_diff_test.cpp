// The pull-request diff against a loopback collection serving iterations,
// changes and file versions, with the real git building the patches.
#include <gtest/gtest.h>

#include <algorithm>

#include "azure_devops/azure_devops_diff.h"
#include "azure_devops/azure_devops_fixture.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/private_folder.h"
#include "support/env_guard.h"

namespace orvex::azure_devops {
namespace {

namespace fs = std::filesystem;

// Serves one pull request through routes that tests fill in piece by piece: iterations, the
// changes of iteration 3, and file contents per commit. Routes match the whole target, so a
// request with another iteration, commit or parameter order does not get the prepared answer.
class AzureDevOpsDiff : public test::AzureDevOpsFixture {
 protected:
  void SetUp() override {
    AzureDevOpsFixture::SetUp();
    // A skip in the base SetUp only returns from that function, so this one has to stop by itself.
    if (IsSkipped()) return;
    // A temporary folder of this test's own, so the count of leftover diff
    // folders is not disturbed by other tests running beside it.
    fs::create_directories(home / "tmp");
    // This has to be set before the first diff, because both the diff and leftover_folders look
    // for the temporary folder through the environment.
    temp_env.set("TMPDIR", (home / "tmp").string());
    connect();
  }
  test::EnvGuard temp_env;
  const std::string pr = "/P/_apis/git/repositories/R/pullrequests/7";
  void iterations(const std::string& value) { route(pr + "/iterations?api-version=7.1", "{\"value\":" + value + "}"); }
  void changes(const json::Array& entries, std::vector<std::pair<std::string, std::string>> headers = {}) {
    route(pr + "/iterations/3/changes?$top=100&api-version=7.1",
          json::to_text(json::Value(json::Object{{"changeEntries", entries}})), 200, std::move(headers));
  }
  static json::Value change(const std::string& path, const std::string& type) {
    return json::Object{{"item", json::Object{{"path", path}}}, {"changeType", type}};
  }
  std::string item_target(const std::string& path, const std::string& commit) {
    return "/P/_apis/git/repositories/R/items?path=" + path + "&versionDescriptor.version=" + commit +
           "&versionDescriptor.versionType=commit&includeContent=true&api-version=7.1";
  }
  // With as_json false the content is the bare response body, the other form in which a file
  // version may arrive.
  void version(const std::string& path, const std::string& commit, const std::string& content, bool as_json = true) {
    route(item_target(path, commit), as_json ? json::to_text(json::Value(json::Object{{"content", content}})) : content);
  }
  json::Value diff() { return json::parse(call("azure_devops_mr_diff", R"({"repo":" P/R ","number":7})")).value(); }
  // Counts entries whose name starts with the prefix of the diff's working folders; rfind from
  // position 0 matches only at the start.
  static std::size_t leftover_folders() {
    std::size_t n = 0;
    auto temp = platform::user_temp_folder();
    if (!temp.ok()) return 0;
    for (const auto& entry : fs::directory_iterator(temp.value()))
      if (entry.path().filename().string().rfind("orvex-ado-diff-", 0) == 0) ++n;
    return n;
  }
};

// The highest id, 3, is neither first nor last, so position cannot stand in for it. It has no
// commonRefCommit and must fall back to targetRefCommit, its source commit needs trimming, and the
// entry with id 2.5 has to be passed over.
const char* kIterations = R"([{"id":1,"sourceRefCommit":{"commitId":"n1"},"commonRefCommit":{"commitId":"o1"}},
    {"id":3,"sourceRefCommit":{"commitId":" new3 "},"targetRefCommit":{"commitId":"old3"}},
    {"id":2.5},{"id":2,"sourceRefCommit":{"commitId":"n2"},"commonRefCommit":{"commitId":"o2"}}])";

TEST_F(AzureDevOpsDiff, BuildsPatchesFromTheLatestIteration) {
  std::size_t before = leftover_folders();
  iterations(kIterations);
  // Of the eleven entries seven files remain. The second /a.txt is a duplicate and the first one's
  // edit stands; the folder, the root path and the entry without a path are dropped. "Add" checks
  // that the type is read regardless of case.
  changes(json::Array{change("/b.txt", "Add"), change("/a.txt", "edit"), change("/a.txt", "delete"),
                      change("/d.txt", "delete"), change("/c.bin", "edit"), change("/big.txt", "edit"),
                      change("/same.txt", "edit"), change("/moved.txt", "rename"),
                      json::Object{{"item", json::Object{{"path", "/dir"}, {"isFolder", true}}}},
                      json::Object{{"item", json::Object{{"path", "/"}}}}, json::Object{{"changeType", "edit"}}});
  version("/a.txt", "old3", "one\ntwo\nthree\n");
  version("/a.txt", "new3", "one\n++two\nthree\nfour\n");
  version("/b.txt", "new3", "fresh\n", false);
  version("/d.txt", "old3", "gone\n");
  // The length is passed because the content holds a NUL. The literal is split after \x7f since E
  // is a hex digit and would otherwise be read as part of the escape.
  version("/c.bin", "old3", std::string("\x7f" "ELF\0\1", 6));
  // The NUL here is the 8,001st byte, too late to mark the new version as binary; the old version
  // alone does that.
  version("/c.bin", "new3", std::string(8000, 'x') + std::string(1, '\0'));
  version("/big.txt", "old3", "x\n");
  // At 600,000 bytes this version is too large to be diffed, while the 500,000-byte files of the
  // next test still are.
  route(item_target("/big.txt", "new3"), std::string(600'000, 'y'));
  version("/same.txt", "old3", "same\n");
  version("/same.txt", "new3", "same\n");
  // Only the new version is prepared, as a rename is shown as a new file without its old path.
  version("/moved.txt", "new3", "moved\n");
  forget_requests();
  json::Value d = diff();
  std::vector<std::string> paths;
  for (const auto& f : d["files"].as_array()) paths.push_back(f["path"].as_string());
  // Files are listed in path order, including those that end up without a patch.
  EXPECT_EQ(paths, (std::vector<std::string>{"a.txt", "b.txt", "big.txt", "c.bin", "d.txt", "moved.txt", "same.txt"}));
  const std::string patch = d["patch"].as_string();
  EXPECT_NE(patch.find("diff --git a/a.txt b/a.txt\n--- a/a.txt\n+++ b/a.txt\n@@ -1,3 +1,4 @@\n one\n-two\n+++two\n three\n+four\n"),
            std::string::npos)
      << patch;
  EXPECT_EQ(d["files"][0]["additions"].as_uint(), 1u);  // "+++two" is an added line, not counted
  EXPECT_EQ(d["files"][0]["deletions"].as_uint(), 1u);
  EXPECT_NE(patch.find("diff --git a/b.txt b/b.txt\nnew file mode 100644\n--- /dev/null\n+++ b/b.txt\n@@ -0,0 +1 @@\n+fresh\n"), std::string::npos);
  EXPECT_NE(patch.find("diff --git a/d.txt b/d.txt\ndeleted file mode 100644\n--- a/d.txt\n+++ /dev/null\n@@ -1 +0,0 @@\n-gone\n"), std::string::npos);
  EXPECT_NE(patch.find("diff --git a/c.bin b/c.bin\nBinary files a/c.bin and b/c.bin differ\n"), std::string::npos);
  EXPECT_NE(patch.find("diff --git a/moved.txt b/moved.txt\nnew file mode 100644\n"), std::string::npos);
  EXPECT_EQ(patch.find("big.txt"), std::string::npos);
  EXPECT_EQ(patch.find("same.txt"), std::string::npos);
  EXPECT_EQ(d["files"][2]["additions"].as_uint(), 0u);
  // One line each from a.txt, b.txt and moved.txt; the two deletions come from a.txt and d.txt.
  EXPECT_EQ(d["additions"].as_uint(), 3u);
  EXPECT_EQ(d["deletions"].as_uint(), 2u);
  // The oversized big.txt sets the flag, whereas same.txt has no patch simply because nothing
  // differs.
  EXPECT_TRUE(d["truncated"].as_bool());
  auto seen = targets();
  // An added file has no old version and a deleted one no new version, so neither may be asked
  // for.
  for (const std::string& absent : {item_target("/b.txt", "old3"), item_target("/d.txt", "new3")})
    EXPECT_EQ(std::find(seen.begin(), seen.end(), "GET " + absent), seen.end()) << absent;
  EXPECT_EQ(seen[1], "GET " + pr + "/iterations/3/changes?$top=100&api-version=7.1");
  EXPECT_EQ(leftover_folders(), before);

  // A NUL only after the first 8,000 bytes is text.
  changes(json::Array{change("/late.txt", "edit")});
  version("/late.txt", "old3", std::string(8000, 'a') + "\n");
  // The first 8,000 bytes are letters, then comes a line break, and the NUL follows at offset
  // 8,001.
  version("/late.txt", "new3", std::string(8000, 'a') + "\n" + std::string(1, '\0') + "\n");
  d = diff();
  EXPECT_EQ(d["patch"].as_string().find("Binary files a/late.txt"), std::string::npos);
  EXPECT_FALSE(d["truncated"].as_bool());
}

TEST_F(AzureDevOpsDiff, LimitsFilesAndPatchText) {
  iterations(kIterations);
  json::Array entries;
  for (int i = 0; i < 45; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "/f%02d", i);
    entries.push_back(change(name, "add"));
    std::string content = i < 5 ? std::string() : "small " + std::to_string(i) + "\n";
    // Only the first five files get this body: 5,000 lines of 100 bytes, or 500,000 bytes each.
    for (int line = 0; i < 5 && line < 5000; ++line) content += std::string(99, 'l') + "\n";
    version(name, "new3", content);
  }
  changes(entries);
  json::Value d = diff();
  ASSERT_EQ(d["files"].as_array().size(), 45u);
  EXPECT_TRUE(d["truncated"].as_bool());
  const std::string patch = d["patch"].as_string();
  EXPECT_LE(patch.size(), kDiffPatchLimit);
  EXPECT_NE(patch.find("b/f03\n"), std::string::npos);
  // Every added line gains a plus sign, so each large patch is over 505,000 bytes. Four fit within
  // the limit and the fifth, f04, does not. It is skipped without ending the work, so the small
  // f05 still gets in.
  EXPECT_EQ(patch.find("b/f04\n"), std::string::npos);
  EXPECT_NE(patch.find("b/f05\n"), std::string::npos);
  EXPECT_NE(patch.find("b/f39\n"), std::string::npos);
  EXPECT_EQ(patch.find("b/f40\n"), std::string::npos);
  EXPECT_EQ(d["files"][4]["additions"].as_uint(), 5000u);
  EXPECT_EQ(d["files"][40]["additions"].as_uint(), 0u);
  // f04 is counted although its patch was left out. The 35 are the one-line files f05 to f39;
  // files past the fortieth count nothing.
  EXPECT_EQ(d["additions"].as_uint(), 5u * 5000u + 35u);
  // The connect's connection carried every fetch, those made at the same
  // time included, as streams of it.
  EXPECT_EQ(collection->connections(), 1);

  // Exactly 40 files leave the flag alone.
  entries.resize(40);
  changes(entries);
  // The large files are replaced by tiny ones, so that the patch size cannot set the flag and only
  // the number of files is tested.
  for (int i = 0; i < 5; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "/f%02d", i);
    version(name, "new3", "tiny\n");
  }
  EXPECT_FALSE(diff()["truncated"].as_bool());
  // The same 40 files count as truncated once the service says that more changes follow.
  changes(entries, {{"x-ms-continuationtoken", "more"}});
  EXPECT_TRUE(diff()["truncated"].as_bool());
}

TEST_F(AzureDevOpsDiff, TheFileLimitSparesOnlyTheFilesItNeverReaches) {
  // Files are diffed several at a time, yet exactly the files that one-by-one
  // work would reach are fetched: three early failures leave room for three
  // more, so f00 to f42 are read and f43 and f44 never are.
  iterations(kIterations);
  json::Array entries;
  for (int i = 0; i < 45; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "/f%02d", i);
    entries.push_back(change(name, "add"));
    // A failed fetch does not use up one of the 40 places, so f03 to f42 fill them.
    if (i < 3) route(item_target(name, "new3"), R"({"message":"denied"})", 500);
    else version(name, "new3", "line " + std::to_string(i) + "\n");
  }
  changes(entries);
  forget_requests();
  json::Value d = diff();
  EXPECT_TRUE(d["truncated"].as_bool());
  EXPECT_EQ(d["additions"].as_uint(), 40u);
  EXPECT_EQ(d["files"][42]["additions"].as_uint(), 1u);
  EXPECT_EQ(d["files"][43]["additions"].as_uint(), 0u);
  std::vector<std::string> fetched;
  for (const std::string& target : targets())
    if (target.find("/items?") != std::string::npos) fetched.push_back(target);
  // Parallel fetches arrive in no fixed order, so both lists are compared sorted. The comparison
  // also fails if a file is fetched twice.
  std::sort(fetched.begin(), fetched.end());
  std::vector<std::string> expected;
  for (int i = 0; i < 43; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "/f%02d", i);
    expected.push_back("GET " + item_target(name, "new3"));
  }
  EXPECT_EQ(fetched, expected);
}

TEST_F(AzureDevOpsDiff, EmptyDiffsAndFailures) {
  const std::string empty = R"({"additions":0,"deletions":0,"files":[],"patch":"","truncated":false})";
  // No iteration at all, no source commit, no base commit, or an id of 0 each leave nothing to
  // compare. That is an empty diff and not an error.
  for (const char* value : {"[]", R"([{"id":3,"commonRefCommit":{"commitId":"o"}}])", R"([{"id":3,"sourceRefCommit":{"commitId":"n"}}])",
                            R"([{"id":0,"sourceRefCommit":{"commitId":"n"},"commonRefCommit":{"commitId":"o"}}])"}) {
    iterations(value);
    EXPECT_EQ(call("azure_devops_mr_diff", R"({"repo":"P/R","number":7})"), empty) << value;
  }
  forget_requests();
  EXPECT_EQ(fails("azure_devops_mr_diff", R"({"repo":"P","number":7})"), "Invalid Azure DevOps repository");
  EXPECT_EQ(fails("azure_devops_mr_diff", R"({"repo":"P/R","number":0})"), "Invalid Azure DevOps item number");
  EXPECT_EQ(request_count(), 0u);
  route(pr + "/iterations?api-version=7.1", R"({"message":"Busy"})", 503);
  EXPECT_EQ(fails("azure_devops_mr_diff", R"({"repo":"P/R","number":7})"), "Busy");

  // A failed version fetch and a git that cannot run leave files without
  // patches (git stops at once on a malformed GIT_CONFIG_PARAMETERS).
  iterations(kIterations);
  changes(json::Array{change("/a.txt", "edit"), change("/b.bin", "add"), change("/c.txt", "edit")});
  route(item_target("/a.txt", "old3"), R"({"message":"denied"})", 500);
  version("/b.bin", "new3", std::string("\0", 1));
  version("/c.txt", "old3", "1\n");
  version("/c.txt", "new3", "2\n");
  // Set only now, after the earlier setup, so that git fails for this diff alone.
  test::EnvGuard env;
  env.set("GIT_CONFIG_PARAMETERS", "not a config");
  json::Value d = diff();
  // The binary notice appears even though git cannot run, so it is written without git. a.txt
  // lacks a version and c.txt lacks its git diff, yet both stay in the file list with no lines
  // counted.
  EXPECT_EQ(d["patch"].as_string(), "diff --git a/b.bin b/b.bin\nBinary files a/b.bin and b/b.bin differ\n");
  EXPECT_EQ(d["files"].as_array().size(), 3u);
  EXPECT_EQ(d["additions"].as_uint(), 0u);
}

}  // namespace
}  // namespace orvex::azure_devops
