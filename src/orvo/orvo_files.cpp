/*
 * Resolves, reads and saves the text files of one agent on disk, handing out a content hash with
 * what it reads and accepting one back on a save. Load, read and save share one path: take the
 * process-wide lock, prepare the agent folder, then touch the files inside it. A file path given
 * by the caller must match one of a few fixed shapes before it is used on disk. A save that brings
 * a hash is compared with the present content first, and its answer is the hash to bring next
 * time.
 */
#include "orvo/orvo_files.h"

#include <gnutls/crypto.h>

#include <algorithm>
#include <mutex>
#include <system_error>

#include "common/atomic_file.h"
#include "common/text.h"
#include "common/utf8.h"
#include "records/orvo_index.h"

namespace orvex::orvo {

namespace fs = std::filesystem;

namespace {

// Every call on the agent folders holds this lock for its whole body; the
// legacy index has a lock of its own, always taken inside this one.
std::mutex& agent_files_lock() {
  // Not recursive: the prepare, read and write helpers run while it is held and must not take it
  // themselves.
  static std::mutex lock;
  return lock;
}

bool is_topic_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
         c == '.' || c == '_';
}

// The allowed characters leave out both kinds of slash, and a leading dot is refused as well, so
// neither "../SOUL" nor ".." can pass as a topic.
bool is_topic_name(std::string_view topic) {
  if (topic.empty() || topic.size() > 80 || topic.front() == '.') return false;
  return std::all_of(topic.begin(), topic.end(), is_topic_char);
}

// A missing path and one whose status cannot be had both give false; the callers read that as "not
// there yet".
bool can_examine(const fs::path& path) {
  std::error_code ec;
  (void)fs::status(path, ec);
  return !ec;
}

// An unreadable folder gives an empty list and a failure midway ends the list early, so neither
// makes a load fail. The sort is needed because directory iteration promises no order.
std::vector<std::string> list_topics(const fs::path& memory_dir) {
  std::vector<std::string> topics;
  std::error_code ec;
  fs::directory_iterator it(memory_dir, ec);
  if (ec) return topics;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    // is_regular_file follows links, so a link to a plain file is left out by the second test
    // alone.
    if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec)) continue;
    std::string name = it->path().filename().string();
    // Temporary files left by orvo_agent_write_md end in ".md.tmp" and drop out here.
    if (name.size() < 3 || name.compare(name.size() - 3, 3, ".md") != 0) continue;
    std::string topic = name.substr(0, name.size() - 3);
    if (topic == "archive" || (!topic.empty() && topic.front() == '.')) continue;
    topics.push_back(std::move(topic));
  }
  std::sort(topics.begin(), topics.end());
  return topics;
}

}  // namespace

fs::path orvo_root_folder(const fs::path& app_data) {
  fs::path root = app_data / "orvos";
  fs::path legacy = app_data / "agents";
  std::error_code ec;
  // The outcome of the rename is not reported: the new name is returned even when the move fails
  // or there was nothing to move, and the folder may not exist until orvo_prepare_folder creates
  // it.
  if (!can_examine(root) && fs::is_regular_file(legacy / "index.json", ec)) fs::rename(legacy, root, ec);
  return root;
}

Result<fs::path> orvo_prepare_folder(const fs::path& root, std::string_view orvo_id,
                                     const std::optional<std::string>& legacy_project) {
  // Comes first because the id becomes a folder name below.
  if (!records::valid_agent_id(orvo_id)) return make_error("Not a Orvo id");
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return make_error(path_error_text(root.string(), ec));
  fs::path dir = root / std::string(orvo_id);
  if (legacy_project && !trim_unicode_space(*legacy_project).empty()) {
    TRY_STATUS(records::carry_over_legacy_agent(root, orvo_id, *legacy_project));
  }
  // Creates the agent folder too, as the parent of `memory`; folders that already exist are no
  // error.
  fs::create_directories(dir / "memory", ec);
  if (ec) return make_error(path_error_text(dir.string(), ec));
  fs::path memory = dir / "MEMORY.md";
  if (!can_examine(memory)) TRY_STATUS(orvo_agent_write_md(memory, ""));
  return dir;
}

Result<fs::path> orvo_agent_file_path(const fs::path& agent_dir, std::string_view path) {
  if (path == "SOUL.md" || path == "MEMORY.md" || path == "habits.json") return agent_dir / std::string(path);
  constexpr std::string_view prefix = "memory/";
  constexpr std::string_view suffix = ".md";
  // Prefix and suffix take 10 characters, so "memory/.md" is too short and the two cannot overlap.
  // "memory/a.md" has 11 and leaves the topic "a"; "memory/a/b.md" leaves "a/b", which the slash
  // rules out.
  if (path.size() > prefix.size() + suffix.size() && path.substr(0, prefix.size()) == prefix &&
      path.substr(path.size() - suffix.size()) == suffix) {
    std::string_view topic = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    if (is_topic_name(topic)) return agent_dir / "memory" / (std::string(topic) + ".md");
  }
  return make_error("Not an agent file: " + std::string(path));
}

