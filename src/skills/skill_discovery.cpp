/*
 * Builds one skill list by reading tool folders in a fixed order, where the earlier folder wins a
 * name. discover_skills hands the tool folders to Catalog::scan, which skips one already visited
 * under another path. read_skill_folder turns sub-folders into records from the head of their
 * instruction file, named by the front matter or else by the folder's slug. Catalog::add then
 * drops disabled skills and names already taken. Plugin skills come last, from the
 * installed-plugins list filtered through the settings files, and carry the plugin name as a
 * prefix. Files that cannot be read or parsed are passed over, with no error reported to the
 * caller.
 */
#include "skills/skill_discovery.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>
#include <system_error>

#include "common/atomic_file.h"
#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "fs/file_helpers.h"
#include "json/reader.h"
#include "search/project_search.h"

namespace orvex::skills {

namespace fsys = std::filesystem;

namespace {

// A skill's own name or a plugin name: 1 to 64 bytes of "a"-"z", "0"-"9" and
// "-", no "-" first, last or twice in a row.
bool is_skill_name(std::string_view name) {
  // Refusing a leading "-" here is also what makes the look-back to name[i - 1] below valid: at i
  // = 0 the character cannot be "-", so the index is not evaluated.
  if (name.empty() || name.size() > 64 || name.front() == '-' || name.back() == '-') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok || (c == '-' && name[i - 1] == '-')) return false;
  }
  return true;
}

std::string unquote_front_matter_value(std::string_view value) {
  std::string_view v = trim_unicode_space(value);
  // Only a matching pair of quotes is removed, and only one pair; escapes inside are left as they
  // stand. The size check keeps a lone quote character from counting as both ends.
  if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
    v = v.substr(1, v.size() - 2);
  return std::string(v);
}

// The bytes before a character that the read limit cut in two; nothing when
// the text holds an invalid sequence anywhere else.
std::optional<std::string_view> whole_characters(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {  // the common case, checked without a call
      ++i;
      continue;
    }
    std::size_t n = utf8_sequence_length(bytes, i);
    if (n > 0) {
      i += n;
      continue;
    }
    auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t want = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    std::size_t left = bytes.size() - i;
    // A sequence that was rejected although enough bytes remain is malformed, not cut, and so is a
    // byte that cannot start a character; both refuse the whole text.
    if (want == 0 || left >= want) return std::nullopt;
    // What follows the lead byte must be continuation bytes for this to be a cut character. For
    // "a" followed by E2 82, i is 1, three bytes are wanted and two are left, so the result is
    // "a".
    for (std::size_t k = i + 1; k < bytes.size(); ++k)
      if ((static_cast<unsigned char>(bytes[k]) & 0xC0) != 0x80) return std::nullopt;
    return bytes.substr(0, i);
  }
  return bytes;
}

