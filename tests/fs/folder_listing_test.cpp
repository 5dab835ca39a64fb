// Folder listings, names of new entries and the folder look-ups, on real
// folders, links and git repositories, through the dispatcher where the
// bridge shapes the answer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/command.h"
#include "fs/folder_listing.h"
#include "support/child_process.h"
#include "support/command_invoke.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/tool_search_path.h"

namespace orvex::fs {
namespace {

namespace stdfs = std::filesystem;

// Adds quotes but escapes nothing, so it fits only text that JSON would leave unchanged.
std::string json_text(const std::string& text) { return "\"" + text + "\""; }

std::vector<std::string> names_of(const std::vector<records::DirEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

// Keeps the order of the listing, so expected lists put ignored folders before ignored files.
std::vector<std::string> ignored_of(const std::vector<records::DirEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries)
    if (e.ignored) names.push_back(e.name);
  return names;
}

// The absolute path makes this independent of the tool search path that a test may have replaced.
// A failed assertion here leaves only this helper; the calling test goes on.
void git(const stdfs::path& folder, std::vector<std::string> args) {
  args.insert(args.begin(), {"/usr/bin/git", "-C", folder.string()});
  ASSERT_EQ(test::run_child(args).exit_code, 0);
}

// Puts the process in another current folder and back.
class CurrentFolderGuard {
 public:
  // The old folder is saved in the initializer list, before the body changes it.
  explicit CurrentFolderGuard(const stdfs::path& folder) : saved_(stdfs::current_path()) {
    stdfs::current_path(folder);
  }
  ~CurrentFolderGuard() { stdfs::current_path(saved_); }

