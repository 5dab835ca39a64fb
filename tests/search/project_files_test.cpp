// The project file list on real folders and real git repositories: refused
// folders, git's listing with its skipped names, the bounded walk, the limits
// and cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "search/project_files.h"
#include "support/command_invoke.h"
#include "support/env_guard.h"
#include "support/git_repo.h"
#include "support/temp_dir.h"

namespace orvex::search {
namespace {

namespace stdfs = std::filesystem;
using records::ProjectFile;

// Sorted so that comparisons do not depend on listing order. The limits test needs that order and
// reads the files directly.
std::vector<std::string> relatives(const std::vector<ProjectFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.relative);
  std::sort(out.begin(), out.end());
  return out;
}

// EXPECT is used because ASSERT cannot return from a function with a result. A failed listing is
// recorded and then answered as an empty list.
std::vector<std::string> listed(const stdfs::path& folder) {
  auto files = collect_project_files(folder.string());
  EXPECT_TRUE(files.ok()) << files.error();
  return files.ok() ? relatives(*files) : std::vector<std::string>{};
}

// Paths may be nested, since write_file makes the parent folders.
void touch_all(const stdfs::path& root, const std::vector<std::string>& files) {
  for (const auto& f : files) test::write_file(root / f, "x\n");
}

TEST(ProjectFileList, RefusedAndMissingFolders) {
  test::TempDir dir;
  test::EnvGuard env;
  // Points "~" at a folder under the test's control, so the same home can be asked for by its
  // short and its full name.
  env.set("HOME", (dir / "home").string());
  stdfs::create_directories(dir / "home");
  // The home and Tool.app folders each hold a file, so an empty answer means the folder was
  // refused and not that it had nothing in it.
  test::write_file(dir / "home" / "a.txt", "");
  test::write_file(dir / "Tool.app" / "Contents" / "x", "");
  test::write_file(dir / ".app" / "y", "");
  // A refused folder is a success with an empty list, unlike a missing one, which is an error.
  // Trailing and doubled slashes must not get round the refusal.
  for (const std::string& folder :
       std::vector<std::string>{"~", "~/", "/", "//", (dir / "Tool.app").string(), (dir / "home").string() + "/"}) {
    auto files = collect_project_files(folder);
    ASSERT_TRUE(files.ok()) << folder << ": " << files.error();
    EXPECT_TRUE(files->empty()) << folder;
  }
  // Guarded because not every system has this folder.
  if (stdfs::is_directory("/home")) EXPECT_TRUE(collect_project_files("/home")->empty());
  // A leading-dot name has no extension: ".app" is an ordinary folder.
  EXPECT_EQ(listed(dir / ".app"), std::vector<std::string>{"y"});

  // A path that does not exist and a path to a regular file give the same error, with the path as
  // it was passed in.
  const std::string missing = (dir / "missing").string();
  EXPECT_EQ(collect_project_files(missing).error(), missing + ": Not a directory");
  EXPECT_EQ(collect_project_files((dir / "home" / "a.txt").string()).error(),
            (dir / "home" / "a.txt").string() + ": Not a directory");

  framework::StateRegistry states;
  EXPECT_EQ(test::invoke_command(states, "list_project_files", R"({"cwd":"~"})").json, "[]");
  // The command passes the error on as a JSON string. The path is pasted into the request
  // unescaped, so it must hold no quotes or backslashes.
  test::CommandAnswer failed = test::invoke_command(states, "list_project_files", R"({"cwd":")" + missing + R"("})");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.json, test::json_quoted(missing + ": Not a directory"));
  EXPECT_FALSE(test::invoke_command(states, "list_project_files", R"({"cwd":7})").ok);
}

