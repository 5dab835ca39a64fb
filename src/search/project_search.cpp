/*
 * Finds the lines of a project that match a query. search_project checks the request, registers a
 * cancel flag, runs search_project_files and unregisters the flag. The search tries git grep first
 * and parses its output; if git gives none and the query is plain text, a few threads scan the
 * list from collect_project_files. Both routes build the same hits and stop at the same match
 * limit. The registry and the running search share each flag, so a cancel or a newer search under
 * the same key is seen at the next poll.
 */
#include "search/project_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "commands/command.h"
#include "common/home.h"
#include "common/parallel.h"
#include "common/text.h"
#include "common/unicode.h"
#include "common/utf8.h"
#include "git/git_runner.h"
#include "search/project_files.h"

namespace orvex::search {

namespace {

namespace stdfs = std::filesystem;
using records::ProjectSearchResult;
using records::SearchHit;
using records::SearchOptions;

// Threads of one in-process search.
constexpr std::size_t kSearchWorkers = 4;

bool is_set(const std::atomic<bool>& flag) { return flag.load(std::memory_order_relaxed); }

// The folder as a registry key: repeated and trailing separators dropped.
std::string folder_key(const std::string& folder) {
  // "/a//b/" becomes "/a/b". A lone "/" is kept, so the root folder does not turn into an empty
  // key.
  std::string key;
  for (char c : folder) {
    if (c == '/' && key.ends_with('/')) continue;
    key += c;
  }
  while (key.size() > 1 && key.ends_with('/')) key.pop_back();
  return key;
}

// Splits at commas and drops blank pieces: "src, *.ts,," gives "src" and "*.ts". An absent list
// gives no patterns, which callers take as no filter.
std::vector<std::string> split_patterns(const std::optional<std::string>& list) {
  std::vector<std::string> patterns;
  if (!list) return patterns;
  std::string_view rest = *list;
  while (true) {
    std::size_t comma = rest.find(',');
    std::string_view piece = trim_unicode_space(rest.substr(0, comma));
    if (!piece.empty()) patterns.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return patterns;
}

std::uint32_t line_number(std::string_view field) {
  if (field.starts_with('+')) field.remove_prefix(1);
  if (field.empty() || field.size() > 10) return 1;
  std::uint64_t value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return 1;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value > 0xffffffffULL ? 1 : static_cast<std::uint32_t>(value);
}

// What the matching helpers look for. `text` has to be in the same case as the text it is compared
// with, so it is lowered once when the needle is built and not for each line.
struct Needle {
  std::string text;  // lower-cased unless case-sensitive
  bool case_sensitive = false;
  bool whole_word = false;
};

// Git has already decided that the line matches. If the needle is not found again here, for
// instance because case rules differ, the hit points at column 1.
std::uint32_t column_of(std::string_view line, const Needle& needle) {
  MatchColumn found = find_match_column(line, needle.text, needle.case_sensitive, needle.whole_word);
  return found.found ? found.column : 1;
}

// git grep -z -n output: "path\0line\0text\n" records. A line without the two
// separators (git's notice of a matching binary file) is passed over whole,
// so it is never read as the start of the next record.
ProjectSearchResult read_grep_output(const std::string& folder, std::string_view out, const Needle& needle,
                                     bool regex) {
  ProjectSearchResult result;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t line_end = out.find('\n', at);
    if (line_end == std::string_view::npos) line_end = out.size();
    // For "a.c\0" "12\0" "int x\n", `first` ends the path, `second` ends the number and `line_end`
    // ends the text. Each is searched from the record's start, so a separator beyond `line_end`
    // belongs to a later line.
    std::size_t first = out.find('\0', at);
    if (first == std::string_view::npos) break;
    if (first > line_end) {
      at = line_end + 1;
      continue;
    }
    std::string_view path = out.substr(at, first - at);
    if (path.empty()) {
      at = first + 1;
      continue;
    }
    std::size_t second = out.find('\0', first + 1);
    if (second == std::string_view::npos) break;
    if (second > line_end) {
      at = line_end + 1;
      continue;
    }
    std::string_view number = out.substr(first + 1, second - first - 1);
    std::string_view text = out.substr(second + 1, line_end - second - 1);
    at = line_end + 1;
    SearchHit hit;
    hit.relative = path_to_slash_string(path);
    hit.path = join_project_path(folder, hit.relative);
    hit.line = line_number(number);
    hit.preview = utf8_lossy(text);
    // Measured in the preview, after invalid bytes were replaced, so the column fits the text the
    // caller receives. A regular expression cannot be looked up as plain text and gets column 1.
    hit.column = regex ? 1 : column_of(hit.preview, needle);
    result.matches.push_back(std::move(hit));
    // Reaching the limit counts as truncated even if no further record follows.
    if (result.matches.size() == kSearchMatchLimit) {
      result.truncated = true;
      break;
    }
  }
  return result;
}

// A quick test on the whole file that ignores whole-word matching. It may let a file through
// without a hit, and search_file then settles it line by line.
bool contains_needle(std::string_view content, const Needle& needle) {
  if (needle.case_sensitive) return content.find(needle.text) != std::string_view::npos;
  return unicode_lower_contains(content, needle.text);
}

// Reads a regular file of at most the size limit; nothing for anything else.
std::optional<std::string> read_searchable(const std::string& path) {
  struct stat st {};
  // Sizes are meaningful for regular files; a pipe or device could block the read or never end.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<std::uintmax_t>(st.st_size) > kSearchFileSizeLimit) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content(static_cast<std::size_t>(st.st_size), '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  // If the file shrank after stat, the unread tail of zero bytes is cut off; otherwise it would
  // make the file look binary.
  content.resize(static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return std::nullopt;
  return content;
}

// The matching lines of one file, at most the match limit; none for a file
// that is not read (too large, binary, not UTF-8, unreadable).
std::vector<SearchHit> search_file(const records::ProjectFile& file, const Needle& needle) {
  std::vector<SearchHit> hits;
  std::optional<std::string> content = read_searchable(file.path);
  // A NUL byte marks the file as binary. This and the UTF-8 check come before any text helper sees
  // the content.
  if (!content || std::memchr(content->data(), '\0', content->size()) || !is_valid_utf8(*content)) return hits;
  if (!contains_needle(*content, needle)) return hits;
  std::uint32_t number = 0;
  for (std::string_view line : split_lines(*content)) {
    ++number;
    MatchColumn found = find_match_column(line, needle.text, needle.case_sensitive, needle.whole_word);
    if (!found.found) continue;
    hits.push_back(SearchHit{file.path, file.relative, number, found.column, std::string(line)});
    if (hits.size() == kSearchMatchLimit) break;
  }
  return hits;
}

// Files are taken in list order by a few workers, each file's matches kept in
// its own slot. Taking stops once the files taken so far hold the match
// limit: every file before the next one was taken, so the first matches in
// list order are all found.
Result<ProjectSearchResult> search_in_process(const std::string& folder, const SearchOptions& options,
                                              const Needle& needle, const std::atomic<bool>& cancel) {
  // A failed listing is returned to the caller as it is. A cancelled one may be partial, hence the
  // check that follows.
  std::vector<records::ProjectFile> files = TRY(collect_project_files(folder, &cancel));
  if (is_set(cancel)) return ProjectSearchResult{};
  const std::vector<std::string> includes = split_patterns(options.include);
  const std::vector<std::string> excludes = split_patterns(options.exclude);
  // With include patterns a file must match at least one, and any matching exclude removes it even
  // then. Filtering comes first because the slots below are tied to the final indexes.
  std::erase_if(files, [&](const records::ProjectFile& file) {
    auto matches = [&](const std::string& pattern) { return search_path_matches(pattern, file.relative); };
    return (!includes.empty() && std::none_of(includes.begin(), includes.end(), matches)) ||
           std::any_of(excludes.begin(), excludes.end(), matches);
  });
  // Sized before the workers start and never resized, so each worker can write its own element
  // without a lock.
  std::vector<std::vector<SearchHit>> slots(files.size());
  std::atomic<std::size_t> found{0};
  // One worker per started group of 16 files, at most four: 10 files get 1, 40 get 3, and 48 or
  // more get 4.
  for_each_index_in_parallel(files.size(), std::min<std::size_t>(kSearchWorkers, files.size() / 16 + 1), [&](std::size_t index) {
    if (is_set(cancel) || found.load(std::memory_order_relaxed) >= kSearchMatchLimit) return false;
    slots[index] = search_file(files[index], needle);
    // Relaxed order is enough, since the counter only decides when to stop. Files already taken
    // are finished, so the total can pass the limit and the merge below cuts it.
    found.fetch_add(slots[index].size(), std::memory_order_relaxed);
    return true;
  });
  if (is_set(cancel)) return ProjectSearchResult{};
  ProjectSearchResult result;
  // Merging by slot restores list order, whichever worker finished first.
  for (std::vector<SearchHit>& slot : slots)
    for (SearchHit& hit : slot) {
      result.matches.push_back(std::move(hit));
      if (result.matches.size() == kSearchMatchLimit) {
        result.truncated = true;
        return result;
      }
    }
  return result;
}

}  // namespace

// Every registry method builds its key here, so "/p/" and "/p" reach the same search.
ProjectSearchRegistry::Key ProjectSearchRegistry::key_of(const std::string& folder, const std::string& search_id) {
  return {folder_key(folder), search_id};
}

CancelFlag ProjectSearchRegistry::register_search(const std::string& folder, const std::string& search_id) {
  CancelFlag flag = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  // A first use creates an empty slot. An occupied one still holds the older search's flag, which
  // must be set before it is replaced, or that search could no longer be stopped.
  CancelFlag& slot = entries_[key_of(folder, search_id)];
  if (slot) slot->store(true);
  slot = flag;
  return flag;
}

void ProjectSearchRegistry::unregister_search(const std::string& folder, const std::string& search_id,
                                              const CancelFlag& flag) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key_of(folder, search_id));
  // Compares the pointers, not the flag values. If search B replaced search A under one key, A's
  // late unregister finds B's flag and leaves it in place.
  if (it != entries_.end() && it->second == flag) entries_.erase(it);
}

