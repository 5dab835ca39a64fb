// Text search over a project's files: one git grep over the tracked files
// when git can search the folder, else an in-process plain-text search over
// the project file list. Every search runs under a (folder, search id) key in
// a process-wide registry, so the front end can stop a search it no longer
// needs, and a new search under the same key stops the older one.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"
#include "records/file_records.h"
#include "records/search_records.h"

namespace orvex::search {

inline constexpr std::size_t kSearchMatchLimit = 500;
inline constexpr std::size_t kSearchGitOutputLimit = 4'194'304;
inline constexpr std::uintmax_t kSearchFileSizeLimit = 524'288;

// A search's cancel flag: false at start, set once, never reset.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// The running searches by (folder compared as a path, search id).
class ProjectSearchRegistry {
 public:
  // A new flag under the key; a flag the key held before is set (its search
  // stops) and replaced.
  CancelFlag register_search(const std::string& folder, const std::string& search_id);
  // Removes the key's entry only while it still holds this very flag.
  void unregister_search(const std::string& folder, const std::string& search_id, const CancelFlag& flag);
  // Removes the key's entry and sets its flag; an unknown key changes nothing.
  void cancel(const std::string& folder, const std::string& search_id);
  // Whether a search runs under the key.
  bool running(const std::string& folder, const std::string& search_id) const;

 private:
  using Key = std::pair<std::string, std::string>;
  static Key key_of(const std::string& folder, const std::string& search_id);
  mutable std::mutex mutex_;
  std::map<Key, CancelFlag> entries_;
};

// The process-wide registry the commands use.
ProjectSearchRegistry& project_search_registry();

// The registry's cancel of `folder` ("~" expanded) and `search_id`.
void cancel_project_search_run(const std::string& folder, const std::string& search_id);

struct MatchColumn {
  bool found = false;
  std::uint32_t column = 1;  // 1-based byte column in the searched text
};
// The first occurrence of `needle` in `line` (lower-cased first unless
// `case_sensitive`; the needle must already be in the searched case). With
// `whole_word`, only an occurrence with no letter, digit or "_" just before
// or after it counts.
MatchColumn find_match_column(std::string_view line, std::string_view needle, bool case_sensitive, bool whole_word);

// Whether an include or exclude pattern of the in-process search matches the
// relative path: a plain name matches the path and everything below it,
// "dir/*" everything under dir, "*.ext" the ending at any depth.
bool search_path_matches(std::string_view pattern, std::string_view relative);

// The rest of the line after "{key}:", trimmed, when the line (leading
// white space aside) begins so; else nothing.
std::optional<std::string> strip_folder_prefix(std::string_view line, std::string_view key);

// The search itself, in the expanded `folder`; an empty result once `cancel`
// is set. Fails only when the in-process search cannot list the folder.
Result<records::ProjectSearchResult> search_project_files(const std::string& folder,
                                                          const records::SearchOptions& options,
                                                          const std::atomic<bool>& cancel);

// The command's body: a blank query answers an empty result at once; a
// folder that is not one fails with "{folder}: Not a directory"; otherwise
// the search runs registered under its key in `registry`.
Result<records::ProjectSearchResult> search_project(const records::SearchOptions& options,
                                                    ProjectSearchRegistry& registry = project_search_registry());

}  // namespace orvex::search
