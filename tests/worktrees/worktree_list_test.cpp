// The worktree listing: git's porcelain text read into records, the small
// path and number rules, and `git_worktrees` on a real repository.
#include "worktrees/worktree_list.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "json/codec.h"
#include "json/writer.h"
#include "support/tool_search_path.h"
#include "worktrees/path_rules.h"
#include "worktrees/worktree_fixture.h"

namespace orvex::worktrees {
namespace {

namespace fs = std::filesystem;
using testing::q;
using testing::WorktreeFixture;

// Checks the listing from the parser up to the command. NUL-separated porcelain text goes through
// parse_worktree_list and is compared as JSON, so nulls count as well as values. The number,
// folder-name, root and path rules are called directly. Finally git_worktrees runs on a real
// repository with planted session rows: there the fields the parser leaves null or empty (dirty,
// unpushed, sessionIds) are filled in from the working copies and the store.
std::string listed(std::string_view porcelain) {
  return json::to_json(parse_worktree_list(porcelain)).value();
}

TEST(WorktreePorcelain, RecordsInGitsOrder) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded NULs; as plain C strings the inputs would end at the first
  // one. One NUL ends a field and an empty field ends a record. In the first case backslashes
  // become slashes, refs/heads/ is cut off, "detached" gives a null branch, and the reasons after
  // "locked" and "prunable" are dropped. In the second, "lockedx" is not "locked", and a ref
  // outside refs/heads/ gives a null branch.
  struct Case {
    std::string porcelain;
    std::string records;
  } cases[] = {
      {"worktree C:\\code\\app\0HEAD 1111\0branch refs/heads/main\0\0"
       "worktree /wt/d\0HEAD 2222\0detached\0\0"
       "worktree /wt/l\0HEAD 3333\0branch refs/heads/ox/a\0locked because\0prunable gitdir file points nowhere\0\0"s,
       R"([{"path":"C:/code/app","branch":"main","head":"1111","isMain":true,"locked":false,"prunable":false,)"
       R"("missing":false,"dirty":null,"unpushed":null,"sessionIds":[]},)"
       R"({"path":"/wt/d","branch":null,"head":"2222","isMain":false,"locked":false,"prunable":false,)"
       R"("missing":false,"dirty":null,"unpushed":null,"sessionIds":[]},)"
       R"({"path":"/wt/l","branch":"ox/a","head":"3333","isMain":false,"locked":true,"prunable":true,)"
       R"("missing":false,"dirty":null,"unpushed":null,"sessionIds":[]}])"},
      // No path: dropped, and the next one is still the main working copy.
      {"HEAD 1\0bare\0\0worktree /r\0branch refs/remotes/origin/x\0lockedx\0\0"s,
       R"([{"path":"/r","branch":null,"head":"","isMain":true,"locked":false,"prunable":false,)"
       R"("missing":false,"dirty":null,"unpushed":null,"sessionIds":[]}])"},
      // A record pending at a final NUL counts; text after the last NUL does not.
      {"worktree /a\0HEAD 1\0"s, R"([{"path":"/a","branch":null,"head":"1","isMain":true,"locked":false,)"
                                 R"("prunable":false,"missing":false,"dirty":null,"unpushed":null,"sessionIds":[]}])"},
      {"worktree /a\0HEAD 1"s, "[]"},
      {"worktree \0\0"s, "[]"},
      {""s, "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(listed(c.porcelain), c.records) << c.porcelain;
}

TEST(WorktreePathRules, CountsFolderNamesRootsAndSameness) {
  // Nullopt means refused. One leading plus and git's final newline are accepted, a minus or
  // trailing letters are not. 18446744073709551615 is the largest 64-bit value; one more must be
  // refused and not wrap to 0.
  struct Count {
    std::string text;
    std::optional<std::uint64_t> value;
  } counts[] = {{"+3", 3},        {"12\n", 12},  {"", std::nullopt},
                {"-1", std::nullopt}, {"1a", std::nullopt}, {"+", std::nullopt},
                {"18446744073709551615", 18446744073709551615ull}, {"18446744073709551616", std::nullopt}};
  for (const auto& c : counts) EXPECT_EQ(parse_commit_count(c.text), c.value) << c.text;

  // Both the slash and the dot turn into dashes.
  EXPECT_EQ(worktree_folder_name("feature/login.next"), "feature-login-next");
  EXPECT_EQ(worktree_folder_name("ox/ab12cd34"), "ox-ab12cd34");
  // Letters and digits of other scripts and the underscore stay; the slash and the blank become
  // dashes.
  EXPECT_EQ(worktree_folder_name("fünf_ärger/٣٤ 漢字"), "fünf_ärger-٣٤-漢字");

  EXPECT_EQ(default_worktree_root("/code/app"), "/code/app-worktrees");
  // A trailing slash must not change the result, although the last path component is then empty.
  EXPECT_EQ(default_worktree_root("/code/app/"), "/code/app-worktrees");

  test::TempDir dir;
  std::filesystem::create_directories(dir / "a");
  std::filesystem::create_directory_symlink(dir / "a", dir / "link");
  // The link is followed before comparing, and the next check needs ".." resolved as well.
  EXPECT_TRUE(same_path(dir / "a", dir / "link"));
  EXPECT_TRUE(same_path(dir / "a" / "..", dir.path()));
  // "A" was not created, so an existing folder is compared with one that cannot be resolved.
  EXPECT_FALSE(same_path(dir / "a", dir / "A"));
  EXPECT_FALSE(same_path(dir / "a", dir / "a" / "missing"));
  // Paths that do not exist still compare equal when their text is the same.
  EXPECT_TRUE(same_path("/no/such", "/no/such"));
}

class WorktreeListing : public WorktreeFixture {};

TEST_F(WorktreeListing, StateSessionsAndDefaultRoot) {
  auto detached = root() / "detached";
  test::git_ok(repo, {"worktree", "add", "-q", "--detach", detached.string()});
  auto locked = add_worktree("locked", "ox/locked");
  test::git_ok(repo, {"worktree", "lock", "--reason", "kept", locked.string()});
  auto gone = add_worktree("gone", "feature/gone");
  auto busy = add_worktree("busy wt ü", "feature/busy");
  // Two commits and one untracked file set this worktree apart from the others: two more unpushed
  // commits, and dirty by an untracked file alone.
  test::write_file(busy / "c.txt", "c\n");
  git.commit_all(busy, "local 1");
  test::write_file(busy / "c.txt", "c2\n");
  git.commit_all(busy, "local 2");
  test::write_file(busy / "new.txt", "untracked\n");
  std::filesystem::create_directories(busy / "sub");
  std::filesystem::remove_all(gone);  // deleted by hand: git lists it as prunable

  // The session rows reach a worktree in different ways: by a cwd below it, by worktree_cwd while
  // working elsewhere (archived), or by the cwd of a folder that is gone. "parked" has a matching
  // cwd, but its worktree_removed flag keeps it out.
  add_session("in-main", (repo / "src").string());
  add_session("in-busy", (busy / "deep").string());
  add_session("archived", "/elsewhere", busy.string(), ", archived", ", 1");
  add_session("parked", busy.string(), "", ", worktree_removed", ", 1");
  add_session("in-gone", gone.string());

  // Asked from a subfolder of a linked worktree; the answer must still cover the whole repository,
  // with the root beside the main working copy.
  const json::Value list = ok("git_worktrees", "{\"cwd\":" + q(busy / "sub") + "}");
  ASSERT_TRUE(list.is_object());
  EXPECT_EQ(list["defaultRoot"].as_string(), root().string());
  const auto& records = list["worktrees"].as_array();
  ASSERT_EQ(records.size(), 5u);
  // In git's own order, whatever it is.
  std::map<std::string, const json::Value*> by_path;
  std::string porcelain = test::git_ok(repo, {"worktree", "list", "--porcelain"});
  std::size_t at = 0;
  for (const auto& r : records) {
    by_path[r["path"].as_string()] = &r;
    // The search resumes at the previous match, so a record out of git's order is not found. The
    // newline stops a path from matching a longer one that begins with it.
    at = porcelain.find("worktree " + r["path"].as_string() + "\n", at);
    EXPECT_NE(at, std::string::npos) << r["path"].as_string();
  }
  EXPECT_EQ(records[0]["path"].as_string(), repo.string());
  std::string head = test::git_ok(repo, {"rev-parse", "HEAD"});
  head.pop_back();
  auto text = [&](const fs::path& path) { return json::to_text(*by_path.at(path.string())); };
  // Parsing and writing the expected text again lets both sides come from the same writer.
  auto same = [](const std::string& expected) { return json::to_text(json::parse(expected).value()); };
  // Two unpushed: the fixture's "readme" commit and the one before it.
  EXPECT_EQ(text(repo), same(R"({"path":)" + q(repo) + R"(,"branch":"main","head":")" + head +
                                 R"(","isMain":true,"locked":false,"prunable":false,"missing":false,)"
                                 R"("dirty":false,"unpushed":2,"sessionIds":["in-main"]})"));
  EXPECT_EQ(text(detached), same(R"({"path":)" + q(detached) + R"(,"branch":null,"head":")" + head +
                                     R"(","isMain":false,"locked":false,"prunable":false,"missing":false,)"
                                     R"("dirty":false,"unpushed":2,"sessionIds":[]})"));
  EXPECT_EQ(text(locked), same(R"({"path":)" + q(locked) + R"(,"branch":"ox/locked","head":")" + head +
                                   R"(","isMain":false,"locked":true,"prunable":false,"missing":false,)"
                                   R"("dirty":false,"unpushed":2,"sessionIds":[]})"));
  // Git reports prunable and the absent folder gives missing; dirty and unpushed stay null,
  // meaning unknown, instead of false or 0.
  EXPECT_EQ(text(gone), same(R"({"path":)" + q(gone) + R"(,"branch":"feature/gone","head":")" + head +
                                 R"(","isMain":false,"locked":false,"prunable":true,"missing":true,)"
                                 R"("dirty":null,"unpushed":null,"sessionIds":["in-gone"]})"));
  const json::Value& on_busy = *by_path.at(busy.string());
  EXPECT_TRUE(on_busy["dirty"].as_bool());
  // The 2 commits shared with main plus "local 1" and "local 2" make 4.
  EXPECT_EQ(on_busy["unpushed"].as_uint(), 4u);  // no remote: every commit of HEAD counts
  // Compared as a set, since this test does not fix the order of the ids.
  std::set<std::string> on_busy_ids;
  for (const auto& id : on_busy["sessionIds"].as_array()) on_busy_ids.insert(id.as_string());
  EXPECT_EQ(on_busy_ids, (std::set<std::string>{"in-busy", "archived"}));
}

