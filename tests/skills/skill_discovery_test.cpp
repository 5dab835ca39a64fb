/*
 * Runs `discover_skills` on real folder trees built in a temporary directory and checks which
 * skills are found, under which name, source and scope, and in what order. The places normally
 * found around the user's home are passed in through `SkillPlaces`, so a test can move or remove
 * them; the last test goes through the `list_skills` command and steers it by environment
 * variables instead. Each call reads the disk again, so tests add or damage files between calls
 * and compare the new answer. Results come back sorted by name, which lets them be compared as one
 * string.
 */
#include "skills/skill_discovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "framework/state.h"
#include "support/command_invoke.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::skills {
namespace {

namespace fsys = std::filesystem;
using test::write_file;

// Holds the temporary tree and the `SkillPlaces` pointing into it. The project lies below the home
// folder, at `home/work/app`, so paths written with "~" can reach it and a plugin installed for a
// parent folder can apply to it.
class SkillDiscoveryTest : public ::testing::Test {
 protected:
  SkillDiscoveryTest() {
    places_.home = home().string();
    places_.managed_settings = dir_ / "managed";
    places_.devin_config_root = dir_ / "appdata";
    fsys::create_directories(project());
  }
  fsys::path home() const { return dir_ / "home"; }
  fsys::path project() const { return dir_ / "home/work/app"; }

  // A skill folder with its instruction file.
  fsys::path skill(const fsys::path& tool_folder, const std::string& name, const std::string& text = "# body\n") {
    // Returns the file, not its folder, because records and disabled entries both name the
    // instruction file.
    fsys::path file = tool_folder / name / "SKILL.md";
    write_file(file, text);
    return file;
  }
  std::vector<SkillRecord> discover(const std::vector<std::string>& disabled = {}) {
    return discover_skills(project().string(), disabled, places_);
  }
  // Gives one comparable line such as "pdf-tools@agents/project,review@agents/user". The order is
  // left as received, so comparing it also checks the sorting.
  static std::string names(const std::vector<SkillRecord>& records) {
    std::string out;
    for (const SkillRecord& r : records) out += (out.empty() ? "" : ",") + r.name + "@" + r.source + "/" + r.scope;
    return out;
  }

