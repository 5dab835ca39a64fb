#include "provider_sessions/conversation_walker.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/utf8.h"
#include "provider_sessions/claude_transcript.h"
#include "provider_sessions/codex_rollout.h"

namespace orvex::provider_sessions {

namespace fs = std::filesystem;

namespace {

// One entry of a folder listing, read without following links.
struct FolderEntry {
  std::string name;
  fs::path path;
  struct stat st {};
  int error = 0;  // errno of a failed lstat
};

// Lists a folder in the order the system gives; false with errno set when
// the folder cannot be opened.
bool list_folder(const fs::path& folder, std::vector<FolderEntry>& out) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  while (dirent* ent = ::readdir(dir)) {
    if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
    FolderEntry entry;
    entry.name = ent->d_name;
    entry.path = folder / entry.name;
    if (::lstat(entry.path.c_str(), &entry.st) != 0) entry.error = errno;
    out.push_back(std::move(entry));
  }
  ::closedir(dir);
  return true;
}

bool path_has_component(const fs::path& path, std::string_view name) {
  for (const fs::path& part : path)
    if (part == name) return true;
  return false;
}

// The text after the last '.' of a name, or nothing (".jsonl" has none).
std::string_view extension_of(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

}  // namespace

void insert_conversation(ConversationCatalogue& catalogue, ProviderConversation entry) {
  auto it = catalogue.find(entry.key);
  if (it == catalogue.end()) {
    std::string key = entry.key;
    catalogue.emplace(std::move(key), std::move(entry));
  } else if (it->second.updated_at <= entry.updated_at) {
    it->second = std::move(entry);
  }
}

void walk_conversation_folder(Provider provider, const fs::path& folder, const fs::path& source_root,
                              const std::string& account_id, std::uint8_t depth, ConversationCatalogue& catalogue,
                              std::vector<std::string>& diagnostics) {
  if (depth > kMaxWalkDepth) {
    diagnostics.push_back("Provider directory exceeds scan depth: " + utf8_lossy(folder.string()));
    return;
  }
  std::vector<FolderEntry> entries;
  if (!list_folder(folder, entries)) {
    const int error = errno;
    if (error != ENOENT) diagnostics.push_back("Could not read " + utf8_lossy(folder.string()) + ": " + std::strerror(error));
    return;
  }
  struct stat folder_stat {};
  const bool have_folder_stat = ::stat(folder.c_str(), &folder_stat) == 0;
  const std::string root_text = utf8_lossy(source_root.string());
  for (FolderEntry& entry : entries) {
    if (entry.error != 0) {
      diagnostics.push_back(std::strerror(entry.error));
      continue;
    }
    if (S_ISLNK(entry.st.st_mode)) continue;
    if (S_ISDIR(entry.st.st_mode)) {
      // A folder on another device than its parent is a mount point.
      if (have_folder_stat && entry.st.st_dev != folder_stat.st_dev) continue;
      if (provider == Provider::claude && entry.name == "subagents") continue;
      walk_conversation_folder(provider, entry.path, source_root, account_id, static_cast<std::uint8_t>(depth + 1),
                               catalogue, diagnostics);
      continue;
    }
    if (extension_of(entry.name) != "jsonl") continue;
    std::optional<records::TranscriptSummary> summary;
    if (provider == Provider::codex) {
      summary = summarize_codex_rollout(entry.path);
    } else {
      if (entry.name.starts_with("agent-") || path_has_component(entry.path, "subagents")) continue;
      summary = summarize_claude_transcript(entry.path, utf8_lossy(folder.filename().string()));
    }
    if (!summary) {
      if (S_ISREG(entry.st.st_mode) && entry.st.st_size == 0) continue;
      diagnostics.push_back("Skipped unreadable or unsupported transcript: " + utf8_lossy(entry.path.string()));
      continue;
    }
    ProviderConversation conversation;
    conversation.key = records::conversation_source_key(provider, root_text, summary->id);
    conversation.provider = provider;
    conversation.native_id = std::move(summary->id);
    conversation.source_root = root_text;
    conversation.provider_account_id = account_id;
    conversation.title = std::move(summary->title);
    conversation.cwd = std::move(summary->cwd);
    conversation.updated_at = summary->sort_time;
    insert_conversation(catalogue, std::move(conversation));
  }
}

std::optional<fs::path> find_native_transcript(Provider provider, const fs::path& folder, std::string_view native_id,
                                               unsigned depth) {
  std::vector<FolderEntry> entries;
  if (!list_folder(folder, entries)) return std::nullopt;
  const std::string wanted = std::string(native_id) + ".jsonl";
  for (const FolderEntry& entry : entries) {
    if (entry.error != 0 || S_ISLNK(entry.st.st_mode)) continue;
    if (S_ISDIR(entry.st.st_mode)) {
      if (depth + 1 > kMaxTranscriptSearchDepth) continue;
      if (provider == Provider::claude && entry.name == "subagents") continue;
      if (auto found = find_native_transcript(provider, entry.path, native_id, depth + 1)) return found;
      continue;
    }
    const std::string name = utf8_lossy(entry.name);
    if (provider == Provider::claude ? name == wanted : name.ends_with(wanted)) return entry.path;
  }
  return std::nullopt;
}

}  // namespace orvex::provider_sessions