// At most the first 16384 bytes, read into a buffer that starts at 4096.
std::optional<std::string> read_head(const fsys::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string data(4096, '\0');
  std::size_t used = 0;
  bool failed = false;
  while (used < kSkillReadLimit) {
    // The buffer grows only when it is full, 4096 to 8192 to 16384, so a short file costs one
    // small allocation. The cap on the size also caps the read below, which asks for no more than
    // the free space.
    if (used == data.size()) data.resize(std::min(data.size() * 2, kSkillReadLimit));
    ssize_t n = ::read(fd, data.data() + used, data.size() - used);
    // A read interrupted by a signal has consumed nothing and is tried again. Other errors set the
    // flag and leave the loop, so that the descriptor is closed before the function returns.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (failed) return std::nullopt;
  // Cuts off the zero bytes that resize put behind the data actually read.
  data.resize(used);
  return data;
}

bool is_dir(const fsys::path& p) {
  std::error_code ec;
  return fsys::is_directory(p, ec);
}
bool is_file(const fsys::path& p) {
  std::error_code ec;
  return fsys::is_regular_file(p, ec);
}
std::optional<fsys::path> canonical_or_none(const fsys::path& p) {
  auto c = fs::canonical_path(p);
  if (!c.ok()) return std::nullopt;
  return c.value();
}

fsys::path resolve_home_relative_path(const std::string& text, const std::string& home) {
  if (text == "~") return home;
  if (text.starts_with("~/")) return fsys::path(home) / text.substr(2);
  fsys::path p(text);
  if (p.is_absolute()) return p;
  return fsys::path(home) / p;
}

// The disabled paths in two forms: as normalized text, and as canonical paths for entries that
// resolve on disk. The text form still matches an entry whose file cannot be resolved; the
// canonical form catches the same file reached through a symbolic link.
struct DisabledKeys {
  std::set<std::string> texts;
  std::vector<fsys::path> canonical;
  bool any = false;

  explicit DisabledKeys(const std::vector<std::string>& paths) : any(!paths.empty()) {
    for (const std::string& p : paths) {
      texts.insert(normalize_skill_path_key(p));
      if (auto c = canonical_or_none(expand_home_path(p))) canonical.push_back(*c);
    }
  }
  bool hides(const std::string& path) const {
    if (!any) return false;
    // The text lookup goes first because it needs no file system access; the canonical path of a
    // skill is resolved only when the text does not match and there is something to compare it
    // with.
    if (texts.contains(normalize_skill_path_key(path))) return true;
    if (canonical.empty()) return false;
    auto c = canonical_or_none(path);
    return c && std::find(canonical.begin(), canonical.end(), *c) != canonical.end();
  }
};

struct Catalog {
  std::map<std::string, SkillRecord> by_name;
  std::set<std::string> visited;
  // A reference, so the DisabledKeys object must outlive the catalog. discover_skills declares it
  // first for that reason.
  const DisabledKeys& disabled;

  bool full() const { return by_name.size() >= kMaxSkills; }

  // Adds the folder's records, each unless hidden or already named; the
  // prefix names plugin skills.
  void add(const std::vector<SkillRecord>& records, const std::string& prefix = {}) {
    for (const SkillRecord& r : records) {
      if (disabled.hides(r.path)) continue;
      // The limit is tested before each insertion, since one folder can hold more skills than
      // there is room for.
      if (full()) return;
      SkillRecord named = r;
      if (!prefix.empty()) named.name = prefix + ":" + r.name;
      // try_emplace leaves an existing entry alone, which is how the order of the scans becomes
      // the order of precedence. The prefix is part of the key, so a plugin skill "x:review" does
      // not collide with a plain "review".
      by_name.try_emplace(named.name, std::move(named));
    }
  }

  void scan(const fsys::path& folder, std::string_view scope, std::string_view source) {
    if (full()) return;
    auto c = canonical_or_none(folder);
    // A folder that cannot be resolved, such as a missing one, is keyed by its plain path. For the
    // others the canonical path is the key, so a folder linked from two tools is read once and
    // keeps the scope and source of its first scan.
    std::string key = c ? c->string() : folder.string();
    if (!visited.insert(key).second) return;
    add(read_skill_folder(folder, scope, source));
  }
};

// The managed settings answer, when they give one: managed-settings.json,
// then each managed-settings.d/*.json by path, the last answer winning.
std::optional<bool> managed_plugin_flag(const fsys::path& folder, std::string_view id) {
  std::optional<bool> answer = read_plugin_enabled_flag(folder / "managed-settings.json", id);
  std::vector<fsys::path> files;
  std::error_code ec;
  for (fsys::directory_iterator it(folder / "managed-settings.d", ec), end; !ec && it != end; it.increment(ec)) {
    const fsys::path& p = it->path();
    std::string name = p.filename().string();
    if (p.extension() == ".json" && !name.starts_with(".")) files.push_back(p);
  }
  // Directory iteration has no defined order, and the last answer wins below, so without the sort
  // the result could differ between runs. A file that gives no answer leaves the earlier one
  // standing.
  std::sort(files.begin(), files.end());
  for (const fsys::path& f : files)
    if (auto a = read_plugin_enabled_flag(f, id)) answer = a;
  return answer;
}

// Walks up from the project to the nearest folder with a Claude settings file, so a project opened
// at a sub-folder still finds the settings of its parent. Falls back to the project itself when
// the walk reaches the root, whose parent is itself, without finding one.
fsys::path claude_settings_root(const fsys::path& project) {
  for (fsys::path p = project;; p = p.parent_path()) {
    if (is_file(p / ".claude/settings.local.json") || is_file(p / ".claude/settings.json")) return p;
    if (p == p.parent_path() || p.empty()) return project;
  }
}

bool plugin_enabled(const SkillPlaces& places, const fsys::path& project, const std::string& home,
                    std::string_view id) {
  // Managed settings override the rest, including an explicit false. After them the first file
  // with an answer decides, from the most specific (local) to the home folder; a plugin that none
  // of them mentions counts as enabled.
  if (auto managed = managed_plugin_flag(places.managed_settings, id)) return *managed;
  fsys::path root = claude_settings_root(project);
  for (const fsys::path& f : {root / ".claude/settings.local.json", root / ".claude/settings.json",
                              fsys::path(home) / ".claude/settings.json"})
    if (auto a = read_plugin_enabled_flag(f, id)) return *a;
  return true;
}

struct PluginFolder {
  fsys::path folder;
  std::string scope;
  std::string plugin;
};

std::vector<PluginFolder> plugin_skill_folders(const SkillPlaces& places, const fsys::path& project,
                                               const std::string& home) {
  std::vector<PluginFolder> out;
  auto text = read_file_if_exists(fsys::path(home) / ".claude/plugins/installed_plugins.json");
  if (!text.ok() || !text.value()) return out;
  auto doc = json::parse(**text);
  if (!doc.ok()) return out;
  const json::Object* plugins = doc->find("plugins") ? doc->find("plugins")->if_object() : nullptr;
  if (!plugins) return out;
  // Resolved at most once, and only when a project-bound install turns up. The separate flag is
  // needed because an empty optional could also mean that the attempt failed.
  std::optional<fsys::path> canonical_project;
  bool project_tried = false;
  for (const auto& member : *plugins) {
    const std::string& id = member.key;
    if (!plugin_enabled(places, project, home, id)) continue;
    // The part of the id before "@"; without an "@" find gives npos and the whole id is taken. It
    // becomes the skill prefix, so it must pass the same rule as a skill name.
    std::string plugin = id.substr(0, id.find('@'));
    if (!is_skill_name(plugin)) continue;
    std::vector<const json::Value*> installs;
    // An entry may be a single install object or an array of them; both are brought to one list of
    // pointers into doc, which stays alive for the whole loop.
    if (member.value.is_object()) installs.push_back(&member.value);
    else if (const json::Array* list = member.value.if_array())
      for (const json::Value& v : *list) installs.push_back(&v);
    for (const json::Value* install : installs) {
      if (!install->is_object()) continue;
      const std::string* install_path = install->find("installPath") ? install->find("installPath")->if_string() : nullptr;
      if (!install_path) continue;
      const std::string* scope = install->find("scope") ? install->find("scope")->if_string() : nullptr;
      // An install without a scope string counts as a user install. Scopes other than "user",
      // "local" and "project" are skipped below.
      std::string given = scope ? *scope : "user";
      std::string kind;
      if (given == "user") {
        kind = "user";
      } else if (given == "local" || given == "project") {
        const std::string* project_path = install->find("projectPath") ? install->find("projectPath")->if_string() : nullptr;
        if (!project_path) continue;
        if (!project_tried) {
          canonical_project = canonical_or_none(project);
          project_tried = true;
        }
        auto owner = canonical_or_none(resolve_home_relative_path(*project_path, home));
        // A project-bound install applies when the current project path starts with the install's
        // project path. Both sides are canonical, so links do not break the comparison, and a path
        // that cannot be resolved rules the install out.
        if (!canonical_project || !owner || !fs::path_starts_with(*canonical_project, *owner)) continue;
        kind = "project";
      } else {
        continue;
      }
      out.push_back({resolve_home_relative_path(*install_path, home) / "skills", kind, plugin});
    }
  }
  // Project installs go first so that they win a name over user installs of the same plugin. The
  // stable form keeps the listed order within both groups.
  std::stable_partition(out.begin(), out.end(), [](const PluginFolder& f) { return f.scope == "project"; });
  return out;
}

}  // namespace

