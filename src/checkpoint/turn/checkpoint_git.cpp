/*
 * Records the state of a working folder as git commits and compares those commits with each other
 * and with the files on disk. A snapshot is staged in a temporary index, written as a tree and
 * commit, and pinned under a ref the caller names, so the repository's own index and branches stay
 * as they were. Two such commits are then turned into a list of changed files, whose sides can be
 * read as blobs or checked against the disk. Git runs started here get their arguments and
 * environment from one builder. The only state shared between calls is a small cache of change
 * lists, guarded by its own mutex.
 */
#include "checkpoint/turn/checkpoint_git.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>

#include "checkpoint/checkpoint_store.h"
#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "git/git_info.h"
#include "git/git_runner.h"
#include "platform/private_folder.h"
#include "worktrees/path_rules.h"

#ifndef ORVEX_CHECKPOINT_EMAIL
// A build may define its own address. The default lies in the reserved .invalid domain, so it can
// never reach a real mailbox.
#define ORVEX_CHECKPOINT_EMAIL "checkpoints@orvex.invalid"
#endif

namespace orvex::checkpoint {

namespace fs = std::filesystem;

namespace {

// A snapshot of a very large tree may take long; a git that never ends must
// still not hold the store's lock for the rest of the run.
constexpr std::chrono::hours kCheckpointGitLimit{1};

// Passed as a pointer: null means a command that works with the repository's own index and sets no
// author. `fsync` is separate because seeding the index writes nothing that has to survive a
// crash.
struct SnapshotEnv {
  fs::path index;
  bool fsync = false;
};

// Every checkpoint git process, the snapshot's write steps with their index
// and author.
git::DirectGitRun checkpoint_git(const fs::path& folder, const std::vector<std::string>& args,
                                 const SnapshotEnv* snapshot) {
  git::DirectGitRun run;
  // Turning fsmonitor off keeps git from starting or asking a file monitor set up in the user's
  // configuration.
  run.args = {"--no-pager", "-C", path_text(folder), "-c", "core.fsmonitor=false"};
  if (snapshot && snapshot->fsync)
    run.args.insert(run.args.end(), {"-c", "core.fsync=objects,reference", "-c", "core.fsyncMethod=fsync"});
  run.args.insert(run.args.end(), args.begin(), args.end());
  // Literal pathspecs make a file named "a[1].c" mean itself and not a pattern. Prompts are off
  // because nobody could answer them, and the C locale keeps messages untranslated.
  run.env = {{"GIT_OPTIONAL_LOCKS", "0"}, {"GIT_TERMINAL_PROMPT", "0"}, {"GIT_LITERAL_PATHSPECS", "1"},
             {"LC_ALL", "C"}};
  // Inherited values, as when the program is started from a git hook, would point git at another
  // repository despite -C. GIT_INDEX_FILE is set again below for snapshots, so the removal has to
  // take effect before the additions.
  run.unset = {"GIT_DIR", "GIT_WORK_TREE", "GIT_COMMON_DIR", "GIT_INDEX_FILE", "LANGUAGE"};
  if (snapshot) {
    run.env.insert(run.env.end(), {{"GIT_INDEX_FILE", path_text(snapshot->index)},
                                   {"GIT_AUTHOR_NAME", kSnapshotAuthor},
                                   {"GIT_AUTHOR_EMAIL", checkpoint_email()},
                                   {"GIT_COMMITTER_NAME", kSnapshotAuthor},
                                   {"GIT_COMMITTER_EMAIL", checkpoint_email()}});
  }
  run.timeout = kCheckpointGitLimit;
  return run;
}

// Returns the raw output, which may hold NULs, invalid UTF-8 and a final line break; callers trim
// or split it. A time-out is tested before the exit code so that it gets its own message, and
// another failure carries git's trimmed error output.
Result<std::string> run_git_process(const fs::path& folder, const std::vector<std::string>& args,
                                    const SnapshotEnv* snapshot) {
  auto outcome = TRY(git::run_git_direct(checkpoint_git(folder, args, snapshot)));
  if (outcome.timed_out) return make_error(git::git_timed_out_text(args, kCheckpointGitLimit));
  if (outcome.code != 0) return make_error(std::string(trim_whitespace(utf8_lossy(outcome.err))));
  return std::move(outcome.out);
}

// Invalid UTF-8 is an error here and not replaced, since the text goes back to git as an object
// id.
Result<std::string> utf8_trimmed(const std::string& bytes) {
  if (auto error = utf8_error_text(bytes)) return make_error(*error);
  return std::string(trim_whitespace(bytes));
}

// Removes the private index and its lock however the snapshot ends.
struct IndexFiles {
  fs::path index;
  // The error code overloads keep the destructor from throwing, and a file that was never made is
  // no problem. A ".lock" can remain when git is stopped while writing the index.
  ~IndexFiles() {
    std::error_code ec;
    fs::remove(index, ec);
    fs::path lock = index;
    lock += ".lock";
    fs::remove(lock, ec);
  }
};

// The pieces are views into `bytes`, so the buffer must outlive them. Empty pieces are dropped and
// the last one needs no terminator: "a\0\0b" gives "a" and "b".
std::vector<std::string_view> nul_pieces(std::string_view bytes) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    if (end > start) pieces.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// Git prints "-" in place of a line count for binary files, which counts as 0. The whole text must
// be used up, so "12" and "+12" give 12, while "12x", "+" and "" give nothing.
std::optional<std::int64_t> parse_count(std::string_view text) {
  if (text == "-") return 0;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text == "-") return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Empty parts are kept, so n spaces always give n + 1 parts. The check for exactly five header
// fields relies on this: a doubled space makes a sixth part and is refused.
std::vector<std::string_view> split_spaces(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

const char* checkpoint_email() { return ORVEX_CHECKPOINT_EMAIL; }

Result<std::string> run_checkpoint_git(const fs::path& folder, const std::vector<std::string>& args) {
  return run_git_process(folder, args, nullptr);
}

// The arguments must make git separate its entries by NUL. The set drops duplicates and loses
// git's order.
Result<std::set<std::string>> run_checkpoint_git_list(const fs::path& folder, const std::vector<std::string>& args) {
  std::string out = TRY(run_checkpoint_git(folder, args));
  std::set<std::string> texts;
  TRY_STATUS(nul_split_texts(out, texts));
  return texts;
}

// The closing slash keeps session "ab" from being found under the prefix of session "a".
std::string checkpoint_ref_prefix(std::string_view session_id) {
  return "refs/orvex/checkpoints/" + std::string(session_id) + "/";
}

std::string checkpoint_ref(std::string_view session_id, std::string_view turn_id, std::string_view kind) {
  return checkpoint_ref_prefix(session_id) + std::string(turn_id) + "/" + std::string(kind);
}

// The steps build on each other: seed the index, stage the folder, write the tree, wrap it in a
// commit, then set the ref. A failure at any step returns before the ref is touched.
Result<std::string> snapshot_workspace(const fs::path& folder, const std::string& ref) {
  // --bool turns spellings such as "yes" or "1" into "true". A failed query, as for an unset key,
  // counts as not sparse.
  if (auto sparse = run_checkpoint_git(folder, {"config", "--bool", "core.sparseCheckout"});
      sparse && sparse->size() >= 4 && sparse->compare(0, 4, "true") == 0)
    return make_error("Workspace checkpoints are unavailable for sparse checkouts");
  fs::path temp = TRY(platform::user_temp_folder());
  // Made before the first git step that uses the index, so each early return below also removes
  // the files. The fresh UUID keeps snapshots running at the same time apart.
  IndexFiles files{temp / ("orvex-checkpoint-" + new_uuid_v4())};
  SnapshotEnv plain{files.index, false};
  SnapshotEnv writing{files.index, true};
  // Fails in a repository without commits, where the snapshot starts from an empty index instead.
  bool has_head = static_cast<bool>(run_checkpoint_git(folder, {"rev-parse", "--verify", "HEAD"}));
  // Starting from HEAD keeps tracked files that ignore rules would now hide, as well as tracked
  // files outside `folder` when it is a subfolder; staging into an empty index would lose both.
  TRY(run_git_process(folder, has_head ? std::vector<std::string>{"read-tree", "HEAD"}
                                       : std::vector<std::string>{"read-tree", "--empty"},
                      &plain));
  // Stages new, changed and deleted files below `folder` only. Ignored files that are not tracked
  // stay out of the snapshot.
  TRY(run_git_process(folder, {"add", "-A", "--", "."}, &writing));
  std::string tree_out = TRY(run_git_process(folder, {"write-tree"}, &writing));
  std::string tree = TRY(utf8_trimmed(tree_out));
  // No parent is given, so each snapshot is a root commit without history, and HEAD does not move.
  std::string commit_out =
      TRY(run_git_process(folder, {"commit-tree", "--no-gpg-sign", tree, "-m", kSnapshotMessage}, &writing));
  std::string commit = TRY(utf8_trimmed(commit_out));
  // Until this step nothing refers to the commit. The ref is what keeps git's garbage collection
  // from removing it later.
  TRY(run_git_process(folder, {"update-ref", ref, commit}, &writing));
  return commit;
}

namespace {

// Paths come out relative to `folder`, and changes outside it are left out. With rename detection
// off, a moved file appears as one deletion and one addition, so each record has exactly one path.
Result<std::vector<TurnFileChange>> list_turn_files(const fs::path& folder, const std::string& before,
                                                    const std::string& after) {
  // One run gives both listings: the raw records (a header and a path each)
  // first, then the line counts (one piece each, never starting with ':').
  std::string output = TRY(run_checkpoint_git(
      folder, {"diff", "--relative", "--no-ext-diff", "--no-textconv", "--no-renames", "--no-abbrev", "-z", "--raw",
               "--numstat", before, after, "--", "."}));
  const std::vector<std::string_view> all = nul_pieces(output);
  std::size_t raw_end = 0;
  // Steps over header and path together, so a path that itself starts with ':' is not taken for a
  // header. If the last header lacks its path, `raw_end` becomes odd and the loop over the records
  // reports it.
  while (raw_end < all.size() && !all[raw_end].empty() && all[raw_end].front() == ':')
    raw_end = std::min(raw_end + 2, all.size());

  std::map<std::string, std::pair<std::int64_t, std::int64_t>, std::less<>> counts;
  for (std::size_t k = raw_end; k < all.size(); ++k) {
    std::string_view record = all[k];
    std::size_t first = record.find('\t');
    if (first == std::string_view::npos) return make_error("Invalid checkpoint line counts");
    std::size_t second = record.find('\t', first + 1);
    if (second == std::string_view::npos) return make_error("Invalid checkpoint path");
    auto additions = parse_count(record.substr(0, first));
    auto deletions = parse_count(record.substr(first + 1, second - first - 1));
    if (!additions || !deletions) return make_error("Invalid checkpoint line counts");
    // The path is all that follows the second tab, so tabs inside a name survive: "3\t1\tsrc/a.c"
    // gives 3 additions and 1 deletion for "src/a.c".
    counts[std::string(record.substr(second + 1))] = {*additions, *deletions};
  }

  std::vector<TurnFileChange> changes;
  for (std::size_t i = 0; i < raw_end; i += 2) {
    // A header such as ":100644 100755 <id> <id> M" splits into old mode, new mode, old id, new id
    // and status letter.
    auto header = split_spaces(all[i]);
    if (header.size() != 5 || header[0].empty() || header[0].front() != ':')
      return make_error("Invalid checkpoint file status");
    if (i + 1 >= raw_end) return make_error("Invalid checkpoint path");
    std::string_view path = all[i + 1];
    if (auto error = utf8_error_text(path)) return make_error(*error);
    TurnFileChange change;
    change.path = std::string(path);
    std::string_view before_mode = header[0].substr(1);
    // Mode 000000 marks a side where the file does not exist; that side stays empty.
    if (before_mode != "000000") change.before = FileSide{std::string(before_mode), std::string(header[2])};
    if (header[1] != "000000") change.after = FileSide{std::string(header[1]), std::string(header[3])};
    // Letters other than A and D, such as T for a change of file type, count as modified.
    change.status = header[4] == "A" ? "added" : header[4] == "D" ? "deleted" : "modified";
    auto found = counts.find(path);
    if (found == counts.end()) return make_error("Missing checkpoint line counts");
    change.additions = found->second.first;
    change.deletions = found->second.second;
    changes.push_back(std::move(change));
  }
  std::sort(changes.begin(), changes.end(),
            [](const TurnFileChange& a, const TurnFileChange& b) { return a.path < b.path; });
  return changes;
}

// The files of a pair of snapshot commits never change, and a turn's review
// asks for them on every status, diff and undo: the last few lists are kept,
// by folder (the paths are relative to it) and both commits, up to a number
// of files in all, so that turns that touched whole trees do not hold on to
// their lists.
class TurnFilesCache {
 public:
  // A hit moves to the front, which keeps the deque ordered by last use. The caller gets a copy,
  // so a later eviction cannot affect it.
  std::optional<std::vector<TurnFileChange>> find(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
    if (it == entries_.end()) return std::nullopt;
    auto entry = std::move(*it);
    entries_.erase(it);
    entries_.push_front(std::move(entry));
    return entries_.front().second;
  }
  void keep(std::string key, std::vector<TurnFileChange> files) {
    if (files.size() > kKeptFiles) return;
    std::lock_guard lock(mutex_);
    // Two threads may both miss the same key and list it; the later result replaces the earlier
    // one, so a key is held once.
    std::erase_if(entries_, [&](const auto& e) { return e.first == key; });
    entries_.emplace_front(std::move(key), std::move(files));
    std::size_t total = 0;
    for (const auto& e : entries_) total += e.second.size();
    // Drops the least recently used lists first. With lists of 15,000, 4,000 and 3,000 files the
    // total is 22,000, so the last one goes and 19,000 stay. The new list fits the limit by itself
    // and is never dropped here.
    while (entries_.size() > kKept || total > kKeptFiles) {
      total -= entries_.back().second.size();
      entries_.pop_back();
    }
  }

 private:
  static constexpr std::size_t kKept = 16;
  static constexpr std::size_t kKeptFiles = 20'000;
  std::mutex mutex_;
  std::deque<std::pair<std::string, std::vector<TurnFileChange>>> entries_;
};

TurnFilesCache& turn_files_cache() {
  static TurnFilesCache cache;
  return cache;
}

}  // namespace

Result<std::vector<TurnFileChange>> turn_files(const fs::path& folder, const std::string& before,
                                               const std::string& after) {
  // Only full ids name fixed commits; anything else is listed anew.
  if (!git::is_commit_id(before) || !git::is_commit_id(after)) return list_turn_files(folder, before, after);
  std::string key = folder.string();
  // NUL cannot occur in a path or a commit id, so different triples never give the same key.
  key.append(1, '\0').append(before).append(1, '\0').append(after);
  if (auto kept = turn_files_cache().find(key)) return std::move(*kept);
  // Git runs without the cache's lock held, so a slow listing does not block other lookups. An
  // error returns here and is not cached.
  auto files = TRY(list_turn_files(folder, before, after));
  turn_files_cache().keep(std::move(key), files);
  return files;
}

// Gives the stored bytes without checkout filters, so line endings may differ from the working
// file. A missing side gives the default content.
Result<BlobContent> read_checkpoint_blob(const fs::path& folder, const std::optional<FileSide>& side) {
  if (!side) return BlobContent{};
  // Mode 160000 is a submodule entry. Its id names a commit of another repository, so there is no
  // blob to read, and the line git shows in diffs stands in for it.
  if (side->mode == "160000") return BlobContent{BlobContent::Kind::bytes, "Subproject commit " + side->id + "\n"};
  std::string size_text = TRY(run_checkpoint_git(folder, {"cat-file", "-s", side->id}));
  std::string_view trimmed = trim_whitespace(size_text);
  if (!trimmed.empty() && trimmed.front() == '+') trimmed.remove_prefix(1);
  std::uint64_t size = 0;
  auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), size);
  if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size())
    return make_error("Invalid checkpoint blob size");
  // The size is asked first so that a huge blob is never loaded. Exactly 8 MiB (8,388,608 bytes)
  // is still read.
  if (size > kMaxSnapshotBytes) return BlobContent{BlobContent::Kind::too_large, {}};
  std::string bytes = TRY(run_checkpoint_git(folder, {"cat-file", "blob", side->id}));
  return BlobContent{BlobContent::Kind::bytes, std::move(bytes)};
}