void ProjectSearchRegistry::cancel(const std::string& folder, const std::string& search_id) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key_of(folder, search_id));
  if (it == entries_.end()) return;
  // The search holds its own share of the flag, so erasing the entry does not free it. The
  // search's later unregister then finds nothing to remove.
  it->second->store(true);
  entries_.erase(it);
}

// False as soon as cancel has removed the entry, even while the stopped search is still winding
// down.
bool ProjectSearchRegistry::running(const std::string& folder, const std::string& search_id) const {
  std::lock_guard lock(mutex_);
  return entries_.count(key_of(folder, search_id)) > 0;
}

ProjectSearchRegistry& project_search_registry() {
  // Built on first use, which the language makes thread-safe.
  static ProjectSearchRegistry registry;
  return registry;
}

void cancel_project_search_run(const std::string& folder, const std::string& search_id) {
  // Expanded the same way as in search_project; otherwise a folder given as "~/p" would never
  // match its registered key.
  project_search_registry().cancel(expand_home_path(folder), search_id);
}

MatchColumn find_match_column(std::string_view line, std::string_view needle, bool case_sensitive, bool whole_word) {
  std::string lowered;
  std::string_view text = line;
  if (!case_sensitive) {
    // `lowered` lives outside this block because `text` keeps pointing into it for the rest of the
    // function.
    lowered = unicode_lower(line);
    text = lowered;
  }
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t p = text.find(needle, start);
    if (p == std::string_view::npos) return {};
    if (!whole_word ||
        (!is_word_char_at(text, p, true) && !is_word_char_at(text, p + needle.size(), false)))
      return {true, static_cast<std::uint32_t>(p + 1)};
    // Goes on one character after a rejected place, not a whole needle, so overlapping occurrences
    // are tried. For the whole word "foo" in "foobar foo", offset 0 fails on the "b" behind it and
    // offset 7 gives column 8. Stopping at character boundaries keeps the search out of the middle
    // of a UTF-8 sequence.
    start = p + 1;
    while (start < text.size() && !is_char_boundary(text, start)) ++start;
  }
  return {};
}