std::string normalize_skill_path_key(std::string_view path) {
  std::string s(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  // The prefix has to go before doubled slashes are collapsed, or "//?/" would become "/?/" and no
  // longer be recognized.
  if (s.size() > 3 && s.starts_with("//?/")) s.erase(0, 4);
  // Removes one slash at a time until no pair is left: "a///b" becomes "a//b", then "a/b".
  for (std::size_t at; (at = s.find("//")) != std::string::npos;) s.erase(at, 1);
  return s;
}

std::string skill_folder_slug(std::string_view name) {
  std::string slug;
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z') slug += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) slug += ch;
    // One "-" per character: a multi-byte character's continuation bytes add none.
    else if ((c & 0xC0) != 0x80 && !slug.empty() && slug.back() != '-') slug += '-';
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  // Cutting at 64 bytes can leave a "-" at the end, hence the second trim after it. "My Skill!"
  // gives "my-skill": the space adds one "-", and the one from "!" is trimmed.
  if (slug.size() > 64) slug.resize(64);
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug;
}

SkillFrontMatter read_skill_front_matter(std::string_view text) {
  SkillFrontMatter out;
  if (!text.starts_with("---")) return out;
  std::string_view rest = text.substr(3);
  if (rest.starts_with("\r")) rest.remove_prefix(1);
  if (rest.starts_with("\n")) rest.remove_prefix(1);
  std::size_t close = rest.find("\n---");
  // Without a closing "---" the whole remaining text is taken as front matter, which also covers a
  // block cut short by the read limit.
  std::string_view block = close == std::string_view::npos ? rest : rest.substr(0, close);

  std::optional<std::string> name;
  std::string description;
  bool in_block = false, folded = false;
  std::size_t pos = 0;
  while (pos <= block.size()) {
    std::size_t nl = block.find('\n', pos);
    std::string_view line = block.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // One past the end marks that the last line has been handled; the loop condition admits pos
    // equal to the size, where a final empty line may start.
    pos = nl == std::string_view::npos ? block.size() + 1 : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (in_block && !line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      std::string_view part = trim_unicode_space(line);
      if (part.empty()) continue;
      // Lines of a ">" block are joined with a space, those of a "|" block with a line break. With
      // ">", the lines "a" and "b" give "a b".
      if (!description.empty()) description += folded ? ' ' : '\n';
      description += part;
      continue;
    }
    std::string_view trimmed = line;
    while (!trimmed.empty() && trim_unicode_space(trimmed.substr(trimmed.size() - 1)).empty()) trimmed.remove_suffix(1);
    // (Multi-byte trailing spaces are rare in front matter; the key match trims them anyway.)
    if (auto v = search::strip_folder_prefix(trimmed, "name")) {
      name = unquote_front_matter_value(*v);
      in_block = false;
    } else if (auto d = search::strip_folder_prefix(trimmed, "description")) {
      if (d->starts_with(">") || d->starts_with("|")) {
        in_block = true;
        folded = d->front() == '>';
        description.clear();
      } else {
        description = unquote_front_matter_value(*d);
        in_block = false;
      }
    } else {
      in_block = false;
    }
  }
  // A name that breaks the rule is dropped, not repaired; read_skill_folder then uses the folder's
  // slug.
  if (name && is_skill_name(*name)) out.name = *name;
  out.description = std::string(trim_unicode_space(description));
  return out;
}

std::optional<bool> read_plugin_enabled_flag(const fsys::path& file, std::string_view plugin_id) {
  auto text = read_file_if_exists(file);
  if (!text.ok() || !text.value()) return std::nullopt;
  auto doc = json::parse(**text);
  if (!doc.ok()) return std::nullopt;
  const json::Value* enabled = doc->find("enabledPlugins");
  const json::Value* flag = enabled && enabled->is_object() ? enabled->find(plugin_id) : nullptr;
  // No answer is kept apart from false: callers move on to the next settings file on no answer,
  // while false settles the matter.
  if (!flag || !flag->is_bool()) return std::nullopt;
  return flag->as_bool();
}

std::vector<SkillRecord> read_skill_folder(const fsys::path& folder, std::string_view scope, std::string_view source) {
  std::vector<SkillRecord> out;
  std::error_code ec;
  fsys::directory_iterator it(folder, ec), end;
  // A folder that cannot be opened yields an empty list, and an error midway ends the loop with
  // the records gathered so far.
  for (; !ec && it != end; it.increment(ec)) {
    const fsys::path entry = it->path();
    std::string name = entry.filename().string();
    if (!is_valid_utf8(name) || name.starts_with(".") || name == "skills-cursor" || !is_dir(entry)) continue;
    fsys::path file = entry / "SKILL.md";
    if (!is_file(file)) {
      file = entry / "skill.md";
      if (!is_file(file)) continue;
    }
    auto head = read_head(file);
    if (!head) continue;
    auto text = whole_characters(*head);
    if (!text) continue;
    std::string slug = skill_folder_slug(name);
    // The slug is required even when the front matter supplies a name, so a folder such as "___"
    // is skipped either way.
    if (slug.empty()) continue;
    std::string_view body = *text;
    while (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    SkillFrontMatter front = read_skill_front_matter(body);
    SkillRecord r;
    r.name = front.name.value_or(slug);
    r.description = front.description;
    r.path = path_to_slash_string(file.string());
    r.scope = std::string(scope);
    r.source = std::string(source);
    out.push_back(std::move(r));
  }
  return out;
}

SkillPlaces default_skill_places() {
  SkillPlaces places;
  places.home = resolve_home_dir();
  places.managed_settings = "/etc/claude-code";
  const char* appdata = std::getenv("APPDATA");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Only the presence of APPDATA is tested, whereas an empty XDG_CONFIG_HOME counts as unset.
  if (appdata) places.devin_config_root = appdata;
  else if (xdg && *xdg) places.devin_config_root = xdg;
  else if (places.home) places.devin_config_root = fsys::path(*places.home) / ".config";
  return places;
}

std::vector<SkillRecord> discover_skills(const std::string& cwd, const std::vector<std::string>& disabled_paths,
                                         const SkillPlaces& places) {
  const fsys::path project = expand_home_path(cwd);
  const DisabledKeys disabled(disabled_paths);
  Catalog catalog{{}, {}, disabled};
  static constexpr const char* kTools[][2] = {{".agents", "agents"}, {".claude", "claude"}, {".cursor", "cursor"},
                                              {".codex", "codex"},   {".opencode", "opencode"}, {".pi", "pi"},
                                              {".omp", "omp"},       {".fx", "fx"},         {".grok", "grok"},
                                              {".hermes", "hermes"}};
  // Row order is precedence. Within a tool the project folder beats the home folder, but a skill
  // in the home ".agents" folder beats one of the same name in the project's ".claude" folder,
  // because its row comes first.
  for (const auto& [dir, source] : kTools) {
    catalog.scan(project / dir / "skills", "project", source);
    if (places.home) catalog.scan(fsys::path(*places.home) / dir / "skills", "user", source);
  }
  if (places.home) {
    const fsys::path home(*places.home);
    catalog.scan(home / ".pi/agent/skills", "user", "pi");
    catalog.scan(home / ".omp/agent/skills", "user", "omp");
    if (is_dir(home / ".gemini/antigravity/skills")) catalog.scan(home / ".gemini/antigravity/skills", "user", "antigravity");
    catalog.scan(home / ".config/devin/skills", "user", "devin");
    // With the default root this is the same folder as the row before, and the catalog's visited
    // set then skips it.
    if (!places.devin_config_root.empty()) catalog.scan(places.devin_config_root / "devin/skills", "user", "devin");
    catalog.scan(project / ".devin/skills", "project", "devin");
    for (const PluginFolder& plugin : plugin_skill_folders(places, project, *places.home)) {
      if (catalog.full()) break;
      catalog.add(read_skill_folder(plugin.folder, plugin.scope, "claude"), plugin.plugin);
    }
  }
  std::vector<SkillRecord> out;
  out.reserve(catalog.by_name.size());
  // The map is ordered by name, so the list comes out sorted. Its keys are separate copies, so
  // moving the records out does not disturb them.
  for (auto& [name, record] : catalog.by_name) out.push_back(std::move(record));
  return out;
}

}  // namespace orvex::skills
