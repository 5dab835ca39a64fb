/*
 * Copies one chat from a source account's folder to a target account's. It first locates the chat
 * and compares it with any copy in the target, and refuses before changing anything there if the
 * two have diverged. Then it brings over the companion folder, whole or merged, and finally the
 * chat file. Temporary names beside the destination, followed by a rename, keep half-written
 * results from appearing under the final names.
 */
#include "provider_sessions/claude_chat_copy.h"

#include "commands/command.h"
#include "common/atomic_file.h"
#include "common/uuid.h"
#include "provider_sessions/account_home.h"
#include "provider_sessions/codex_thread_files.h"

namespace orvex::provider_sessions {
namespace fs = std::filesystem;

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Accepts only the 36-character form with dashes at 8, 13, 18 and 23. claude_copy_session builds
// file names from the id, and this form rules out path separators and dots.
bool is_uuid_text(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? id[i] != '-' : !is_hex(id[i])) return false;
  }
  return true;
}

Error fs_failure(const std::error_code& ec) { return make_error(fs_error_text(ec)); }

// Copies `source` to "{destination}.tmp-{token}" beside it, then renames it
// over `destination`; the temporary entry is removed on failure.
Status place_file(const fs::path& source, const fs::path& destination, std::string_view token) {
  // The temporary file sits in the destination's own folder, so the rename stays within one
  // directory and replaces the old file in one step.
  fs::path temp(destination.native() + ".tmp-" + std::string(token));
  std::error_code ec;
  fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(temp, destination, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return fs_failure(ec);
  }
  return ok_status();
}

// Shared walk of both tree copies: makes `destination`, then hands each entry and its new path to
// one of the callbacks. The folder callback recurses, and the first failure ends the walk with
// whatever was already copied left in place.
template <class OnFile, class OnFolder>
Status walk_folder(const fs::path& source, const fs::path& destination, OnFile on_file, OnFolder on_folder) {
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return fs_failure(ec);
  fs::directory_iterator it(source, ec);
  if (ec) return fs_failure(ec);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fs_failure(ec);
    auto type = it->symlink_status(ec).type();
    if (ec) return fs_failure(ec);
    // Links are skipped before the folder test, so the walk neither leaves the tree nor loops
    // through a link back to a parent.
    if (type == fs::file_type::symlink) continue;
    fs::path to = destination / it->path().filename();
    TRY_STATUS(type == fs::file_type::directory ? on_folder(it->path(), to) : on_file(it->path(), to));
  }
  // A failed increment turns the iterator into the end iterator and leaves the loop, so without
  // this check a broken listing would pass as complete.
  if (ec) return fs_failure(ec);
  return ok_status();
}

}  // namespace

Result<std::optional<fs::path>> find_project_holding(const fs::path& projects, const std::string& chat_name) {
  std::error_code ec;
  fs::directory_iterator it(projects, ec);
  if (ec) return fs_failure(ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // A separate error code, because the loop condition tests `ec` and one unreadable entry must
    // not stop the search.
    std::error_code e;
    if (fs::is_regular_file(it->path() / chat_name, e)) return std::optional<fs::path>(it->path());
  }
  return std::optional<fs::path>();
}

// "/home/me/my.app" gives "-home-me-my-app". The result is not reversible, since "/a/b" and "/a-b"
// give the same name.
std::string claude_project_folder_name(std::string_view working_folder) {
  std::string out;
  for (std::size_t i = 0; i < working_folder.size();) {
    unsigned char c = static_cast<unsigned char>(working_folder[i]);
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    out.push_back(alnum ? static_cast<char>(c) : '-');
    std::size_t len = 1;
    // The lead byte tells how many bytes to step over, so a two-byte "é" yields one "-". The step
    // is capped at the end of the text in case the last character is cut short.
    if (c >= 0xC0) len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;  // one "-" per character
    i += std::min(len, working_folder.size() - i);
  }
  return out;
}

// Overwrites files that already exist and does not clean up after a failure; claude_copy_session
// therefore points it at a temporary folder.
Status copy_folder_tree(const fs::path& source, const fs::path& destination) {
  return walk_folder(
      source, destination,
      [](const fs::path& from, const fs::path& to) -> Status {
        std::error_code ec;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        return ec ? Status(fs_failure(ec)) : ok_status();
      },
      [](const fs::path& from, const fs::path& to) { return copy_folder_tree(from, to); });
}

Status merge_folder_tree(const fs::path& source, const fs::path& destination, std::string_view token) {
  return walk_folder(
      source, destination,
      [token](const fs::path& from, const fs::path& to) -> Status {
        std::error_code ec;
        // The entry itself is examined, so even a link with a missing target counts as present and
        // is kept.
        if (fs::symlink_status(to, ec).type() != fs::file_type::not_found && !ec) return ok_status();
        return place_file(from, to, token);
      },
      [token](const fs::path& from, const fs::path& to) { return merge_folder_tree(from, to, token); });
}