  test::TempDir dir_;
  SkillPlaces places_;
};

// On a name clash one record is kept. The tool comes before the scope in the ranking: "review"
// from the home `.agents` folder beats the project's `.claude` one, though a project is the nearer
// place.
TEST_F(SkillDiscoveryTest, FirstRowWinsAndFoldersAreReadOnce) {
  skill(project() / ".agents/skills", "pdf-tools", "---\ndescription: from agents\n---\n");
  skill(project() / ".claude/skills", "pdf-tools", "---\ndescription: from claude\n---\n");
  skill(home() / ".agents/skills", "review");
  skill(project() / ".claude/skills", "review");
  skill(home() / ".config/devin/skills", "deploy");
  skill(places_.devin_config_root / "devin/skills", "ship");
  skill(project() / ".devin/skills", "local-devin");
  auto found = discover();
  EXPECT_EQ(names(found),
            "deploy@devin/user,local-devin@devin/project,pdf-tools@agents/project,review@agents/user,"
            "ship@devin/user");
  // Index 2 follows from the sorted order above; the description proves which of the two files was
  // really read.
  EXPECT_EQ(found[2].description, "from agents");
  EXPECT_EQ(found[2].path, (project() / ".agents/skills/pdf-tools/SKILL.md").string());

  // The project folder is the home folder: each folder once, as "project".
  skill(home() / ".claude/skills", "mine");
  auto at_home = discover_skills(home().string(), {}, places_);
  for (const SkillRecord& r : at_home)
    if (r.name == "mine" || r.name == "review") EXPECT_EQ(r.scope, "project") << r.name;
  // No home folder: the home rows are left out.
  places_.home.reset();
  // With the home "review" out of the way, the project's `.claude` copy that lost before now
  // shows. The devin entries are expected to go as well, including the one inside the project.
  EXPECT_EQ(names(discover()), "pdf-tools@agents/project,review@claude/project");
}

// A name from the front matter is used only if it is already in plain form: "PDF_Tools" is passed
// over and the folder "Bad_Name" becomes "bad-name". In descriptions ">" joins lines with a blank,
// "|" keeps the line break, and a blank line ends the text. Front matter that is never closed is
// still read.
TEST_F(SkillDiscoveryTest, FolderNamesAndFrontMatter) {
  const fsys::path tools = project() / ".agents/skills";
  // A 20,000-byte file whose byte 16384 falls inside a three-byte character.
  std::string cut = "---\ndescription: big\n---\n";
  // The opening text is 25 bytes, so 16358 letters bring it to 16383 and the three-byte character
  // fills bytes 16384 to 16386. A read stopping at 16384 keeps a third of it. That must not be
  // taken for broken text, or the skill would vanish.
  cut += std::string(16383 - cut.size(), 'a') + "\xE2\x82\xAC";
  cut += std::string(20000 - cut.size(), 'b');
  struct Case {
    std::string folder, text, name, description;
  } cases[] = {
      {"My Skill!", "plain text", "my-skill", ""},
      {"quoted", "---\nname: \"pdf-tools\"\n---\n", "pdf-tools", ""},
      {"Bad_Name", "---\nname: PDF_Tools\n---\n", "bad-name", ""},
      {"empty-name", "---\nname:\n---\n", "empty-name", ""},
      {"folded", "---\ndescription: >\n  first\n  second\nname: folded-x\n---\n", "folded-x", "first second"},
      {"literal", "---\r\ndescription: |\r\n  first\r\n  second\r\n---\r\n", "literal", "first\nsecond"},
      {"ended", "---\ndescription: >\n  first\n\n  later\n---\n", "ended", "first"},
      {"bom", "\xEF\xBB\xBF---\nname: with-bom\ndescription: 'said'\n---\n", "with-bom", "said"},
      {"open", "---\nname: open-fence\ndescription: never closed", "open-fence", "never closed"},
      {"long", cut, "long", "big"},
  };
  for (const Case& c : cases) skill(tools, c.folder, c.text);
  // From here on come entries that must not turn into skills, apart from "lower". This name and
  // the next keep no usable character once cleaned, so no name is left.
  skill(tools, "___");
  skill(tools, "\xD0\xBF\xD1\x80\xD0\xB8");  // only non-ASCII letters
  skill(tools, ".hidden");
  skill(tools, "skills-cursor");
  // The two bytes 0xFF and 0xFE cannot occur in UTF-8, so the file is dropped as a whole, unlike
  // the one above that is merely cut inside a character.
  skill(tools, "broken", "---\nname: broken\n\xFF\xFE---\n");
  fsys::create_directories(tools / "no-file");
  write_file(tools / "lower/skill.md", "---\ndescription: lower case file\n---\n");
  write_file(tools / "a-file.md", "not a folder");

  auto found = discover();
  std::map<std::string, SkillRecord> by_name;
  for (const SkillRecord& r : found) by_name[r.name] = r;
  for (const Case& c : cases) {
    // The check has to stop the test here, because `by_name[...]` would quietly insert an empty
    // record for a missing name.
    ASSERT_TRUE(by_name.contains(c.name)) << c.folder << " in " << names(found);
    EXPECT_EQ(by_name[c.name].description, c.description) << c.folder;
  }
  EXPECT_EQ(by_name["lower"].path, (tools / "lower/skill.md").string());
  // Ten cases plus "lower" make 11. An exact count is what shows that none of the unwanted entries
  // came through under some other name.
  EXPECT_EQ(found.size(), std::size(cases) + 1) << names(found);
}

// Disabled entries are matched as paths, not as raw text: backslashes, the `\\?\` prefix and a
// "/./" in the middle still hit the same file.
TEST_F(SkillDiscoveryTest, DisabledPathsAndUnreadableFolders) {
  fsys::path file = skill(project() / ".agents/skills", "hidden-one");
  skill(project() / ".agents/skills", "kept");
  std::string backslashed = file.string();
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  for (const std::string& entry : {file.string(), backslashed, "\\\\?\\" + backslashed,
                                   (project() / ".agents/skills/./hidden-one/SKILL.md").string()})
    EXPECT_EQ(names(discover({entry})), "kept@agents/project") << entry;
  EXPECT_EQ(names(discover({})), "hidden-one@agents/project,kept@agents/project");
  // An entry that points to no file is ignored and hides nothing.
  EXPECT_EQ(names(discover({"/no/such/file"})), "hidden-one@agents/project,kept@agents/project");

  // Mode 0 does not stop root, so the check would fail there. An unreadable folder has to count as
  // empty without spoiling the others. Its mode is put back afterwards so that the temporary tree
  // can be deleted.
  if (::geteuid() != 0) {
    skill(project() / ".claude/skills", "locked");
    ::chmod((project() / ".claude/skills").c_str(), 0);
    EXPECT_EQ(names(discover()), "hidden-one@agents/project,kept@agents/project");
    ::chmod((project() / ".claude/skills").c_str(), 0755);
  }
}

// Two kinds of files work together: the install list says where a plugin lies and for which
// project, and the `enabledPlugins` settings can switch it off or on. A plugin no setting
// mentions, like "tools", is on. Its skills are named plugin first, as in "tools:review".
TEST_F(SkillDiscoveryTest, EnabledPluginSkills) {
  const fsys::path cache = home() / ".claude/plugins/cache";
  skill(cache / "tools/skills", "review");
  skill(cache / "tools-project/skills", "review", "---\ndescription: project install\n---\n");
  skill(cache / "off/skills", "x");
  skill(cache / "other/skills", "y");
  skill(cache / "mixed/skills", "z");
  skill(cache / "managed/skills", "m");
  // Entries come as a list or as a single object, and a missing scope counts as "user". "~/work"
  // contains the project, so that install applies; "/elsewhere" does not. "Mixed" is expected to
  // be left out, and its capital letter is what sets it apart from "managed".
  write_file(home() / ".claude/plugins/installed_plugins.json", R"({
    "version": 2,
    "plugins": {
      "tools@market": [
        {"scope": "user", "installPath": "~/.claude/plugins/cache/tools"},
        {"scope": "local", "installPath": ")" + (cache / "tools-project").string() + R"(", "projectPath": "~/work"}
      ],
      "off@market": {"scope": "user", "installPath": ")" + (cache / "off").string() + R"("},
      "other@market": {"scope": "project", "installPath": ")" + (cache / "other").string() + R"(", "projectPath": "/elsewhere"},
      "Mixed@market": {"installPath": ")" + (cache / "mixed").string() + R"("},
      "managed@market": {"installPath": ")" + (cache / "managed").string() + R"("},
      "strange@market": {"scope": "team", "installPath": "/x"}
    }
  })");
  // The project's local file says no to "off" and the home file says yes; the project's answer
  // wins.
  write_file(project() / ".claude/settings.local.json", R"({"enabledPlugins": {"off@market": false}})");
  write_file(home() / ".claude/settings.json", R"({"enabledPlugins": {"off@market": true, "managed@market": true}})");
  write_file(places_.managed_settings / "managed-settings.json", R"({"enabledPlugins": {"managed@market": true}})");
  // Managed settings outrank the home file, and inside them a file in the `.d` folder outranks the
  // main one, so "managed" ends up off.
  write_file(places_.managed_settings / "managed-settings.d/20.json", R"({"enabledPlugins": {"managed@market": false}})");
  auto found = discover();
  ASSERT_EQ(names(found), "tools:review@claude/project");
  EXPECT_EQ(found[0].description, "project install") << "the project install wins";

