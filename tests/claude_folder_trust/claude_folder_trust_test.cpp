// Folder trust in a real configuration file of a temporary home.
#include "claude_folder_trust/claude_folder_trust.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::claude_folder_trust {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary home. HOME points there and both override variables are
// cleared, so the environment of whoever runs the tests cannot redirect the edit to another file.
class FolderTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("HOME", root.path().string());
    env.unset("CLAUDE_CONFIG_DIR");
    env.unset("CLAUDE_CODE_CUSTOM_OAUTH_URL");
    fs::create_directories(project);
    // Canonical needs an existing path, so the folder is created first. The temporary directory
    // may itself lie behind a symlink, and the tests expect the resolved path as the key under
    // "projects".
    key = fs::canonical(project).string();
  }
  // No account folder is given, so the file edited is the one under HOME.
  FolderTrustOutcome trust() { return trust_claude_folder(std::nullopt, project.string()); }
  // Lists whatever lies in the home besides the project folder and the configuration. An empty
  // list shows that neither the lock folder nor a temporary file stayed behind.
  std::vector<std::string> leftovers() {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(root.path()))
      if (entry.path().filename() != "work" && entry.path().filename() != ".claude.json")
        out.push_back(entry.path().filename().string());
    return out;
  }

  test::TempDir root;
  test::EnvGuard env;
  fs::path config = root / ".claude.json";
  fs::path project = root / "work";
  std::string key;
};

TEST_F(FolderTrustTest, AddsTheFolderAndKeepsEveryOtherValuesText) {
  // The odd spacing and the number 1.50 would change if the values were parsed and printed again.
  // Only the levels on the way to the new key are laid out afresh.
  test::write_file(config, "{\"numStartups\": 7,\"tips\":{\"a\" :[1,2,  3]},\n\"projects\":{\"/other\":{\"x\":1.50}}}");
  EXPECT_EQ(trust(), FolderTrustOutcome::Written);
  EXPECT_EQ(test::read_file(config),
            "{\n  \"numStartups\": 7,\n  \"tips\": {\"a\" :[1,2,  3]},\n  \"projects\": {\n    \"/other\": {\"x\":1.50},\n"
            "    \"" + key + "\": {\n      \"hasTrustDialogAccepted\": true\n    }\n  }\n}\n");
  EXPECT_TRUE(leftovers().empty());
  // Trusted now: the file is left exactly as it is.
  const std::string written = test::read_file(config);
  EXPECT_EQ(trust(), FolderTrustOutcome::Unchanged);
  EXPECT_EQ(test::read_file(config), written);
}

TEST_F(FolderTrustTest, ProjectValuesAreMendedInPlace) {
  // The flag sits between two other members, so the result shows that false is replaced where it
  // stands and not appended after "z".
  test::write_file(config, "{\"projects\":{\"" + key + "\":{\"allowedTools\":[],\"hasTrustDialogAccepted\":false,\"z\":0}}}");
  EXPECT_EQ(trust(), FolderTrustOutcome::Written);
  EXPECT_NE(test::read_file(config).find("\"allowedTools\": [],\n      \"hasTrustDialogAccepted\": true,\n      \"z\": 0"),
            std::string::npos);
  // A project entry that is no object gives way to a fresh one, unlike a wrong "projects" value,
  // which makes the whole edit fail.
  test::write_file(config, "{\"projects\":{\"" + key + "\":5}}");
  EXPECT_EQ(trust(), FolderTrustOutcome::Written);
  EXPECT_EQ(test::read_file(config),
            "{\n  \"projects\": {\n    \"" + key + "\": {\n      \"hasTrustDialogAccepted\": true\n    }\n  }\n}\n");
}

