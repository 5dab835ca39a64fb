/*
 * Finds the transcript files under a provider folder and turns them into catalogue entries in
 * three stages. One thread walks the tree and notes files and problems in the order it meets them;
 * several threads then read the files, each writing its summary to the slot of its file; one
 * thread finally goes through the notes and the slots side by side. The slots must therefore match
 * the notes index for index, and this keeps the result independent of which thread ends first. A
 * separate search looks for a single transcript by file name without reading any.
 */
#include "provider_sessions/conversation_walker.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "common/parallel.h"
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
    // lstat describes a link itself, which lets callers recognise and skip it. A failed call still
    // yields an entry, so the walk can report it.
    if (::lstat(entry.path.c_str(), &entry.st) != 0) entry.error = errno;
    out.push_back(std::move(entry));
  }
  ::closedir(dir);
  return true;
}

// Compares whole components: "a/subagents/b" holds "subagents", but "a/my-subagents/b" does not.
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

// When two files give the same key, the later time wins, and at equal times the one inserted last.
// The outcome thus depends on the order of calls, which is why the walk inserts in its own order.
void insert_conversation(ConversationCatalogue& catalogue, ProviderConversation entry) {
  auto it = catalogue.find(entry.key);
  if (it == catalogue.end()) {
    std::string key = entry.key;
    catalogue.emplace(std::move(key), std::move(entry));
  } else if (it->second.updated_at <= entry.updated_at) {
    it->second = std::move(entry);
  }
}

namespace {

// What the walk met, in its order: a diagnostic, or a transcript file to
// read (with the name of its folder and whether it is empty).
struct WalkItem {
  std::string diagnostic;
  fs::path file;
  std::string folder_name;
  bool empty = false;
};

// Goes depth first and appends a subfolder's items at the point where the subfolder was met.
// Problems become items too, so one bad folder does not stop the rest of the walk.
void collect_folder(Provider provider, const fs::path& folder, std::uint8_t depth, std::vector<WalkItem>& items) {
  if (depth > kMaxWalkDepth) {
    items.push_back({"Provider directory exceeds scan depth: " + utf8_lossy(folder.string()), {}, {}, false});
    return;
  }
  std::vector<FolderEntry> entries;
  if (!list_folder(folder, entries)) {
    // Saved at once, because building the message below may make calls that change errno.
    const int error = errno;
    // A missing folder is passed over without a diagnostic: it simply holds no conversations.
    if (error != ENOENT)
      items.push_back({"Could not read " + utf8_lossy(folder.string()) + ": " + std::strerror(error), {}, {}, false});
    return;
  }
  struct stat folder_stat {};
  // stat follows links, as opendir does, so a starting folder that is itself a link is compared by
  // the device of its target. If the call fails, the mount point check is skipped.
  const bool have_folder_stat = ::stat(folder.c_str(), &folder_stat) == 0;
  const std::string folder_name = utf8_lossy(folder.filename().string());
  for (FolderEntry& entry : entries) {
    if (entry.error != 0) {
      items.push_back({std::strerror(entry.error), {}, {}, false});
      continue;
    }
    // Not following links keeps the walk from running in circles or meeting one file under two
    // paths.
    if (S_ISLNK(entry.st.st_mode)) continue;
    if (S_ISDIR(entry.st.st_mode)) {
      // A folder on another device than its parent is a mount point.
      if (have_folder_stat && entry.st.st_dev != folder_stat.st_dev) continue;
      if (provider == Provider::claude && entry.name == "subagents") continue;
      collect_folder(provider, entry.path, static_cast<std::uint8_t>(depth + 1), items);
      continue;
    }
    if (extension_of(entry.name) != "jsonl") continue;
    // The path check matters when the walk starts inside a "subagents" folder; those met on the
    // way down were already skipped above.
    if (provider == Provider::claude && (entry.name.starts_with("agent-") || path_has_component(entry.path, "subagents")))
      continue;
    items.push_back({{}, std::move(entry.path), folder_name, S_ISREG(entry.st.st_mode) && entry.st.st_size == 0});
  }
}

// The line buffers of the reading threads: one per thread at a time, made
// when first wanted and reused from file to file.
class LineBufferPool {
 public:
  // Each buffer gets a pointer to the shared long-line mutex, so the pool must outlive the buffers
  // it hands out. The lock is held only for taking or making a buffer, not while a file is read.
  std::unique_ptr<LineBuffer> take() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return std::make_unique<LineBuffer>(LineBuffer::kDefaultBytes, &long_lines_);
    std::unique_ptr<LineBuffer> buffer = std::move(free_.back());
    free_.pop_back();
    return buffer;
  }
  void give_back(std::unique_ptr<LineBuffer> buffer) {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(buffer));
  }

 private:
  std::mutex mutex_;
  // Held by the one reader whose buffer has grown for a long line.
  std::mutex long_lines_;
  // Declared after the mutexes and so destroyed before them; the buffers here point to
  // `long_lines_`.
  std::vector<std::unique_ptr<LineBuffer>> free_;
};

// The most reading threads; with their buffers they hold 32 MiB, plus one
// line longer than a buffer at a time.
constexpr std::size_t kMaxReadingThreads = 8;

}  // namespace

