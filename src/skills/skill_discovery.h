// Skill discovery: every agent tool's skill folders of one project (and of
// the home folder), and the skills of enabled Claude Code plugins, in one
// flat catalog. Only reads the file system; nothing is kept between calls.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/file_records.h"

namespace orvex::skills {

using SkillRecord = records::SkillEntry;

inline constexpr std::size_t kMaxSkills = 5000;
inline constexpr std::size_t kSkillReadLimit = 16384;

// Where discovery looks beyond the project folder.
struct SkillPlaces {
  std::optional<std::string> home;          // none: the home rows and plugins are left out
  std::filesystem::path managed_settings;   // Claude Code's managed settings folder
  std::filesystem::path devin_config_root;  // joined with "devin/skills" (the last home row)
};

// The places of this process: the resolved home folder, "/etc/claude-code",
// and $APPDATA when set, else $XDG_CONFIG_HOME (default ~/.config).
SkillPlaces default_skill_places();

// The catalog for `cwd` ("~" expanded), sorted by name, at most 5000 skills;
// the first folder that yields a name wins. Skills whose instruction file
// matches an entry of `disabled_paths` are left out.
std::vector<SkillRecord> discover_skills(const std::string& cwd, const std::vector<std::string>& disabled_paths,
                                         const SkillPlaces& places);

// The skills of one folder's direct sub-folders, in listing order.
std::vector<SkillRecord> read_skill_folder(const std::filesystem::path& folder, std::string_view scope,
                                           std::string_view source);

// The comparison text of a path: forward slashes, no "//?/" prefix, no
// doubled slashes. Case is kept: paths compare exactly here.
std::string normalize_skill_path_key(std::string_view path);

// The skill name of a folder name: ASCII letters lower-cased, digits kept,
// each run of other characters one "-", at most 64 bytes; "" when nothing is left.
std::string skill_folder_slug(std::string_view name);

// The name and description of an instruction file's front matter (the text
// after any byte-order mark); no name when it is missing or breaks the rules.
struct SkillFrontMatter {
  std::optional<std::string> name;
  std::string description;
};
SkillFrontMatter read_skill_front_matter(std::string_view text);

// The value of `enabledPlugins[plugin_id]` in a Claude settings file, when it
// is a boolean.
std::optional<bool> read_plugin_enabled_flag(const std::filesystem::path& file, std::string_view plugin_id);

}  // namespace orvex::skills
