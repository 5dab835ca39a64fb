// The agent folders of the orvos: one folder of plain files per orvo under
// `orvos` in the application-data folder (SOUL.md, MEMORY.md, memory/*.md and
// habits.json), read and saved whole with SHA-256 content hashes so that two
// editors never overwrite each other unseen.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/record.h"

namespace orvex::orvo {

inline constexpr size_t kMaxAgentFileBytes = 262144;

// The answer of `orvo_load`.
struct OrvoFiles {
  std::string id;
  std::string dir;
  std::optional<std::string> soul;
  std::string soul_hash;
  std::string memory;
  std::string memory_hash;
  std::string memory_path;
  std::vector<std::string> topics;
};

// The answer of `orvo_read`: the text (nothing when the file is missing) and
// its content hash.
struct OrvoFileText {
  std::optional<std::string> text;
  std::string hash;
};

ORVEX_JSON_RECORD(OrvoFiles,
    json::field("id", &OrvoFiles::id),
    json::field("dir", &OrvoFiles::dir),
    json::field("soul", &OrvoFiles::soul),
    json::field("soulHash", &OrvoFiles::soul_hash),
    json::field("memory", &OrvoFiles::memory),
    json::field("memoryHash", &OrvoFiles::memory_hash),
    json::field("memoryPath", &OrvoFiles::memory_path),
    json::field("topics", &OrvoFiles::topics));
ORVEX_JSON_RECORD(OrvoFileText,
    json::field("text", &OrvoFileText::text),
    json::field("hash", &OrvoFileText::hash));

// `orvos` inside `app_data`, after moving a legacy `agents` folder (one that
// holds an index.json) to that name when `orvos` is not there yet.
std::filesystem::path orvo_root_folder(const std::filesystem::path& app_data);

// Checks the id, carries a legacy agent folder over when `legacy_project` is
// not blank, and makes sure the folder, its `memory` subfolder and MEMORY.md
// exist; gives the agent folder.
Result<std::filesystem::path> orvo_prepare_folder(const std::filesystem::path& root, std::string_view orvo_id,
                                                  const std::optional<std::string>& legacy_project);

// The full path of an agent file path ("SOUL.md", "MEMORY.md", "habits.json"
// or "memory/{topic}.md"), or "Not an agent file: {path}".
Result<std::filesystem::path> orvo_agent_file_path(const std::filesystem::path& agent_dir, std::string_view path);

// The file as UTF-8 text; nothing when it does not exist.
Result<std::optional<std::string>> orvo_read_text_if_exists(const std::filesystem::path& file);

// 64 lower-case hexadecimal digits of the SHA-256 digest of `bytes`.
std::string orvo_content_hash(std::string_view bytes);

// Writes the whole file through "{stem}.md.tmp" beside it, flushed, then
// renamed over the target.
Status orvo_agent_write_md(const std::filesystem::path& target, std::string_view bytes);

Result<OrvoFiles> orvo_agent_load(const std::filesystem::path& root, std::string_view orvo_id,
                                  const std::optional<std::string>& legacy_project);
Result<OrvoFileText> orvo_agent_read_file(const std::filesystem::path& root, std::string_view orvo_id,
                                          const std::optional<std::string>& legacy_project, std::string_view path);
Result<std::string> orvo_agent_save_file(const std::filesystem::path& root, std::string_view orvo_id,
                                         const std::optional<std::string>& legacy_project, std::string_view path,
                                         std::string_view text, const std::optional<std::string>& expected_hash);

}  // namespace orvex::orvo