// The result has one slot per input, in input order. An input with an empty path is not read and
// keeps an empty slot, so callers can pass blanks to keep their indexes aligned.
std::vector<std::optional<records::TranscriptSummary>> summarize_transcript_files(
    Provider provider, const std::vector<TranscriptFile>& files) {
  std::vector<std::optional<records::TranscriptSummary>> summaries(files.size());
  LineBufferPool buffers;
  std::size_t readable = 0;
  for (const TranscriptFile& f : files) readable += f.file.empty() ? 0 : 1;
  // One thread per eight files, up to half the processors and the fixed cap. With 40 files and 16
  // processors that is min(5, 8, 8) = 5. Fewer than eight files give 0, which is raised to 1 at
  // the call below; hardware_concurrency may also return 0, hence the inner max.
  const std::size_t threads = std::min<std::size_t>(
      {readable / 8, std::max(1u, std::thread::hardware_concurrency() / 2), kMaxReadingThreads});
  // The biggest files first, so that no thread is left reading a big one
  // while the others have ended.
  std::vector<std::pair<std::uint64_t, std::size_t>> by_size;
  by_size.reserve(readable);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].file.empty()) continue;
    struct stat st {};
    // Keeps the original index beside the size, as sorting loses the position. A file whose stat
    // fails counts as size 0 and is still tried, among the last.
    by_size.emplace_back(::stat(files[i].file.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0, i);
  }
  std::stable_sort(by_size.begin(), by_size.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for_each_index_in_parallel(by_size.size(), std::max<std::size_t>(threads, 1), [&](std::size_t k) {
    const std::size_t i = by_size[k].second;
    const TranscriptFile& f = files[i];
    std::unique_ptr<LineBuffer> buffer = buffers.take();
    // Each index is written by one task only and the vector does not grow, so the slots need no
    // lock.
    summaries[i] = provider == Provider::codex ? summarize_codex_rollout(f.file, *buffer)
                                               : summarize_claude_transcript(f.file, f.folder_name, *buffer);
    buffers.give_back(std::move(buffer));
    return true;
  });
  return summaries;
}

std::vector<TranscriptFile> collect_transcript_files(Provider provider, const fs::path& folder) {
  std::vector<WalkItem> items;
  collect_folder(provider, folder, 0, items);
  std::vector<TranscriptFile> files;
  for (WalkItem& item : items)
    if (!item.file.empty()) files.push_back({std::move(item.file), std::move(item.folder_name)});
  return files;
}

void walk_conversation_folder(Provider provider, const fs::path& folder, const fs::path& source_root,
                              const std::string& account_id, std::uint8_t depth, ConversationCatalogue& catalogue,
                              std::vector<std::string>& diagnostics) {
  std::vector<WalkItem> items;
  collect_folder(provider, folder, depth, items);
  std::vector<TranscriptFile> files;
  files.reserve(items.size());
  // Diagnostics and empty files go in as blanks instead of being left out; otherwise summaries[i]
  // would no longer belong to items[i].
  for (const WalkItem& item : items) files.push_back(item.empty ? TranscriptFile{} : TranscriptFile{item.file, item.folder_name});
  std::vector<std::optional<records::TranscriptSummary>> summaries = summarize_transcript_files(provider, files);
  const std::string root_text = utf8_lossy(source_root.string());
  for (std::size_t i = 0; i < items.size(); ++i) {
    WalkItem& item = items[i];
    if (item.file.empty()) {
      diagnostics.push_back(std::move(item.diagnostic));
      continue;
    }
    std::optional<records::TranscriptSummary>& summary = summaries[i];
    if (!summary) {
      // An empty file was never read, so its missing summary is no failure and is passed over
      // silently.
      if (!item.empty) diagnostics.push_back("Skipped unreadable or unsupported transcript: " + utf8_lossy(item.file.string()));
      continue;
    }
    ProviderConversation conversation;
    // The key must be built before the id is moved out of the summary two lines below.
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
  // A folder that cannot be listed counts as holding no match, and the search goes on in its
  // siblings.
  if (!list_folder(folder, entries)) return std::nullopt;
  const std::string wanted = std::string(native_id) + ".jsonl";
  for (const FolderEntry& entry : entries) {
    if (entry.error != 0 || S_ISLNK(entry.st.st_mode)) continue;
    if (S_ISDIR(entry.st.st_mode)) {
      if (depth + 1 > kMaxTranscriptSearchDepth) continue;
      if (provider == Provider::claude && entry.name == "subagents") continue;
      // Subfolders are searched as they are met, so the first match in listing order ends the
      // search, even if a later file in this folder would match too.
      if (auto found = find_native_transcript(provider, entry.path, native_id, depth + 1)) return found;
      continue;
    }
    const std::string name = utf8_lossy(entry.name);
    // For Claude the whole name must be the id plus ".jsonl"; otherwise the name only has to end
    // that way, so id "abc" finds "rollout-abc.jsonl".
    if (provider == Provider::claude ? name == wanted : name.ends_with(wanted)) return entry.path;
  }
  return std::nullopt;
}

}  // namespace orvex::provider_sessions