namespace {

// What the checks before hashing decide: a match, no match, or "hash it".
enum class Precheck { yes, no, hash };

Precheck check_before_hashing(const fs::path& folder, const TurnFileChange& change) {
  if (worktrees::path_has_link(folder, change.path)) return Precheck::no;
  // Symbolic links, submodules and other special modes on either side never match, because only
  // plain file content is compared.
  for (const auto* side : {&change.before, &change.after})
    if (*side && (*side)->mode != "100644" && (*side)->mode != "100755") return Precheck::no;
  std::error_code ec;
  fs::file_status status = fs::symlink_status(folder / change.path, ec);
  // A parent folder that has become a file gives not_a_directory, which also means that the path
  // is gone. Absence is a match only when the change deleted the file.
  bool absent = status.type() == fs::file_type::not_found ||
                (ec && (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory));
  if (absent) return change.after ? Precheck::no : Precheck::yes;
  if (ec || !change.after || status.type() != fs::file_type::regular) return Precheck::no;
  if (change.after->mode != "100644") return Precheck::no;
  return Precheck::hash;
}

}  // namespace

bool file_matches_after(const fs::path& folder, const TurnFileChange& change) {
  return files_match_after(folder, {change}).front();
}

// The result has one entry per change, in the same order. False also covers the case where git
// could not tell, so a failure never passes for a match.
std::vector<bool> files_match_after(const fs::path& folder, const std::vector<TurnFileChange>& changes) {
  std::vector<bool> matches(changes.size(), false);
  std::vector<std::size_t> to_hash;
  std::string paths;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    Precheck check = check_before_hashing(folder, changes[i]);
    matches[i] = check == Precheck::yes;
    // One path per line: a name holding a line break is hashed on its own.
    if (check == Precheck::hash && changes[i].path.find_first_of("\n\r") != std::string::npos) {
      matches[i] = output_equals_text(
          run_checkpoint_git(folder, {"hash-object", "--path=" + changes[i].path, "--", changes[i].path}),
          changes[i].after->id);
    } else if (check == Precheck::hash) {
      // `to_hash` and `paths` grow together: line k of the output belongs to the change at
      // to_hash[k].
      to_hash.push_back(i);
      paths += changes[i].path + "\n";
    }
  }
  if (to_hash.empty()) return matches;
  // --stdin-paths hashes each file as "add" would store it, its own path's
  // attribute filters (line endings and the like) applied.
  git::DirectGitRun run = checkpoint_git(folder, {"hash-object", "--stdin-paths"}, nullptr);
  run.input = std::move(paths);
  auto outcome = git::run_git_direct(run);
  // A single unreadable file can fail the whole batch, which then leaves all its entries false.
  // Matches settled in the loop above are kept.
  if (!outcome || outcome->timed_out || outcome->code != 0) return matches;
  std::vector<std::string_view> ids;
  std::string_view out = outcome->out;
  for (std::size_t start = 0; start < out.size();) {
    std::size_t end = out.find('\n', start);
    if (end == std::string_view::npos) end = out.size();
    ids.push_back(trim_whitespace(out.substr(start, end - start)));
    start = end + 1;
  }
  // With a different number of ids, lines and files could no longer be paired reliably.
  if (ids.size() != to_hash.size()) return matches;
  for (std::size_t k = 0; k < to_hash.size(); ++k) matches[to_hash[k]] = ids[k] == changes[to_hash[k]].after->id;
  return matches;
}