TEST(ProjectFileList, GitListingLeavesSkippedNamesOutEverywhere) {
  test::GitSandbox git;
  const stdfs::path repo = git.make_repo("repo");
  // "docs/coverage" and "lib/build" are plain files that carry the name of a skipped folder. In
  // git's listing a skipped name removes the path at any depth, even as its last part.
  touch_all(repo, {"src/main.c", "node_modules/pkg/index.js", "dist/out.js", "docs/coverage", "coverage/x.txt",
                   "lib/build", "ignored.log", ".DS_Store", "notes/.DS_Store", "untracked.txt", "sub dir/é.txt"});
  test::write_file(repo / ".gitignore", "*.log\n");
  // Tracking the files under node_modules, dist and coverage shows that they are dropped by name
  // and not by an ignore rule, as .gitignore covers just the logs.
  test::git_ok(repo, {"add", "-f", "src", "node_modules", "dist", "docs", "coverage", "lib", ".gitignore"});
  test::git_ok(repo, {"commit", "-qm", "files"});
  // A nested repository shows as "nested/" in git's listing and is passed over.
  git.make_repo("repo/nested");

  auto files = collect_project_files(repo.string());
  ASSERT_TRUE(files.ok());
  std::vector<std::string> all = relatives(*files);
  for (const char* gone : {"node_modules/pkg/index.js", "dist/out.js", "docs/coverage", "coverage/x.txt", "lib/build",
                           "ignored.log", ".DS_Store", "notes/.DS_Store", "nested/", "nested"})
    EXPECT_EQ(std::count(all.begin(), all.end(), gone), 0) << gone;
  // Holds tracked and untracked files. Git's line output would quote and escape "é", so finding
  // the plain name shows that paths arrive unquoted.
  for (const char* kept : {".gitignore", "src/main.c", "sub dir/é.txt", "untracked.txt"})
    EXPECT_EQ(std::count(all.begin(), all.end(), kept), 1) << kept;
  for (const auto& f : *files) {
    EXPECT_EQ(f.path, repo.string() + "/" + f.relative);
    EXPECT_EQ(f.name, stdfs::path(f.relative).filename().string());
  }

  // From a subfolder git answers paths below that subfolder.
  EXPECT_EQ(listed(repo / "src"), std::vector<std::string>{"main.c"});
}

TEST(ProjectFileList, WalkDropsSkippedFoldersOnlyAndFollowsNoLinks) {
  test::TempDir dir;
  const stdfs::path root = dir / "plain";
  // Outside a repository a file named "coverage" stays, while the dist and x.app folders go.
  // Single-name rules of the root .gitignore still apply, which removes cache.tmp and the secret
  // folder.
  touch_all(root, {"a.txt", "coverage", "deep/er/b.rs", "dist/out.js", "x.app/inner", ".hidden/h", "cache.tmp",
                   "secret/s", ".DS_Store"});
  test::write_file(root / ".gitignore", "*.tmp\nsecret\n");
  // Following this link would list b.rs a second time as "link-dir/er/b.rs". The linked file below
  // is left out as well.
  stdfs::create_directory_symlink(root / "deep", root / "link-dir");
  stdfs::create_symlink(root / "a.txt", root / "link-file");
  EXPECT_EQ(listed(root), (std::vector<std::string>{".gitignore", ".hidden/h", "a.txt", "coverage", "deep/er/b.rs"}));
  // A trailing slash on the folder must not become a double slash in the paths.
  auto files = collect_project_files(root.string() + "/");
  ASSERT_TRUE(files.ok());
  for (const auto& f : *files) EXPECT_EQ(f.path, root.string() + "/" + f.relative);
}