 private:
  stdfs::path saved_;
};

// Digit runs compare by value and letters without case; only a full tie is broken by capitals or
// leading zeros. So "x01" comes before "x1", but "a1b" comes before "a01c", because "b" against
// "c" decides before the zeros count. Names outside ASCII follow "z", and a name that is the start
// of another comes first, as "7" does before "007x".
TEST(NaturalOrder, CountsAndFoldsCase) {
  // Each list is in order.
  std::vector<std::vector<std::string>> orders = {
      {"file2", "file10"},
      {"a", "B"},
      {"File", "file"},
      {"Report", "report"},
      {"x01", "x1"},
      {"a1b", "a01c"},
      {"z", "é"},
      {"b9", "b10", "B11"},
      {"7", "007x", "8"},
      {"ab", "abc"},
  };
  // Neighbours are compared both ways round, so a comparison that gives the same sign for both
  // orders fails. Writing i + 1 < size() also avoids the unsigned wrap of size() - 1 on an empty
  // list.
  for (const auto& order : orders)
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
      EXPECT_LT(natural_compare(order[i], order[i + 1]), 0) << order[i] << " < " << order[i + 1];
      EXPECT_GT(natural_compare(order[i + 1], order[i]), 0) << order[i + 1] << " > " << order[i];
    }
  EXPECT_EQ(natural_compare("same", "same"), 0);
}

TEST(FolderListing, FoldersFirstThenNaturalOrder) {
  test::TempDir dir;
  for (const char* name : {"b", "A", "file10", "file2", "Report", "report", "x1", "x01", ".DS_Store"})
    test::write_file(dir / name, "");
  // A Linux file name may hold bytes that are not UTF-8. The listing leaves this entry out, as it
  // does ".DS_Store", and still succeeds.
  test::write_file(dir / std::string("bad\xFF"), "");
  stdfs::create_directory(dir / "zeta");
  // A link is sorted by what it points to: this one joins the folders, while "b-link" stays among
  // the files.
  stdfs::create_directory_symlink(dir / "zeta", dir / "alpha-link");
  stdfs::create_symlink(dir / "b", dir / "b-link");
  framework::StateRegistry states;

  auto entries = list_dir(dir.path().string());
  ASSERT_TRUE(entries.ok()) << entries.error();
  EXPECT_EQ(names_of(*entries), (std::vector<std::string>{"alpha-link", "zeta", "A", "b", "b-link", "file2", "file10",
                                                          "Report", "report", "x01", "x1"}));
  // Index 0 is the link to a folder and index 4 is "b-link", so the flag too follows the target.
  EXPECT_TRUE((*entries)[0].is_dir);
  EXPECT_FALSE((*entries)[4].is_dir);
  EXPECT_EQ((*entries)[1].path, (dir / "zeta").string());

  test::CommandAnswer answer = test::invoke_command(states, "list_dir", R"({"path":")" + (dir / "zeta").string() + R"("})");
  EXPECT_TRUE(answer.ok);
  // An empty folder answers with an empty array, not null.
  EXPECT_EQ(answer.json, "[]");
}

TEST(FolderListing, FailuresAndHome) {
  test::TempDir dir;
  test::EnvGuard env;
  // Pointing HOME at the temporary folder lets "~" be listed with known contents.
  env.set("HOME", dir.path().string());
  test::write_file(dir / "in-home.txt", "");
  framework::StateRegistry states;

  EXPECT_EQ(names_of(list_dir("~").value()), std::vector<std::string>{"in-home.txt"});
  const std::string missing = (dir / "missing").string();
  EXPECT_EQ(list_dir(missing).error(), missing + ": No such file or directory (os error 2)");
  const std::string file = (dir / "in-home.txt").string();
  // A plain file is an error, not a listing with one entry.
  EXPECT_EQ(list_dir(file).error(), file + ": Not a directory (os error 20)");

  test::CommandAnswer no_path = test::invoke_command(states, "list_dir", "{}");
  EXPECT_FALSE(no_path.ok);
  // The expected text is built with the message functions from commands/command.h, so this checks
  // which messages are nested and for which key, not their wording.
  EXPECT_EQ(no_path.json,
            json_text(commands::invalid_args_message("path", "list_dir", commands::missing_key_message("list_dir", "path"))));
}

TEST(FolderListing, IgnoredEntriesFromOneGitRunOrTheSimpleRules) {
  test::TempDir dir;
  test::EnvGuard env;
  test::ToolSearchPath tools(env, dir);
  const stdfs::path repo = dir / "repo";
  stdfs::create_directories(repo / "node_modules");
  stdfs::create_directories(repo / "src");
  stdfs::create_directories(dir / "empty");
  test::write_file(repo / ".gitignore", "node_modules/\n*.log\n");
  test::write_file(repo / "app.log", "");
  git(repo, {"init", "-q"});
  // ".git" is expected although the ".gitignore" does not name it. The order is that of the
  // listing: the two folders, then the file.
  const std::vector<std::string> expected = {".git", "node_modules", "app.log"};

  // git off the tool search path: the simple rules mark the same entries.
  EXPECT_EQ(ignored_of(list_dir(repo.string()).value()), expected);

  // A stand-in git on the path notes each run and hands it to the real one.
  const stdfs::path runs = dir / "runs";
  // The script appends its arguments as one line per run. With exec the real git takes over the
  // script's input and output, so it receives the names and answers directly.
  test::write_script(tools.bin() / "git", "echo \"$@\" >> '" + runs.string() + "'\nexec /usr/bin/git \"$@\"");
  EXPECT_EQ(ignored_of(list_dir(repo.string()).value()), expected);
  // A single line proves that one git run served the whole folder. The names travel on its input,
  // separated by zero bytes because of -z, so they do not appear among the arguments.
  EXPECT_EQ(test::read_file(runs), "-C " + repo.string() + " check-ignore --stdin -z\n");
  EXPECT_TRUE(list_dir((dir / "empty").string()).value().empty());
  // The record is unchanged, so listing an empty folder started no git at all.
  EXPECT_EQ(test::read_file(runs), "-C " + repo.string() + " check-ignore --stdin -z\n");

  // Outside any repository git fails; the folder's own rules still apply.
  test::write_file(dir / "loose" / ".gitignore", "*.tmp\n");
  test::write_file(dir / "loose" / "a.tmp", "");
  test::write_file(dir / "loose" / "b.txt", "");
  EXPECT_EQ(ignored_of(list_dir((dir / "loose").string()).value()), std::vector<std::string>{"a.tmp"});
}

TEST(FolderListing, SlowGitGivesWayToTheSimpleRules) {
  test::TempDir dir;
  test::EnvGuard env;
  test::ToolSearchPath tools(env, dir);
  // The shell writes its own process id, and exec keeps that id for sleep. The number in the file
  // therefore names the very process that has to be stopped.
  test::write_script(tools.bin() / "git", "echo $$ > '" + (dir / "pid").string() + "'\nexec /bin/sleep 30");
  // Running out of time gives no result at all, which the caller can tell apart from a git that
  // answered. The 300 ms are far below the 30 seconds of sleep.
  EXPECT_FALSE(git_ignored_names(dir.path().string(), {"a", "b"}, std::chrono::milliseconds(300)));
  // The stand-in, if it got as far as starting, was stopped and reaped.
  if (stdfs::exists(dir / "pid")) {
    // Signal 0 sends nothing and only asks whether the process exists. A process that was killed
    // but not reaped still counts as existing, so this checks both steps. The file can be empty if
    // the shell was stopped between creating and filling it, and stoi would throw on that.
    std::string pid = test::read_file(dir / "pid");
    if (!pid.empty()) EXPECT_NE(::kill(std::stoi(pid), 0), 0);
  }
}

// Only plain names and "*.ending" patterns become rules. Spaces, "\r" and a closing slash are
// trimmed, so "dist/" gives "dist". Comments, "!" lines, patterns with a slash at the start or
// inside, a bare "*." and a second star are skipped.
TEST(SimpleIgnoreRules, PlainNamesAndEndingsOnly) {
  test::TempDir dir;
  test::write_file(dir / ".gitignore",
                   "# comment\n/build\ndocs/*.md\n!keep\n*.tar.gz\ndist/\n  spaced  \r\n*.\n*.a*b\nnotes\n");
  stdfs::create_directories(dir / "deep" / "er");
  // No level up to the temporary folder has a ".git" yet, so the rules come from the ".gitignore"
  // two levels up.
  SimpleIgnoreRules rules = load_simple_ignore_rules((dir / "deep" / "er").string());
  EXPECT_EQ(rules.names, (std::set<std::string, std::less<>>{".git", "dist", "spaced", "notes"}));
  EXPECT_EQ(rules.suffixes, std::vector<std::string>{".tar.gz"});
  EXPECT_TRUE(matches_simple_ignore_rules("x.tar.gz", rules));
  // "/build" was skipped rather than reduced to "build", so the name does not match.
  EXPECT_FALSE(matches_simple_ignore_rules("build", rules));

  // The nearest level with ".git" is the root, even without a ".gitignore".
  stdfs::create_directory(dir / "deep" / ".git");
  // The search now stops at "deep", so the ".gitignore" above it is no longer read. Only ".git" is
  // left, which is in the set without any file naming it.
  EXPECT_EQ(load_simple_ignore_rules((dir / "deep" / "er").string()).names,
            (std::set<std::string, std::less<>>{".git"}));
}

// Backslashes count as slashes, doubled slashes become one and a closing slash is dropped. That
// trimming comes before the check of the parts, which is why the message for "./x/" shows "./x".
// "a/../b" is refused even though it would stay inside the parent.
TEST(ChildPaths, TypedNamesBecomePathsInsideTheParent) {
  struct Case {
    const char* name;
    const char* result;  // a path below /p, or the message
    bool ok;
  } cases[] = {
      {"a.txt", "/p/a.txt", true},
      {"src/util/a.txt", "/p/src/util/a.txt", true},
      {"x/", "/p/x", true},
      {"a//b", "/p/a/b", true},
      {"a\\b", "/p/a/b", true},
      {"/abs", "A file or folder name cannot start with a slash.", false},
      {"\\abs", "A file or folder name cannot start with a slash.", false},
      {"   ", "A file or folder name must be provided.", false},
      {"///x", "A file or folder name cannot start with a slash.", false},
      {"", "A file or folder name must be provided.", false},
      {"a/../b", "The name a/../b is not valid as a file or folder name. Please choose a different name.", false},
      {"./x/", "The name ./x is not valid as a file or folder name. Please choose a different name.", false},
  };
  for (const Case& c : cases) {
    Result<std::string> r = resolve_child_path("/p", c.name);
    ASSERT_EQ(r.ok(), c.ok) << c.name;
    EXPECT_EQ(r.ok() ? r.value() : r.error(), c.result) << c.name;
  }
  // 255 bytes is the longest name accepted, and one more is refused.
  const std::string long_name(256, 'n');
  EXPECT_FALSE(resolve_child_path("/p", long_name).ok());
  EXPECT_TRUE(resolve_child_path("/p", std::string(255, 'n')).ok());
}

TEST(DefaultCwd, CurrentFolderThenHomeThenTilde) {
  test::TempDir dir;
  test::EnvGuard env;
  framework::StateRegistry states;
  // On Linux a backslash is an ordinary character in a name, so this folder shows whether the
  // answer turns it into a slash.
  stdfs::path odd = dir / "back\\slash";
  stdfs::create_directories(odd / "gone");
  // Declared after the temporary folder, so it is destroyed first and the process has left the
  // folder before its cleanup.
  CurrentFolderGuard guard(odd);

  // The system reports the current folder with links resolved, so the expected path must be
  // resolved too in case the temporary folder lies behind a link.
  std::string odd_slashed = stdfs::canonical(odd).string();
  odd_slashed.replace(odd_slashed.find('\\'), 1, "/");
  EXPECT_EQ(test::invoke_command(states, "default_cwd", "{}").json, json_text(odd_slashed));

  // A current folder that was deleted cannot be read: the home folder answers.
  stdfs::current_path(odd / "gone");
  // Linux lets a process stay in a folder that has been removed, but asking for its path then
  // fails. The folder must be entered first and removed second.
  stdfs::remove(odd / "gone");
  env.unset("USERPROFILE");
  env.set("HOME", "/home\\someone");
  test::CommandAnswer home = test::invoke_command(states, "default_cwd", "{}");
  EXPECT_TRUE(home.ok);
  EXPECT_EQ(home.json, json_text("/home/someone"));

  // With every variable for the home folder gone, the last resort is a literal "~", still given as
  // a normal answer.
  env.unset("HOME");
  env.unset("HOMEDRIVE");
  env.unset("HOMEPATH");
  EXPECT_EQ(test::invoke_command(states, "default_cwd", "{}").json, json_text("~"));
}

TEST(ProjectLocation, FoundAgainByIdentityWithinItsParent) {
  test::TempDir dir;
  framework::StateRegistry states;
  const stdfs::path project = dir / "parent" / "project";
  stdfs::create_directories(project);
  stdfs::create_directories(dir / "parent" / "other");
  stdfs::create_directories(dir / "elsewhere");

  auto located = resolve_project_location(project.string(), std::nullopt);
  // Two layers are checked: the call succeeded, and it found a folder. An absent folder is a
  // success without a value, not an error.
  ASSERT_TRUE(located.ok() && located->has_value());
  const std::string identity = (*located)->identity;
  EXPECT_EQ((*located)->path, project.string());
  EXPECT_EQ(identity.rfind("linux:", 0), 0u);
  // A sibling under the same parent has another identity, so the value tells apart the folders a
  // search there would meet.
  EXPECT_NE(resolve_project_location((dir / "parent" / "other").string(), std::nullopt).value()->identity, identity);

  stdfs::rename(project, dir / "parent" / "renamed");
  // The old path no longer exists. Its parent is searched for the folder with this identity, and
  // the answer carries the new path.
  auto renamed = resolve_project_location(project.string(), identity);
  ASSERT_TRUE(renamed.ok() && renamed->has_value());
  EXPECT_EQ((*renamed)->path, (dir / "parent" / "renamed").string());
  EXPECT_EQ((*renamed)->identity, identity);
  EXPECT_FALSE(resolve_project_location(project.string(), std::nullopt).value());
  // An empty identity acts like none: nothing is searched, and the missing path gives no value.
  EXPECT_FALSE(resolve_project_location(project.string(), std::string()).value());

  stdfs::rename(dir / "parent" / "renamed", dir / "elsewhere" / "renamed");
  // The folder still exists with the same identity, but under another parent, where the search
  // does not look.
  EXPECT_FALSE(resolve_project_location(project.string(), identity).value());
  // Even a missing parent gives no value rather than an error.
  EXPECT_FALSE(resolve_project_location((dir / "gone" / "project").string(), identity).value());

  // Through the bridge, a null identity is the same as none.
  const std::string path = (dir / "elsewhere" / "renamed").string();
  test::CommandAnswer with_null =
      test::invoke_command(states, "resolve_project_location", R"({"path":")" + path + R"(","identity":null})");
  test::CommandAnswer without = test::invoke_command(states, "resolve_project_location", R"({"path":")" + path + R"("})");
  EXPECT_TRUE(with_null.ok);
  EXPECT_EQ(with_null.json, without.json);
  EXPECT_EQ(with_null.json, R"({"path":")" + path + R"(","identity":")" + identity + R"("})");
  // A location that was not found reaches the bridge as JSON null.
  EXPECT_EQ(test::invoke_command(states, "resolve_project_location", R"({"path":")" + project.string() + R"(","identity":null})")
                .json,
            "null");
}

}  // namespace
}  // namespace orvex::fs