bool search_path_matches(std::string_view pattern, std::string_view relative) {
  while (pattern.starts_with("./")) pattern.remove_prefix(2);
  // The slash test keeps "src" from matching "srcs/a.c", while "src" itself and "src/a.c" match.
  auto at_or_below = [&](std::string_view base) {
    return relative == base || (relative.size() > base.size() && relative.starts_with(base) &&
                                relative[base.size()] == '/');
  };
  if (pattern.find_first_of("*?") == std::string_view::npos) return at_or_below(pattern);
  if (pattern.ends_with('*')) {
    std::string_view prefix = pattern.substr(0, pattern.size() - 1);
    while (prefix.ends_with('/')) prefix.remove_suffix(1);
    return !prefix.empty() && at_or_below(prefix);
  }
  if (pattern.starts_with('*')) {
    std::string_view rest = pattern.substr(1);
    while (rest.starts_with('/')) rest.remove_prefix(1);
    return relative.find(rest) != std::string_view::npos;
  }
  return relative.find(pattern) != std::string_view::npos;
}

std::optional<std::string> strip_folder_prefix(std::string_view line, std::string_view key) {
  std::size_t start = 0;
  while (start < line.size()) {
    // Gives the byte length of the white space at this position, 0 for none, so characters of
    // several bytes are stepped over whole.
    std::size_t ws = white_space_at(line, start);
    if (ws == 0) break;
    start += ws;
  }
  std::string_view rest = line.substr(start);
  // Taking one character with substr also works when the line ends right after the key: the piece
  // is then empty and does not equal ":". With the key "cwd", " cwd: /p " gives "/p".
  if (!rest.starts_with(key) || rest.substr(key.size(), 1) != ":") return std::nullopt;
  return std::string(trim_unicode_space(rest.substr(key.size() + 1)));
}