TEST_F(FolderTrustTest, BadFilesStayUntouched) {
  EXPECT_EQ(trust(), FolderTrustOutcome::Missing);
  EXPECT_FALSE(fs::exists(config));
  // Besides wrong shapes and cut-off text, the list holds a byte order mark and a broken UTF-8
  // sequence: C3 must be followed by a continuation byte, and 28 is none.
  for (const std::string& text :
       {std::string("{\"projects\":null}"), std::string("{\"projects\":\"x\"}"), std::string("{\"projects\":[]}"),
        std::string("\xEF\xBB\xBF{}"), std::string("{\"a\":\"\xC3\x28\"}"), std::string("[1]"), std::string("{")}) {
    test::write_file(config, text);
    EXPECT_EQ(trust(), FolderTrustOutcome::Failed) << text;
    EXPECT_EQ(test::read_file(config), text);
    EXPECT_TRUE(leftovers().empty());
  }
}

TEST_F(FolderTrustTest, AForeignLockFolderIsWaitedForAndLeft) {
  test::write_file(config, "{}");
  const fs::path lock = config.string() + ".lock";
  fs::create_directory(lock);
  // The lock was made just now, so it counts as held: the call waits, gives up and leaves the
  // folder to its owner.
  EXPECT_EQ(trust(), FolderTrustOutcome::LockBusy);
  EXPECT_EQ(test::read_file(config), "{}");
  EXPECT_TRUE(fs::is_directory(lock));

  // Its holder lets go while the edit waits: the edit goes on.
  std::thread holder([&] {
    // This pause has to stay shorter than the time the edit is willing to wait, or the result
    // would be LockBusy again.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    fs::remove(lock);
  });
  EXPECT_EQ(trust(), FolderTrustOutcome::Written);
  // A thread that is still joinable when destroyed ends the process, so the check before this line
  // is an EXPECT, which cannot skip the join.
  holder.join();
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(FolderTrustTest, ALockFolderLeftByADeadProcessIsTakenOver) {
  // A holder touches its lock while it holds it; one killed while holding it
  // leaves it behind, and the tool's next start would ask for trust.
  test::write_file(config, "{}");
  const fs::path lock = config.string() + ".lock";
  fs::create_directory(lock);
  // Setting the time back thirty seconds is the only difference from the fresh lock that led to
  // LockBusy.
  fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::seconds(30));
  EXPECT_EQ(trust(), FolderTrustOutcome::Written);
  EXPECT_NE(test::read_file(config).find("\"hasTrustDialogAccepted\": true"), std::string::npos);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(FolderTrustTest, KeyFormsAndTheAccountsOwnFile) {
  fs::create_directory_symlink(project, root / "link");
  // The path as typed comes first, without its trailing slash, and then the resolved one, since
  // either spelling may be the key.
  EXPECT_EQ(folder_key_forms((root / "link/").string()),
            (std::vector<std::string>{(root / "link").string(), key}));
  // An e followed by the combining accent U+0301 becomes the single character U+00E9. The folder
  // does not exist, so there is no second, resolved form.
  EXPECT_EQ(folder_key_forms("/a/e\xCC\x81/"), std::vector<std::string>{"/a/\xC3\xA9"});
  EXPECT_TRUE(folder_key_forms("").empty());

  const fs::path account = root / "account";
  test::write_file(account / ".claude.json", "{}");
  EXPECT_EQ(trust_claude_folder(account, project.string()), FolderTrustOutcome::Written);
  EXPECT_NE(test::read_file(account / ".claude.json").find("hasTrustDialogAccepted"), std::string::npos);
  // With this variable set, another file name applies. The plain file already holds the trust by
  // now, so editing it again would give Unchanged and not Written.
  env.set("CLAUDE_CODE_CUSTOM_OAUTH_URL", "https://auth.example");
  test::write_file(account / ".claude-custom-oauth.json", "{}");
  EXPECT_EQ(trust_claude_folder(account, project.string()), FolderTrustOutcome::Written);
  EXPECT_NE(test::read_file(account / ".claude-custom-oauth.json").find("hasTrustDialogAccepted"), std::string::npos);
}

}  // namespace
}  // namespace orvex::claude_folder_trust
