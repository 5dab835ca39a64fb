#include "records/orvo_index.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "common/atomic_file.h"
#include "common/text.h"
#include "json/codec.h"

namespace orvex::records {

namespace fs = std::filesystem;

AgentIndex read_agent_index_or_empty(const fs::path& index_path) {
  auto text = read_file_if_exists(index_path);
  if (!text.ok() || !*text) return {};
  auto index = json::from_json<AgentIndex>(**text);
  if (!index.ok()) return {};
  return std::move(index).value();
}

Status write_agent_index(const fs::path& index_path, const AgentIndex& index) {
  std::string text = TRY(json::to_pretty_json(index));
  return write_file_atomically(index_path, text);
}

bool valid_agent_id(std::string_view id) {
  if (id.empty()) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

Status carry_over_legacy_agent(const fs::path& orvos_dir, std::string_view orvo_id,
                               std::string_view legacy_project) {
  if (trim_unicode_space(legacy_project).empty()) return ok_status();
  static std::mutex lock;
  std::lock_guard guard(lock);

  fs::path index_path = orvos_dir / "index.json";
  AgentIndex index = read_agent_index_or_empty(index_path);
  auto fits = [&](const AgentEntry& e) {
    return valid_agent_id(e.id) &&
           std::find(e.projects.begin(), e.projects.end(), legacy_project) != e.projects.end();
  };
  auto it = std::find_if(index.agents.begin(), index.agents.end(), fits);
  if (it == index.agents.end()) return ok_status();

  fs::path from = orvos_dir / it->id;
  fs::path to = orvos_dir / std::string(orvo_id);
  index.agents.erase(it);

  std::error_code ec;
  bool target_exists = fs::exists(fs::symlink_status(to, ec));
  if (!target_exists && fs::is_directory(fs::symlink_status(from, ec)) && from != to) {
    fs::rename(from, to, ec);
    if (ec) return make_error(path_error_text(to.string(), ec));
  }
  return write_agent_index(index_path, index);
}

}  // namespace orvex::records