Result<std::string> validate_checkpoint_path(std::string_view text) {
  auto invalid = [] { return make_error("Invalid checkpoint path"); };
  if (text.empty() || text.find('\0') != std::string_view::npos || text.front() == '/') return invalid();
  std::size_t start = 0;
  // The bound is inclusive so that a trailing slash is caught: for "a/" the second round starts at
  // 2, the text's size, and finds an empty part. For "a" the next start is 2, past the size of 1,
  // and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    if (part.empty() || part == "." || part == ".." || part == ".git") return invalid();
    start = end + 1;
  }
  return std::string(text);
}

// An absolute path is tried against the current root, then the recorded one. With root "/new/app"
// and recorded root "/old/app", "/old/app/src/a.c" becomes "src/a.c". Relative paths skip that
// step, but both kinds must pass the final validation.
Result<std::string> resolve_edited_path(const fs::path& root, std::string_view recorded_root, std::string_view path) {
  std::string expanded = expand_home_path(std::string(path));
  std::string relative = expanded;
  if (!expanded.empty() && expanded.front() == '/') {
    auto below = relative_below(root.native(), expanded);
    if (!below) below = relative_below(recorded_root, expanded);
    if (!below) return make_error("Path is outside the project");
    relative = *below;
  }
  return validate_checkpoint_path(path_to_slash_string(relative));
}

// Cuts at the first space only, so later spaces stay in the second part. A line without a space
// gives nothing.
std::optional<std::pair<std::string, std::string>> split_ref_line(std::string_view line) {
  std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  return std::pair<std::string, std::string>(std::string(line.substr(0, space)), std::string(line.substr(space + 1)));
}

// A failed command equals nothing, not even an empty text. Only the output is trimmed, so
// `expected` must come without surrounding white space.
bool output_equals_text(const Result<std::string>& output, std::string_view expected) {
  if (!output) return false;
  std::string text = utf8_lossy(*output);
  return trim_unicode_space(text) == expected;
}

}  // namespace orvex::checkpoint