Result<std::optional<std::string>> orvo_read_text_if_exists(const fs::path& file) {
  auto bytes = read_file_if_exists(file);
  if (!bytes.ok()) return make_error(path_error_text(file.string(), std::make_error_code(std::errc::io_error)));
  if (!*bytes) return std::optional<std::string>();
  if (!is_valid_utf8(**bytes)) return make_error(file.string() + ": stream did not contain valid UTF-8");
  return std::move(bytes).value();
}

std::string orvo_content_hash(std::string_view bytes) {
  unsigned char digest[32] = {};
  gnutls_hash_fast(GNUTLS_DIG_SHA256, bytes.data(), bytes.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (unsigned char b : digest) {
    // High half first: byte 0x3f adds "3" and then "f", so 32 bytes fill the 64 reserved
    // characters.
    out += kHex[b >> 4];
    out += kHex[b & 0xf];
  }
  return out;
}

Status orvo_agent_write_md(const fs::path& target, std::string_view bytes) {
  fs::path temp = target;
  // Replaces the last extension: MEMORY.md goes through MEMORY.md.tmp, habits.json through
  // habits.md.tmp. The name is fixed for a target, so two writers of one file must not overlap;
  // load, read and save ensure that among themselves by holding the lock.
  temp.replace_extension(".md.tmp");
  return write_file_atomically(target, bytes, temp);
}

Result<OrvoFiles> orvo_agent_load(const fs::path& root, std::string_view orvo_id,
                                  const std::optional<std::string>& legacy_project) {
  std::lock_guard guard(agent_files_lock());
  fs::path dir = TRY(orvo_prepare_folder(root, orvo_id, legacy_project));
  fs::path memory_path = dir / "MEMORY.md";
  auto soul = TRY(orvo_read_text_if_exists(dir / "SOUL.md"));
  auto memory = TRY(orvo_read_text_if_exists(memory_path));
  OrvoFiles files;
  files.id = std::string(orvo_id);
  files.dir = dir.string();
  // Must come before the next line moves the text away. A missing SOUL.md gets the hash of an
  // empty text, while `soul` itself stays unset.
  files.soul_hash = orvo_content_hash(soul ? *soul : std::string());
  files.soul = std::move(soul);
  files.memory = memory ? std::move(*memory) : std::string();
  files.memory_hash = orvo_content_hash(files.memory);
  files.memory_path = memory_path.string();
  files.topics = list_topics(dir / "memory");
  return files;
}

Result<OrvoFileText> orvo_agent_read_file(const fs::path& root, std::string_view orvo_id,
                                          const std::optional<std::string>& legacy_project, std::string_view path) {
  std::lock_guard guard(agent_files_lock());
  fs::path dir = TRY(orvo_prepare_folder(root, orvo_id, legacy_project));
  fs::path file = TRY(orvo_agent_file_path(dir, path));
  OrvoFileText out;
  out.text = TRY(orvo_read_text_if_exists(file));
  out.hash = orvo_content_hash(out.text ? *out.text : std::string());
  return out;
}

Result<std::string> orvo_agent_save_file(const fs::path& root, std::string_view orvo_id,
                                         const std::optional<std::string>& legacy_project, std::string_view path,
                                         std::string_view text, const std::optional<std::string>& expected_hash) {
  // Counts bytes, not characters: 262144 still passes, 262145 does not.
  if (text.size() > kMaxAgentFileBytes) return make_error(std::string(path) + " is too large");
  std::lock_guard guard(agent_files_lock());
  fs::path dir = TRY(orvo_prepare_folder(root, orvo_id, legacy_project));
  fs::path file = TRY(orvo_agent_file_path(dir, path));
  // Comparing and writing under one hold of the lock keeps another save from slipping in between.
  // A missing file counts as empty, so the hash that a read gave for it still matches; without an
  // expected hash the file is replaced unconditionally.
  if (expected_hash) {
    auto current = TRY(orvo_read_text_if_exists(file));
    if (*expected_hash != orvo_content_hash(current ? *current : std::string())) return make_error("conflict");
  }
  TRY_STATUS(orvo_agent_write_md(file, text));
  return orvo_content_hash(text);
}

}  // namespace orvex::orvo
