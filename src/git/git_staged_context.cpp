// The material an AI helper gets to write a commit message: a per-file
// summary, the patch and the branch. Without chosen paths it describes what
// is staged (else the working tree against HEAD); with chosen paths, what a
// commit of exactly those files would hold, worked out in a private index so
// that the repository's own index is never touched.
#include <filesystem>

#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "git/git_runner.h"
#include "git/git_staging.h"
#include "platform/private_folder.h"
#include "records/git_records.h"

namespace orvex::git {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSelectionFolderPrefix = "orvex-git-selection-";

bool blank(const std::string& text) { return trim_whitespace(text).empty(); }

// symbolic-ref names the branch even before its first commit, and fails on a detached HEAD, where
// the short commit id takes its place. Empty when neither can be read.
std::optional<std::string> staged_context_branch(const std::string& folder) {
  auto branch = git_trimmed_output(folder, {"symbolic-ref", "--short", "HEAD"});
  if (branch && *branch != "HEAD") return branch;
  return git_trimmed_output(folder, {"rev-parse", "--short", "HEAD"});
}

Result<records::GitStagedContext> collect_staged_context(const std::string& folder) {
  records::GitStagedContext context;
  // A failed read counts as an empty one throughout this function. The "." keeps the diff to what
  // lies below `folder`.
  context.summary = git_output_text(folder, {"diff", "--cached", "--stat", "--", "."}).value_or("");
  context.patch = git_output_text(folder, {"diff", "--cached", "--no-ext-diff", "--", "."}).value_or("");
  // The working tree is looked at only when nothing is staged, so staged and unstaged changes are
  // not mixed in one description.
  if (blank(context.summary) && blank(context.patch)) {
    context.summary = git_output_text(folder, {"diff", "HEAD", "--stat", "--", "."}).value_or("");
    context.patch = git_output_text(folder, {"diff", "HEAD", "--no-ext-diff", "--", "."}).value_or("");
    // `git diff HEAD` does not show untracked files, so their names go into the summary; their
    // contents are not in the patch.
    std::string untracked = git_output_text(folder, {"ls-files", "--others", "--exclude-standard"}).value_or("");
    if (!blank(untracked)) {
      if (!blank(context.summary)) context.summary += "\n";
      context.summary += "Untracked files:\n";
      context.summary += trim_whitespace(untracked);
    }
  }
  // Untracked files alone are enough to get past this, because their names have filled the
  // summary.
  if (blank(context.summary) && blank(context.patch)) return make_error("No changes to summarize");
  context.branch = staged_context_branch(folder);
  return context;
}

// A folder of its own for one call, removed with everything in it when the
// call ends, whatever happened.
class PrivateIndexFolder {
 public:
  // Handed out by pointer so that there is one owner: the destructor deletes the folder, and a
  // copy going out of scope would delete it under the other.
  static Result<std::unique_ptr<PrivateIndexFolder>> create() {
    fs::path base = TRY(platform::user_temp_folder());
    fs::path dir = base / (std::string(kSelectionFolderPrefix) + new_uuid_v4());
    std::error_code ec;
    // create_directory returns false without an error when the folder already exists. That is
    // refused too, so the folder removed later is one this call made.
    if (!fs::create_directory(dir, ec) || ec) return make_error(ec ? ec.message() : "cannot create " + dir.string());
    return std::unique_ptr<PrivateIndexFolder>(new PrivateIndexFolder(dir));
  }
  ~PrivateIndexFolder() {
    // The error code form keeps remove_all from throwing on a file system error, which would end
    // the program from inside a destructor; a failed removal is ignored.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string index_file() const { return (dir_ / "index").string(); }

 private:
  explicit PrivateIndexFolder(fs::path dir) : dir_(std::move(dir)) {}
  fs::path dir_;
};

// GIT_INDEX_FILE makes git read and write the index in the private folder. Literal pathspecs keep
// a file name such as "a*.txt" from matching other files.
Result<std::string> git_run_with_private_index(const std::string& folder, const PrivateIndexFolder& index,
                                               const std::vector<std::string>& args) {
  DirectGitRun run;
  run.args = {"--literal-pathspecs", "-C", folder};
  run.args.insert(run.args.end(), args.begin(), args.end());
  run.env = {{"GIT_INDEX_FILE", index.index_file()}};
  DirectGitOutcome ran = TRY(run_git_direct(run));
  if (ran.timed_out)
    return make_error(git_timed_out_text(args, std::chrono::milliseconds(git_timeouts().change_ms.load())));
  if (ran.code != 0) return make_error(std::string(trim_whitespace(utf8_lossy(ran.err))));
  // Stricter than git_output_text: output that fails this check ends the call instead of being
  // patched with replacement characters.
  if (auto bad = utf8_error_text(ran.out)) return make_error(*bad);
  return std::move(ran.out);
}

// The order matters: check the paths, fill the private index from HEAD, add the chosen files, then
// compare index and HEAD. `index` must live until the last diff, as its end deletes the file.
Result<records::GitStagedContext> collect_selected_context(const std::string& folder,
                                                           const std::vector<std::string>& paths) {
  std::vector<std::string> selected = TRY(validate_selected_paths(folder, paths));
  auto index = TRY(PrivateIndexFolder::create());
  if (git_trimmed_output(folder, {"rev-parse", "--verify", "HEAD"})) {
    // Without this start the index would be empty, and the diff would show each file of HEAD as
    // deleted.
    TRY(git_run_with_private_index(folder, *index, {"read-tree", "HEAD"}));
  } else {
    TRY(git_run_with_private_index(folder, *index, {"read-tree", "--empty"}));
  }
  // -A also records a chosen file that is gone from disk as a deletion.
  std::vector<std::string> add = {"add", "-A", "--"};
  add.insert(add.end(), selected.begin(), selected.end());
  // Only the index is private: the blobs that add writes go to the repository's object store.
  TRY(git_run_with_private_index(folder, *index, add));
  records::GitStagedContext context;
  context.branch = staged_context_branch(folder);
  // Without rename detection a moved file shows as a deletion and an addition, each under its own
  // path.
  context.summary = TRY(git_run_with_private_index(folder, *index, {"diff", "--cached", "--stat", "--no-renames"}));
  context.patch = TRY(git_run_with_private_index(
      folder, *index, {"diff", "--cached", "--no-ext-diff", "--no-textconv", "--no-renames"}));
  return context;
}

using namespace commands;

ORVEX_COMMAND(git_staged_context, blocking,
              params(arg<std::string>("cwd"), arg<std::optional<std::vector<std::string>>>("paths")),
              [](std::string cwd, std::optional<std::vector<std::string>> paths) {
                std::string folder = expand_home_path(cwd);
                // A list that is present but empty still takes the selected branch, where
                // validation refuses it.
                return paths ? collect_selected_context(folder, *paths) : collect_staged_context(folder);
              });

}  // namespace

}  // namespace orvex::git