Result<ProjectSearchResult> search_project_files(const std::string& folder, const SearchOptions& options,
                                                 const std::atomic<bool>& cancel) {
  const std::string query(trim_unicode_space(options.query));
  if (query.empty() || is_set(cancel)) return ProjectSearchResult{};
  // -z and -n produce the NUL-separated path and line number that read_grep_output expects, so
  // these flags and that parser must change together.
  std::vector<std::string> args{"grep", "-z", "-n"};
  if (!options.case_sensitive) args.push_back("-i");
  if (options.whole_word) args.push_back("-w");
  args.push_back(options.regex ? "-E" : "-F");
  // With -e, a query starting with "-" is still read as a pattern. The "--" after it marks
  // everything further on as paths.
  args.push_back("-e");
  args.push_back(query);
  args.push_back("--");
  for (std::string& pattern : split_patterns(options.include)) args.push_back(std::move(pattern));
  for (const std::string& pattern : split_patterns(options.exclude)) args.push_back(":(exclude)" + pattern);

  // Lowered with the same function find_match_column uses on each line, so both sides agree.
  const Needle needle{options.case_sensitive ? query : unicode_lower(query), options.case_sensitive,
                      options.whole_word};
  std::optional<git::LimitedGitOutput> out = git::git_output_limited(folder, args, kSearchGitOutputLimit, &cancel);
  if (!out) {
    // The in-process search handles plain text alone, so a regular expression ends here with an
    // empty result.
    if (options.regex || is_set(cancel)) return ProjectSearchResult{};
    return search_in_process(folder, options, needle, cancel);
  }
  std::string_view bytes = out->bytes;
  if (out->truncated) {
    // The cut may fall inside a record, so the output is kept up to its last complete line.
    // Without any newline nothing usable is left.
    std::size_t last = bytes.rfind('\n');
    bytes = last == std::string_view::npos ? std::string_view() : bytes.substr(0, last + 1);
  }
  ProjectSearchResult result = read_grep_output(folder, bytes, needle, options.regex);
  result.truncated = result.truncated || out->truncated;
  return result;
}

Result<ProjectSearchResult> search_project(const SearchOptions& options, ProjectSearchRegistry& registry) {
  // Checked before the folder, so a blank query gives an empty result even when the folder does
  // not exist.
  if (trim_unicode_space(options.query).empty()) return ProjectSearchResult{};
  const std::string folder = expand_home_path(options.cwd);
  std::error_code ec;
  if (folder.empty() || !stdfs::is_directory(folder, ec)) return make_error(folder + ": Not a directory");
  // Registered before the work starts, so a cancel can reach it from the first step. Errors come
  // back as values, so the unregister below runs for a failed search too.
  CancelFlag flag = registry.register_search(folder, options.search_id);
  Result<ProjectSearchResult> result = search_project_files(folder, options, *flag);
  registry.unregister_search(folder, options.search_id, flag);
  return result;
}

using namespace commands;

ORVEX_COMMAND(search_project, blocking, params(arg<SearchOptions>("options")),
              [](SearchOptions options) { return search_project(options); });

// Sets the flag and returns without waiting for the search, which stops on its own thread at its
// next check.
ORVEX_COMMAND(cancel_project_search, sync, params(arg<std::string>("cwd"), arg<std::string>("searchId")),
              [](std::string cwd, std::string search_id) { cancel_project_search_run(cwd, search_id); });

}  // namespace orvex::search
