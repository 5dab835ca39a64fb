// Project text search on real repositories and plain folders, with ripgrep as
// the oracle for the match sets; the registry of running searches; the
// commands through the dispatcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "search/project_search.h"
#include "support/child_process.h"
#include "support/command_invoke.h"
#include "support/env_guard.h"
#include "support/git_repo.h"
#include "support/temp_dir.h"
#include "support/tool_search_path.h"

namespace orvex::search {
namespace {

namespace stdfs = std::filesystem;
using records::ProjectSearchResult;
using records::SearchOptions;

// Leaves the other options at their defaults: literal text, upper and lower case alike, parts of
// words allowed, and no path patterns.
SearchOptions options_for(const stdfs::path& folder, const std::string& query) {
  SearchOptions o;
  o.cwd = folder.string();
  o.query = query;
  return o;
}

// Runs one search with a registry of its own and checks that the search has removed its entry by
// the time it returns. A failure is recorded and answered as an empty result, so callers can read
// the matches without a check.
ProjectSearchResult searched(const SearchOptions& options) {
  ProjectSearchRegistry registry;
  auto result = search_project(options, registry);
  EXPECT_TRUE(result.ok()) << result.error();
  EXPECT_FALSE(registry.running(options.cwd, options.search_id));
  return result.ok() ? *result : ProjectSearchResult{};
}

using MatchSet = std::set<std::tuple<std::string, std::uint32_t, std::string>>;

// Leaves out columns, which ripgrep is not asked for, and order, which its parallel search does
// not fix.
MatchSet match_set(const ProjectSearchResult& result) {
  MatchSet set;
  for (const auto& m : result.matches) set.emplace(m.relative, m.line, m.preview);
  return set;
}

// ripgrep's "path:line:text" lines as the same set.
MatchSet ripgrep_set(const stdfs::path& folder, const std::vector<std::string>& flags, const std::string& query) {
  std::vector<std::string> args{"/usr/bin/rg", "-n", "--no-heading", "--with-filename", "-F"};
  args.insert(args.end(), flags.begin(), flags.end());
  // The "--" keeps a query that starts with a dash from being read as an option.
  args.insert(args.end(), {"--", query, folder.string()});
  test::ChildResult out = test::run_child(args);
  // Skips the folder and its slash, which makes the path relative and keeps a colon in the
  // folder's name out of the split. With folder "/p", the row "/p/src/util.h:2:foo" has prefix 3
  // and colons at 13 and 15, giving "src/util.h", 2 and "foo". Later colons belong to the text.
  const std::size_t prefix = folder.string().size() + 1;
  MatchSet set;
  std::size_t at = 0;
  while (at < out.out.size()) {
    std::size_t end = out.out.find('\n', at);
    std::string row = out.out.substr(at, end - at);
    at = end + 1;
    std::size_t a = row.find(':', prefix), b = row.find(':', a + 1);
    set.emplace(row.substr(prefix, a - prefix), std::stoul(row.substr(a + 1, b - a - 1)), row.substr(b + 1));
  }
  return set;
}

// Mixes whole words with foo_bar, FOOD, foofoo and xfoo, and upper with lower case, so each
// combination of options picks different lines. A space and an accent in the file names test how
// paths are handled.
void fill_corpus(const stdfs::path& root) {
  test::write_file(root / "src" / "main.c", "int Main(void) {\n  return foo_bar + FOO;\n}\n// foo here\n");
  test::write_file(root / "src" / "util.h", "#define FOOD 1\nfoo\nfoofoo foo\n");
  test::write_file(root / "docs" / "read me.md", "Foo bar\nno match\n\tfoo.\n");
  test::write_file(root / "lib" / "é.txt", "ÉCOLE foo_x école\nxfoo\n");
}

TEST(ProjectSearch, GitMatchSetsEqualRipgrep) {
  test::GitSandbox git;
  const stdfs::path repo = git.make_repo("repo");
  fill_corpus(repo);
  git.commit_all(repo, "corpus");
  struct Case {
    std::string query;
    bool case_sensitive, whole_word;
    std::vector<std::string> rg_flags;
  };
  for (const Case& c : std::vector<Case>{{"foo", false, false, {"-i"}},
                                         {"foo", true, false, {}},
                                         {"foo", false, true, {"-i", "-w"}},
                                         {"école", false, false, {"-i"}},
                                         {"FOO", true, true, {"-w"}}}) {
    // The added spaces must be trimmed off, since ripgrep gets the bare query.
    SearchOptions o = options_for(repo, "  " + c.query + " ");
    o.case_sensitive = c.case_sensitive;
    o.whole_word = c.whole_word;
    ProjectSearchResult result = searched(o);
    EXPECT_FALSE(result.truncated);
    EXPECT_EQ(match_set(result), ripgrep_set(repo, c.rg_flags, c.query)) << c.query << " " << c.whole_word;
    for (const auto& m : result.matches) EXPECT_EQ(m.path, repo.string() + "/" + m.relative);
  }
}

TEST(ProjectSearch, InProcessMatchSetsEqualRipgrep) {
  test::TempDir dir;
  const stdfs::path root = dir / "plain";
  // Uses the same corpus as the git test, so both ways of searching answer to the same reference.
  fill_corpus(root);
  for (auto [cs, ww, flags] : std::vector<std::tuple<bool, bool, std::vector<std::string>>>{
           {false, false, {"-i"}}, {true, false, {}}, {false, true, {"-i", "-w"}}}) {
    SearchOptions o = options_for(root, "foo");
    o.case_sensitive = cs;
    o.whole_word = ww;
    EXPECT_EQ(match_set(searched(o)), ripgrep_set(root, flags, "foo")) << cs << ww;
  }
}

TEST(ProjectSearch, ColumnsAndWholeWords) {
  // Case-insensitive hit two characters in: column 3.
  EXPECT_EQ(find_match_column("  FOO", "foo", false, false).column, 3u);
  // The last two arguments are case sensitivity and whole words. A miss is told by found and not
  // by a special column.
  EXPECT_FALSE(find_match_column("  FOO", "foo", true, false).found);
  // A word that only ends a longer word does not count; the standalone one does.
  EXPECT_FALSE(find_match_column("barfoo", "foo", true, true).found);
  // The hit inside "barfoo" is rejected because a letter stands before it, and the scan goes on to
  // byte offset 7, which is column 8.
  EXPECT_EQ(find_match_column("barfoo foo", "foo", true, true).column, 8u);
  // An underscore counts as part of a word, and so does the accented letter on the next line.
  EXPECT_FALSE(find_match_column("foo_x", "foo", true, true).found);
  EXPECT_FALSE(find_match_column("éfoo", "foo", true, true).found);
  // The accented letter takes two bytes and the space one, so the word starts at offset 3, which
  // is column 4.
  EXPECT_EQ(find_match_column("é foo", "foo", true, true).column, 4u);
  EXPECT_EQ(find_match_column("(foo)", "foo", true, true).column, 2u);
  // The column counts bytes of the lower-cased line.
  EXPECT_EQ(find_match_column("ÉCOLE x", "x", false, false).column, 8u);

  test::TempDir dir;
  test::write_file(dir / "p" / "a.txt", "barfoo\nbarfoo foo\n  FOO\n");
  SearchOptions o = options_for(dir / "p", "foo");
  o.whole_word = true;
  ProjectSearchResult result = searched(o);
  ASSERT_EQ(result.matches.size(), 2u);
  EXPECT_EQ(result.matches[0].line, 2u);
  EXPECT_EQ(result.matches[0].column, 8u);
  EXPECT_EQ(result.matches[1].column, 3u);
}

TEST(ProjectSearch, PathPatternsOfTheInProcessSearch) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  // A pattern without wildcards names a path or a folder above it, so "src" takes "src/a.ts" but
  // not "srcx/a.ts", and leading "./" parts are dropped. Patterns with "*" or "?" are looser than
  // shell globs: "*.ts" also takes "a.tsx" because ".ts" occurs in it, "?" stands for itself, and
  // "*" alone does not match "a.ts".
  for (const Case& c : std::vector<Case>{{"src", "src/a.ts", true},
                                         {"src", "src", true},
                                         {"src", "srcx/a.ts", false},
                                         {"./src", "src/deep/a.ts", true},
                                         {"././src", "src/a.ts", true},
                                         {"src/*", "src/a/b.ts", true},
                                         {"src/*", "srcs/a.ts", false},
                                         {"src//*", "src/a.ts", true},
                                         {"*", "a.ts", false},
                                         {"*.ts", "deep/x/a.ts", true},
                                         {"*.ts", "a.tsx", true},
                                         {"*.rs", "a.ts", false},
                                         {"*/lib", "x/lib/y", true},
                                         {"a?c", "xa?cx", true},
                                         {"a?c", "abc", false}})
    EXPECT_EQ(search_path_matches(c.pattern, c.path), c.matches) << c.pattern << " " << c.path;