TEST_F(WorktreeListing, ASessionInANestedWorktreeCountsForBoth) {
  // Placed inside the main working copy, so a path below it lies in two worktrees at once.
  auto inner = repo / "nested";
  test::git_ok(repo, {"worktree", "add", "-q", "-b", "ox/nested", inner.string()});
  add_session("deep", (inner / "src").string());
  // Matches only if "~" is expanded to the sandbox's home folder and the link there is then
  // followed to the repository.
  add_session("through-link", "~/link-to-repo");
  std::filesystem::create_directory_symlink(repo, git.dir / "home" / "link-to-repo");
  const json::Value list = ok("git_worktrees", "{\"cwd\":" + q(inner) + "}");
  const auto& records = list["worktrees"].as_array();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(json::to_text(records[0]["sessionIds"]), R"(["deep","through-link"])");
  EXPECT_EQ(json::to_text(records[1]["sessionIds"]), R"(["deep"])");
}

TEST_F(WorktreeListing, FailuresOfGitAndAnEmptyList) {
  // Only the start of git's message is compared, by looking for it at position 0.
  EXPECT_EQ(error("git_worktrees", "{\"cwd\":" + q(git.dir / "home") + "}").rfind("fatal: not a git repository", 0),
            0u);
  // A git that lists nothing.
  test::EnvGuard env;
  test::TempDir tools;
  test::ToolSearchPath search(env, tools);
  // This git succeeds without output, so the message comes from the empty list and not from a
  // failed command.
  test::write_script(search.bin() / "git", "exit 0");
  EXPECT_EQ(error("git_worktrees", "{\"cwd\":" + q(repo) + "}"), "No working copies found");
}

}  // namespace
}  // namespace orvex::worktrees