Status claude_copy_session(const fs::path& source_home, const fs::path& target_home, std::string_view session_id,
                           std::string_view working_folder) {
  if (!is_uuid_text(session_id)) return make_error("Invalid Claude session id");
  std::error_code ec;
  fs::path projects = fs::canonical(source_home / "projects", ec);
  if (ec) return make_error("The source account has no saved Claude chats");
  fs::path target = fs::canonical(target_home, ec);
  if (ec) return make_error("The target account has no Claude profile folder yet; sign in to it first");
  // Both paths are canonical, so two spellings of one folder, or a link to it, are recognised as
  // the same account.
  if (fs::path source = fs::canonical(source_home, ec); !ec && source == target)
    return make_error("The source and target accounts are the same");

  const std::string chat_name = std::string(session_id) + ".jsonl";
  std::optional<fs::path> project;
  // The folder name derived from the working folder is tried first; if the chat is not there,
  // every project folder is searched, so a wrong working folder does not prevent the copy.
  if (fs::path guess = projects / claude_project_folder_name(working_folder); fs::is_regular_file(guess / chat_name, ec))
    project = guess;
  if (!project) project = TRY(find_project_holding(projects, chat_name));
  if (!project) return make_error("This chat was not found in the source account");
  fs::path chat = fs::canonical(*project / chat_name, ec);
  if (ec) return fs_failure(ec);
  // The chat path has its links resolved, so a chat that really lies elsewhere is refused here.
  if (!path_within(chat, projects)) return make_error("The chat file is outside the source account's projects folder");
  if (!project->has_filename()) return make_error("Invalid project folder");

  // Keeps the name of the project folder where the chat was found, which may differ from the one
  // derived from the working folder.
  fs::path target_project = target / "projects" / project->filename();
  fs::path target_chat = target_project / chat_name;
  bool write_chat = true;
  if (std::error_code e; fs::exists(target_chat, e)) {
    auto theirs = read_file_if_exists(target_chat);
    auto ours = read_file_if_exists(chat);
    if (!theirs.ok()) return make_error(theirs.error());
    if (!ours.ok()) return make_error(ours.error());
    const std::string& t = theirs->value_or(std::string());
    const std::string& s = ours->value_or(std::string());
    // Equal contents need no write. A target holding "A B" against a source of "A B C" is an
    // earlier state and may be replaced; a target that is longer or differs anywhere is refused.
    // This happens before any folder is created in the target.
    if (t == s) write_chat = false;
    else if (!(t.size() < s.size() && s.compare(0, t.size(), t) == 0))
      return make_error("The target account already has a different version of this chat");
  }

  fs::create_directories(target_project, ec);
  if (ec) return fs_failure(ec);
  // One fresh token per call marks the temporary names, so two copies running at once do not share
  // them.
  const std::string token = new_uuid_v4();
  fs::path companion = *project / std::string(session_id);
  // The companion folder is optional, and it is handled even when the chat file itself is already
  // identical.
  if (fs::is_directory(companion, ec)) {
    fs::path target_companion = target_project / std::string(session_id);
    std::error_code e;
    if (fs::symlink_status(target_companion, e).type() == fs::file_type::not_found) {
      // With no companion in the target, the tree is built under a temporary name and renamed once
      // complete; on failure the partial tree is removed.
      fs::path temp = target_project / (std::string(session_id) + ".tmp-" + token);
      Status copied = copy_folder_tree(companion, temp);
      if (copied.ok()) {
        fs::rename(temp, target_companion, e);
        if (e) copied = fs_failure(e);
      }
      if (!copied.ok()) {
        std::error_code ignored;
        fs::remove_all(temp, ignored);
        return copied;
      }
    } else {
      TRY_STATUS(merge_folder_tree(companion, target_companion, token));
    }
  }
  // Written only after the companion step succeeded, so a failure there leaves the target's chat
  // file as it was. A repeated call then adds the companion files still lacking.
  if (write_chat) TRY_STATUS(place_file(chat, target_chat, token));
  return ok_status();
}

namespace {

using namespace orvex::commands;

// Both accounts are resolved as Claude accounts, and "default" is a valid choice for either. `cwd`
// only helps to find the chat's project folder.
ORVEX_COMMAND(claude_copy_session, blocking,
              params(arg<std::string>("fromAccount"), arg<std::string>("toAccount"), arg<std::string>("sessionId"),
                     arg<std::string>("cwd")),
              [](std::string from, std::string to, std::string session_id, std::string cwd) -> Status {
                fs::path source = TRY(provider_account_home(records::Provider::claude, from));
                fs::path target = TRY(provider_account_home(records::Provider::claude, to));
                return claude_copy_session(source, target, session_id, cwd);
              });

}  // namespace

}  // namespace orvex::provider_sessions