  test::TempDir dir;
  const stdfs::path root = dir / "p";
  for (const char* f : {"src/a.ts", "srcx/b.ts", "lib/c.rs", "lib/d.ts"}) test::write_file(root / f, "needle\n");
  // Each file holds the query, so the set that comes back shows the effect of the patterns alone.
  // nullopt means that no pattern is given.
  auto files_of = [&](std::optional<std::string> include, std::optional<std::string> exclude) {
    SearchOptions o = options_for(root, "needle");
    o.include = std::move(include);
    o.exclude = std::move(exclude);
    std::set<std::string> files;
    for (const auto& m : searched(o).matches) files.insert(m.relative);
    return files;
  };
  EXPECT_EQ(files_of("src", std::nullopt), std::set<std::string>{"src/a.ts"});
  // Patterns are split at commas, trimmed, and dropped when blank. "*.ts" admits three files, and
  // the exclusion then removes lib/d.ts, so excluding wins over including.
  EXPECT_EQ(files_of(" *.ts , ,", "./lib"), (std::set<std::string>{"src/a.ts", "srcx/b.ts"}));
  EXPECT_EQ(files_of(std::nullopt, "./lib, srcx"), std::set<std::string>{"src/a.ts"});
}

TEST(ProjectSearch, InProcessFilesItReadsAndPassesOver) {
  test::TempDir dir;
  const stdfs::path root = dir / "p";
  // The 7 bytes of "\nneedle" bring limit.txt to exactly the limit, which is still read. The one
  // extra letter in over.txt puts it a byte past, and it is passed over although it contains the
  // query.
  std::string at_limit(kSearchFileSizeLimit - 7, 'a');
  test::write_file(root / "limit.txt", at_limit + "\nneedle");
  test::write_file(root / "over.txt", at_limit + "\nneedlex");
  // A NUL anywhere marks the file as binary, even after the matching line. The next file is passed
  // over because a lone \xe9 byte is not valid UTF-8.
  test::write_file(root / "nul.txt", std::string("needle\n") + '\0');
  test::write_file(root / "latin1.txt", "needle \xe9\n");
  test::write_file(root / "crlf.txt", "a needle\r\nb\r\n");
  // Confirms the arithmetic above. If it were off, the test would miss the boundary without
  // failing.
  ASSERT_EQ(stdfs::file_size(root / "limit.txt"), kSearchFileSizeLimit);
  ProjectSearchResult result = searched(options_for(root, "needle"));
  std::set<std::string> files;
  for (const auto& m : result.matches) files.insert(m.relative);
  EXPECT_EQ(files, (std::set<std::string>{"crlf.txt", "limit.txt"}));
  // The carriage return is cut from the preview here, whereas the search through git keeps it.
  for (const auto& m : result.matches)
    if (m.relative == "crlf.txt") EXPECT_EQ(m.preview, "a needle");
  // A regular expression outside a repository: no matches and no error.
  SearchOptions regex = options_for(root, "ne+dle");
  regex.regex = true;
  EXPECT_TRUE(searched(regex).matches.empty());
}

TEST(ProjectSearch, GitKeepsCarriageReturnsAndReadsRegularExpressions) {
  test::GitSandbox git;
  const stdfs::path repo = git.make_repo("repo");
  test::write_file(repo / "crlf.txt", "a needle\r\nb\r\n");
  // The length of 10 is needed because the literal contains a NUL. Without it the string would end
  // after "needle" and the file would be ordinary text.
  test::write_file(repo / "bin.dat", std::string("needle\0\x01\x02\n", 10));
  // "neeedle" has one "e" too many for the literal query, so it can be found just by the regular
  // expression.
  test::write_file(repo / "z.txt", "nope\nneeedle\n");
  git.commit_all(repo, "files");
  ProjectSearchResult plain = searched(options_for(repo, "needle"));
  ASSERT_EQ(plain.matches.size(), 1u);  // git's binary-file notice is not a match
  EXPECT_EQ(plain.matches[0].preview, "a needle\r");
  EXPECT_EQ(plain.matches[0].column, 3u);

  SearchOptions regex = options_for(repo, "ne+dle");
  regex.regex = true;
  ProjectSearchResult found = searched(regex);
  // Git reports files in path order, which puts crlf.txt first and z.txt at index 1. The binary
  // file is absent again.
  ASSERT_EQ(found.matches.size(), 2u);
  EXPECT_EQ(found.matches[1].relative, "z.txt");
  EXPECT_EQ(found.matches[1].line, 2u);
  EXPECT_EQ(found.matches[1].column, 1u);
}

TEST(ProjectSearch, FiveHundredMatchingLinesAreTruncated) {
  std::string lines;
  for (int i = 0; i < 500; ++i) lines += "hit " + std::to_string(i) + "\n";
  test::GitSandbox git;
  const stdfs::path repo = git.make_repo("repo");
  test::write_file(repo / "a.txt", lines);
  git.commit_all(repo, "lines");
  test::TempDir dir;
  test::write_file(dir / "p" / "a.txt", lines);
  // The same lines are searched once through git and once in process, and both must stop at the
  // same limit.
  for (const stdfs::path& folder : {repo, dir / "p"}) {
    ProjectSearchResult result = searched(options_for(folder, "hit"));
    EXPECT_EQ(result.matches.size(), 500u) << folder;
    EXPECT_TRUE(result.truncated) << folder;
    EXPECT_EQ(result.matches.back().line, 500u);
  }
  // Cutting off the last line leaves 499 matches, which is not truncated. Reaching exactly 500 is,
  // even when the file holds nothing more to find.
  test::write_file(dir / "q" / "a.txt", lines.substr(0, lines.rfind("hit 499")));
  EXPECT_FALSE(searched(options_for(dir / "q", "hit")).truncated);
}

TEST(ProjectSearch, GitArgumentsKeepUserTextOutOfOptions) {
  test::TempDir dir;
  test::EnvGuard env;
  test::ToolSearchPath tools(env, dir);
  // Stands in for git and writes its arguments one per line. Each call overwrites the file, so it
  // holds the last one. Exit status 1 is how git grep reports no matches, which makes the search
  // succeed with an empty result.
  test::write_script(tools.bin() / "git", "printf '%s\\n' \"$@\" > \"" + (dir / "args").string() + "\"\nexit 1\n");
  // A query that looks like an option. It must follow -e, so that git takes it as the pattern.
  SearchOptions o = options_for(dir.path(), "--output=x");
  o.whole_word = true;
  o.include = "src, -f";
  o.exclude = "dist";
  EXPECT_TRUE(searched(o).matches.empty());
  std::string args = test::read_file(dir / "args");
  // The include "-f" comes after "--", where git reads it as a path, and the exclude is turned
  // into an exclude pathspec. Looking for a part of the text allows for other options before
  // "grep".
  EXPECT_NE(args.find("grep\n-z\n-n\n-i\n-w\n-F\n-e\n--output=x\n--\nsrc\n-f\n:(exclude)dist\n"), std::string::npos)
      << args;
  o.case_sensitive = true;
  o.whole_word = false;
  o.regex = true;
  o.include = o.exclude = std::nullopt;
  searched(o);
  args = test::read_file(dir / "args");
  // Case sensitivity drops -i, and a regular expression replaces -F with -E. Without path patterns
  // "--" must be the very last argument.
  EXPECT_TRUE(args.ends_with("grep\n-z\n-n\n-E\n-e\n--output=x\n--\n")) << args;
}

TEST(ProjectSearch, RegistryAndCancellation) {
  ProjectSearchRegistry registry;
  // Registering the same folder and id again sets the older search's flag, so a new search
  // replaces the one before it. The folder is compared without regard to extra slashes, which
  // makes "/p/", "/p" and "//p" one key.
  CancelFlag first = registry.register_search("/p/", "s");
  CancelFlag second = registry.register_search("/p", "s");
  EXPECT_TRUE(first->load());
  EXPECT_FALSE(second->load());
  registry.unregister_search("/p", "s", first);  // the older search ends: the newer keeps its entry
  EXPECT_TRUE(registry.running("//p", "s"));
  // A different id leaves this search running. Cancelling the right one sets its flag and also
  // removes the entry.
  registry.cancel("/p", "other");
  EXPECT_FALSE(second->load());
  registry.cancel("/p", "s");
  EXPECT_TRUE(second->load());
  EXPECT_FALSE(registry.running("/p", "s"));

  // A set flag makes a search answer an empty result, git or not.
  test::GitSandbox git;
  const stdfs::path repo = git.make_repo("repo");
  test::write_file(repo / "a.txt", "needle\n");
  test::TempDir dir;
  test::write_file(dir / "a.txt", "needle\n");
  // The flag is handed straight to the search, with no registry involved. A cancelled search must
  // not claim to be truncated, as that would mean the match limit was reached.
  std::atomic<bool> set{true};
  for (const stdfs::path& folder : {repo, dir.path()}) {
    auto result = search_project_files(folder.string(), options_for(folder, "needle"), set);
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result->matches.empty());
    EXPECT_FALSE(result->truncated);
  }
}

