/*
 * Answers questions about paths for the worktree code: containment, sameness, links on the way,
 * equal content, and a folder name for a branch. Containment and sameness first turn each path
 * into canonical text and then compare plain strings. The link walk and the content comparison
 * instead look at entries without following links, and report trouble through their return value
 * rather than as an error.
 */
#include "worktrees/path_rules.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <iterator>
#include <system_error>

#include "common/unicode.h"
#include "common/utf8.h"

namespace orvex::worktrees {

std::string resolved_path_text(const std::filesystem::path& path) {
  std::error_code ec;
  auto canonical = std::filesystem::canonical(path, ec);
  return ec ? path.string() : canonical.string();
}

namespace {

enum class Entry { missing, file, other, failed };

// Sorts an entry without following links, so a link is "other" even when it points to a regular
// file. Absence is kept apart from a failed look, because only absence on both sides may count as
// equal.
Entry look_at(const std::filesystem::path& path) {
  std::error_code ec;
  auto status = std::filesystem::symlink_status(path, ec);
  if (ec) return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ? Entry::missing
                                                                                                   : Entry::failed;
  if (status.type() == std::filesystem::file_type::not_found) return Entry::missing;
  return status.type() == std::filesystem::file_type::regular ? Entry::file : Entry::other;
}

std::optional<std::string> read_whole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end of the file is the normal way out; only a real read error discards the bytes,
  // so a partly read file is not taken for its full content.
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

bool path_has_link(const std::filesystem::path& root, std::string_view relative) {
  std::filesystem::path walk = root;
  std::size_t start = 0;
  // The last part sets the start one past the length, which ends the loop. Empty parts are
  // skipped: "a//b" checks root/a and then root/a/b.
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    std::string_view part = relative.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    walk /= std::string(part);
    std::error_code ec;
    auto status = std::filesystem::symlink_status(walk, ec);
    // Nothing can lie below a missing part, so the walk ends without a link; any other error
    // counts as a link, which makes callers refuse the path.
    if (ec) return !(ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory);
    if (status.type() == std::filesystem::file_type::not_found) return false;
    if (status.type() == std::filesystem::file_type::symlink) return true;
  }
  return false;
}

bool listed_files_differ(const std::filesystem::path& first, const std::filesystem::path& second,
                         const std::vector<std::string>& relatives) {
  for (const std::string& relative : relatives) {
    if (path_has_link(first, relative) || path_has_link(second, relative)) continue;
    Entry a = look_at(first / relative);
    Entry b = look_at(second / relative);
    if (a == Entry::missing && b == Entry::missing) continue;
    // Both being missing was dealt with above, so what remains is one side missing, a folder, a
    // link or a failed look, and each of these counts as a difference.
    if (a != Entry::file || b != Entry::file) return true;
    auto left = read_whole(first / relative);
    auto right = read_whole(second / relative);
    if (!left || !right || *left != *right) return true;
  }
  return false;
}

bool resolved_text_within(std::string_view folder, std::string_view path) {
  if (folder == path) return true;
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  // The character after the folder must be a slash, so "/w/app" contains "/w/app/src" but not
  // "/w/app2". For the folder "/" the stripped text is empty and the path's own leading slash
  // satisfies the test.
  return path.size() > folder.size() && path[folder.size()] == '/' && path.compare(0, folder.size(), folder) == 0;
}

bool path_is_within(const std::filesystem::path& folder, const std::filesystem::path& path) {
  return resolved_text_within(resolved_path_text(folder), resolved_path_text(path));
}

bool same_path(const std::filesystem::path& first, const std::filesystem::path& second) {
  return resolved_path_text(first) == resolved_path_text(second);
}

// Different branches can share a name: "fix/a" and "fix-a" both give "fix-a", so callers must
// check whether the folder is taken.
std::string worktree_folder_name(std::string_view branch) {
  std::string name;
  name.reserve(branch.size());
  std::size_t i = 0;
  while (i < branch.size()) {
    // The minimum of one byte keeps the loop moving if the sequence length comes back as 0. A
    // whole character is replaced at once, so a three-byte "€" becomes a single "-".
    std::size_t length = std::max<std::size_t>(1, utf8_sequence_length(branch, i));
    if (is_word_char_at(branch, i, false)) name.append(branch.substr(i, length));
    else name += '-';
    i += length;
  }
  return name;
}

}  // namespace orvex::worktrees