  // The files in the folder apply in name order, so 30 overrides the refusal in 20.
  write_file(places_.managed_settings / "managed-settings.d/30.json", R"({"enabledPlugins": {"managed@market": true}})");
  EXPECT_EQ(names(discover()), "managed:m@claude/user,tools:review@claude/project");

  // Broken files give no plugins and no answers, never a failure.
  write_file(project() / ".claude/settings.local.json", "{not json");
  // With the local file unreadable its "no" is lost, the home file's "yes" takes effect and
  // "off:x" appears.
  EXPECT_EQ(names(discover()), "managed:m@claude/user,off:x@claude/user,tools:review@claude/project");
  // Without a readable install list there are no plugins at all, whatever the settings say.
  write_file(home() / ".claude/plugins/installed_plugins.json", "[1,");
  EXPECT_EQ(names(discover()), "");
}

TEST_F(SkillDiscoveryTest, CatalogStopsAtFiveThousand) {
  // Three folders more than the limit, with empty files: an empty instruction file is still a
  // skill. Directory order is not fixed, so the test does not say which three are left out.
  for (int i = 0; i < 5003; ++i) skill(project() / ".agents/skills", "s" + std::to_string(i), "");
  // Home folders come after the project's for the same tool, so the limit is already reached when
  // this one's turn comes.
  skill(home() / ".agents/skills", "zzz-never-read");
  auto found = discover();
  EXPECT_EQ(found.size(), kMaxSkills);
  for (const SkillRecord& r : found) ASSERT_NE(r.name, "zzz-never-read");
}

// Compares the exact answer text, so key names, their order and the empty description written as
// "" are all fixed by it.
TEST_F(SkillDiscoveryTest, CommandAnswersSortedRecords) {
  test::EnvGuard env;
  // The command takes no `SkillPlaces`, so the home folder has to be set through the environment.
  env.set("HOME", home().string());
  env.unset("APPDATA");
  skill(home() / ".agents/skills", "zeta");
  skill(project() / ".cursor/skills", "alpha", "---\ndescription: first\n---\n");
  framework::StateRegistry states;
  // "~/work/app" must be expanded to the project, and a null list means nothing is disabled.
  auto answer = test::invoke_command(states, "list_skills",
                                     R"({"cwd":"~/work/app","disabledPaths":null})");
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, R"([{"name":"alpha","description":"first","path":")" +
                             (project() / ".cursor/skills/alpha/SKILL.md").string() +
                             R"(","scope":"project","source":"cursor"},{"name":"zeta","description":"","path":")" +
                             (home() / ".agents/skills/zeta/SKILL.md").string() +
                             R"(","scope":"user","source":"agents"}])");
  // A list holding a number makes the command fail; the entry is not just skipped.
  EXPECT_FALSE(test::invoke_command(states, "list_skills", R"({"cwd":"/","disabledPaths":[1]})").ok);
}

}  // namespace
}  // namespace orvex::skills