TEST(ProjectSearch, Commands) {
  test::TempDir dir;
  test::write_file(dir / "a.txt", "one needle\n");
  framework::StateRegistry states;
  // A blank query answers at once, without looking at the folder.
  test::CommandAnswer blank =
      test::invoke_command(states, "search_project", R"({"options":{"cwd":"/no/such/folder","query":"  \t "}})");
  EXPECT_TRUE(blank.ok);
  EXPECT_EQ(blank.json, R"({"matches":[],"truncated":false})");
  const std::string folder = test::json_quoted(dir.path().string());
  // The column is 5 because "one " takes four bytes. The id registers the search in the shared
  // registry, which must be free of it again after the answer.
  test::CommandAnswer found = test::invoke_command(
      states, "search_project", R"({"options":{"cwd":)" + folder + R"(,"query":"needle","searchId":"x"}})");
  EXPECT_TRUE(found.ok);
  EXPECT_EQ(found.json, R"({"matches":[{"path":)" + test::json_quoted(dir.path().string() + "/a.txt") +
                            R"(,"relative":"a.txt","line":1,"column":5,"preview":"one needle"}],"truncated":false})");
  EXPECT_FALSE(project_search_registry().running(dir.path().string(), "x"));

  const std::string file = (dir / "a.txt").string();
  test::CommandAnswer not_dir = test::invoke_command(
      states, "search_project", R"({"options":{"cwd":)" + test::json_quoted(file) + R"(,"query":"x"}})");
  EXPECT_FALSE(not_dir.ok);
  EXPECT_EQ(not_dir.json, test::json_quoted(file + ": Not a directory"));
  // The query is required and must be a string. The regex option may be left out, as the requests
  // above do, but null is not accepted for it.
  for (const char* bad : {R"({"options":{"cwd":"/tmp"}})", R"({"options":{"cwd":"/tmp","query":1}})",
                          R"({"options":{"cwd":"/tmp","query":"a","regex":null}})"})
    EXPECT_FALSE(test::invoke_command(states, "search_project", bad).ok) << bad;
  // A repeated field is refused by name, so neither of the two queries is quietly chosen.
  test::CommandAnswer twice = test::invoke_command(
      states, "search_project", R"({"options":{"cwd":"/tmp","query":"needle","query":"other"}})");
  EXPECT_FALSE(twice.ok);
  EXPECT_EQ(twice.json, R"("invalid args `options` for command `search_project`: duplicate field `query`")");

  // Cancelling a search that is not registered, in a folder that need not exist, is a success with
  // nothing to report.
  test::CommandAnswer cancel =
      test::invoke_command(states, "cancel_project_search", R"({"cwd":"~/nowhere","searchId":"unknown"})");
  EXPECT_TRUE(cancel.ok);
  EXPECT_EQ(cancel.json, "null");
}

TEST(ProjectSearch, StripFolderPrefix) {
  // Blanks before the name and around the value are dropped.
  EXPECT_EQ(strip_folder_prefix("  name: x ", "name"), "x");
  // A name with nothing after the colon gives an empty string, which differs from nullopt, the
  // answer for a line that does not carry the name.
  EXPECT_EQ(strip_folder_prefix("description:", "description"), "");
  // The colon must follow the name directly, and the name must come first on the line and match
  // whole.
  EXPECT_EQ(strip_folder_prefix("name : x", "name"), std::nullopt);
  EXPECT_EQ(strip_folder_prefix("names: x", "name"), std::nullopt);
  EXPECT_EQ(strip_folder_prefix("x name: y", "name"), std::nullopt);
}

}  // namespace
}  // namespace orvex::search