TEST(ProjectFileList, LargeGitOutputSwitchesToTheWalk) {
  test::GitSandbox git;
  const stdfs::path repo = git.make_repo("big");
  // About 9.2 MB of untracked paths: the long names come from a deep folder.
  stdfs::path deep = repo;
  // Names of 240 bytes stay under the usual limit of 255. Fifteen of them with their slashes and a
  // file name of up to 204 bytes make 15 * 241 + 204 = 3819 bytes, which leaves room for the
  // repository's own path below Linux's limit of 4096.
  for (int i = 0; i < 15; ++i) deep /= std::string(240, static_cast<char>('a' + i));
  stdfs::create_directories(deep);
  for (int i = 0; i < 2400; ++i) test::write_file(deep / (std::to_string(i) + std::string(200, 'f')), "");
  // Only the walk lists a file named "coverage" and one that a path rule ignores.
  test::write_file(repo / "coverage", "");
  test::write_file(repo / "sub" / "ignored.txt", "");
  test::write_file(repo / ".gitignore", "sub/ignored.txt\n");
  auto files = collect_project_files(repo.string());
  ASSERT_TRUE(files.ok());
  std::vector<std::string> all = relatives(*files);
  // Git's listing would lose both files, the first by its skipped name and the second by the
  // ignore rule, so finding them proves that the walk ran.
  EXPECT_EQ(std::count(all.begin(), all.end(), "coverage"), 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), "sub/ignored.txt"), 1);
  // The three beyond the long names are coverage, sub/ignored.txt and .gitignore. Nothing from the
  // .git folder is counted.
  EXPECT_EQ(files->size(), 2400u + 3u);
}

TEST(ProjectFileList, LimitsOfFilesAndFolders) {
  test::GitSandbox git;
  const stdfs::path repo = git.make_repo("many", /*empty=*/true);
  for (int i = 0; i < 20'001; ++i) test::write_file(repo / "f" / std::to_string(i), "");
  auto files = collect_project_files(repo.string());
  ASSERT_TRUE(files.ok());
  ASSERT_EQ(files->size(), kProjectFileLimit);
  // Git's own order is the reference: the cut must keep the first entries of that listing and not
  // some other selection. The names are digits, so the line output needs no unquoting.
  std::string listing = test::git_ok(repo, {"ls-files", "-co", "--exclude-standard"});
  std::vector<std::string> order;
  // Stops at the limit and not at the end of the text, so the listing must have at least that many
  // lines. The 20,001 files provide them.
  for (std::size_t at = 0; order.size() < kProjectFileLimit;) {
    std::size_t end = listing.find('\n', at);
    order.push_back(listing.substr(at, end - at));
    at = end + 1;
  }
  // ASSERT ends the test at the first difference, where EXPECT could report thousands.
  for (std::size_t i = 0; i < kProjectFileLimit; ++i) ASSERT_EQ((*files)[i].relative, order[i]);

  // The walk reads at most 4,000 folders, the project folder among them.
  test::TempDir dir;
  for (int i = 0; i < 4'100; ++i) test::write_file(dir / "w" / ("d" + std::to_string(i)) / "f", "");
  // Each subfolder holds one file, so the file count equals the number of subfolders read. The
  // project folder uses up one of the reads.
  EXPECT_EQ(collect_project_files((dir / "w").string())->size(), kProjectFolderLimit - 1);
}

TEST(ProjectFileList, CancelAnswersEmptyBeforeAndDuringTheParse) {
  test::GitSandbox git;
  const stdfs::path repo = git.make_repo("c");
  std::atomic<bool> cancel{true};
  // A flag set beforehand gives a successful empty answer and not an error.
  EXPECT_TRUE(collect_project_files(repo.string(), &cancel)->empty());
  // Entries end with a NUL, as in git's -z output. The NULs are added as single characters because
  // a string built from a literal would stop at the first one. The last NUL does not start a third
  // entry.
  std::string listing = std::string("a.txt") + '\0' + "b.txt" + '\0';
  EXPECT_EQ(parse_project_listing(repo.string(), listing).size(), 2u);
  EXPECT_TRUE(parse_project_listing(repo.string(), listing, &cancel).empty());
}

TEST(ProjectFileList, SkippedNames) {
  for (const char* name : {"out", ".git", "Pods", ".svelte-kit", "node_modules", "bower_components", "coverage"})
    EXPECT_TRUE(is_skipped_project_folder(name)) << name;
  // A name must match whole and in the same case: "Out" and "builds" differ from skipped names by
  // a capital and by one letter.
  for (const char* name : {"Out", "node_module", "src", "", "builds"}) EXPECT_FALSE(is_skipped_project_folder(name)) << name;
}

}  // namespace
}  // namespace orvex::search
