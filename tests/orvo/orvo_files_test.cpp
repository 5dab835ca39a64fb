/*
 * Drives the orvo_load, orvo_read and orvo_save commands with JSON bodies, then looks at the disk
 * to see what they left there. The fixture points the data folder into a fresh temporary
 * directory, so root() starts out absent and a test can prove that a refused call created nothing.
 * Load answers with the state of one orvo, read hands out a text with its hash, and save takes
 * that hash back as the condition for writing. The last test follows an older folder tree as the
 * first load renames it and later loads claim its entries.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "framework/state.h"
#include "orvo/orvo_files.h"
#include "support/child_process.h"
#include "support/command_invoke.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::orvo {
namespace {

namespace fs = std::filesystem;
using NJ = nlohmann::json;

// Reported for an absent file as well as for an empty one. The hash can't tell the two apart; a
// null text can.
constexpr const char* kEmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

class OrvoFilesTest : public ::testing::Test {
 protected:
  // Has to happen before the first command, because data() expects the commands to take their
  // folder from these variables.
  void SetUp() override {
    env_.set("XDG_DATA_HOME", (tmp_ / "data").string());
    env_.set("HOME", (tmp_ / "home").string());
  }
  fs::path data() const { return tmp_ / "data" / "com.orvex.desktop"; }
  fs::path root() const { return data() / "orvos"; }
  test::CommandAnswer call(const std::string& name, const NJ& body) {
    return test::invoke_command(states_, name, body.dump());
  }
  // The error message of a failed call.
  std::string error_of(const std::string& name, const NJ& body) {
    // A failed answer carries its message as a JSON string, so it is parsed to drop the quotes and
    // escapes. An unexpected success records a failure and gives "", which doesn't match the
    // message a caller expects.
    auto answer = call(name, body);
    EXPECT_FALSE(answer.ok) << answer.json;
    return answer.ok ? "" : NJ::parse(answer.json).get<std::string>();
  }
  // After a failure the caller gets a null value. Indexing that gives null again, so the test goes
  // on to report a mismatch instead of crashing.
  NJ ok(const std::string& name, const NJ& body) {
    auto answer = call(name, body);
    EXPECT_TRUE(answer.ok) << name << ": " << answer.json;
    return answer.ok ? NJ::parse(answer.json) : NJ();
  }
  test::TempDir tmp_;
  test::EnvGuard env_;
  framework::StateRegistry states_;
};

TEST_F(OrvoFilesTest, LoadOfANewOrvoMakesItsFolder) {
  auto loaded = call("orvo_load", {{"orvo", "o1"}});
  ASSERT_TRUE(loaded.ok) << loaded.json;
  fs::path dir = root() / "o1";
  // Compared as dumped text, and ordered_json keeps insertion order, so the order of the keys is
  // pinned along with their values.
  EXPECT_EQ(loaded.json, nlohmann::ordered_json({{"id", "o1"}, {"dir", dir.string()}, {"soul", nullptr}, {"soulHash", kEmptyHash},
                             {"memory", ""}, {"memoryHash", kEmptyHash}, {"memoryPath", (dir / "MEMORY.md").string()},
                             {"topics", NJ::array()}})
                             .dump());
  EXPECT_TRUE(fs::is_directory(dir / "memory"));
  EXPECT_EQ(fs::file_size(dir / "MEMORY.md"), 0u);
  EXPECT_FALSE(fs::exists(dir / "SOUL.md"));
}

TEST_F(OrvoFilesTest, IdsAndAgentFilePathsAreCheckedFirst) {
  for (const char* id : {"a_b", "a.b", "", "a b"}) {
    EXPECT_EQ(error_of("orvo_load", {{"orvo", id}}), "Not a Orvo id") << id;
  }
  EXPECT_FALSE(fs::exists(root()));
  // Eighty characters is the longest topic name accepted; the refused list below has the same name
  // with one more "t". None of the accepted files exists yet, so a good path reads successfully
  // even when nothing is stored there.
  const std::string topic80(80, 't');
  for (const std::string& path : {std::string("memory/My notes.v2.md"), "memory/" + topic80 + ".md",
                                  std::string("SOUL.md"), std::string("habits.json"), std::string("memory/a_b-c.md")}) {
    EXPECT_TRUE(call("orvo_read", {{"orvo", "o1"}, {"path", path}}).ok) << path;
  }
  // The path is judged as written, case included. "memory/../SOUL.md" is refused although it would
  // lead to SOUL.md, which is accepted under its own name.
  for (const std::string& path :
       {std::string("memory/.x.md"), std::string("memory/a.MD"), std::string("memory/a/b.md"), std::string("Memory.md"),
        std::string("memory/.md"), "memory/" + topic80 + "t.md", std::string("memory/../SOUL.md"),
        std::string("/etc/passwd"), std::string("memory\\a.md"), std::string("notes.md")}) {
    EXPECT_EQ(error_of("orvo_read", {{"orvo", "o1"}, {"path", path}}), "Not an agent file: " + path);
  }
}

TEST_F(OrvoFilesTest, SavesAreGuardedByTheHashTheyRead) {
  auto read = ok("orvo_read", {{"orvo", "o1"}, {"path", "memory/topic.md"}});
  EXPECT_EQ(read, NJ({{"text", nullptr}, {"hash", kEmptyHash}}));
  auto first = ok("orvo_save", {{"orvo", "o1"}, {"path", "memory/topic.md"}, {"text", "one"}, {"expectedHash", read["hash"]}});
  // The file now holds "one", so the hash read while it was absent is stale and the second save
  // must not overwrite it.
  EXPECT_EQ(error_of("orvo_save", {{"orvo", "o1"}, {"path", "memory/topic.md"}, {"text", "two"}, {"expectedHash", read["hash"]}}),
            "conflict");
  // The hash is the one sha256sum gives for the file's bytes.
  auto sum = test::run_child({"/usr/bin/sha256sum", (root() / "o1" / "memory" / "topic.md").string()});
  EXPECT_EQ(sum.out.substr(0, 64), first.get<std::string>());
  EXPECT_EQ(test::read_file(root() / "o1" / "memory" / "topic.md"), "one");
  // Hashes are matched as exact text: the right digits in capitals still conflict.
  std::string upper = first.get<std::string>();
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(error_of("orvo_save", {{"orvo", "o1"}, {"path", "memory/topic.md"}, {"text", "x"}, {"expectedHash", upper}}),
            "conflict");
  // Without a hash the save always writes.
  ok("orvo_save", {{"orvo", "o1"}, {"path", "memory/topic.md"}, {"text", "three"}});
  EXPECT_EQ(ok("orvo_read", {{"orvo", "o1"}, {"path", "memory/topic.md"}})["text"], "three");
}

TEST_F(OrvoFilesTest, TooLargeTextIsRefusedBeforeAnyFolder) {
  std::string big(kMaxAgentFileBytes + 1, 'x');
  EXPECT_EQ(error_of("orvo_save", {{"orvo", "o1"}, {"path", "SOUL.md"}, {"text", big}}), "SOUL.md is too large");
  EXPECT_FALSE(fs::exists(root()));
  // Now exactly kMaxAgentFileBytes long, which shows that the limit itself is allowed.
  big.pop_back();
  ok("orvo_save", {{"orvo", "o1"}, {"path", "SOUL.md"}, {"text", big}});
  EXPECT_EQ(fs::file_size(root() / "o1" / "SOUL.md"), kMaxAgentFileBytes);
}

TEST_F(OrvoFilesTest, HabitsGoThroughTheMdTemporaryFile) {
  ok("orvo_load", {{"orvo", "o1"}});
  fs::path dir = root() / "o1";
  // A folder in the temporary file's place makes the write fail naming it,
  // and the target stays as it was.
  test::write_file(dir / "habits.json", "{\"habits\":[]}");
  fs::create_directories(dir / "habits.md.tmp");
  auto failed = error_of("orvo_save", {{"orvo", "o1"}, {"path", "habits.json"}, {"text", "new"}});
  EXPECT_NE(failed.find((dir / "habits.md.tmp").string()), std::string::npos) << failed;
  EXPECT_EQ(test::read_file(dir / "habits.json"), "{\"habits\":[]}");
  // The folder is empty, so a plain remove is enough. The same save then succeeds and leaves no
  // temporary file behind.
  fs::remove(dir / "habits.md.tmp");
  ok("orvo_save", {{"orvo", "o1"}, {"path", "habits.json"}, {"text", "new"}});
  EXPECT_EQ(test::read_file(dir / "habits.json"), "new");
  EXPECT_FALSE(fs::exists(dir / "habits.md.tmp"));
}

TEST_F(OrvoFilesTest, TopicsAreListedByBytesWithoutArchiveAndDotFiles) {
  fs::path memory = root() / "o1" / "memory";
  for (const char* name : {"beta.md", "Alpha.md", "archive.md", ".hidden.md", "gamma.txt", "delta.MD", ".md"}) {
    test::write_file(memory / name, "x");
  }
  fs::create_directories(memory / "folder.md");
  fs::create_symlink(memory / "beta.md", memory / "link.md");
  // The ".md" ending is cut, so the file ".md" is listed as an empty name and sorts first. In byte
  // order "A" (65) comes before "b" (98). The folder and the link stay out although their names
  // fit, even with a link that points to a listed file.
  EXPECT_EQ(ok("orvo_load", {{"orvo", "o1"}})["topics"], NJ({"", "Alpha", "beta"}));
}

TEST_F(OrvoFilesTest, ASoulThatIsNotUtf8FailsNamingTheFile) {
  test::write_file(root() / "o1" / "SOUL.md", std::string("bad \xff\xfe bytes"));
  auto message = error_of("orvo_load", {{"orvo", "o1"}});
  // Searching backwards from position 0 can match at the start alone, so this is a "begins with"
  // test.
  EXPECT_EQ(message.rfind((root() / "o1" / "SOUL.md").string() + ": ", 0), 0u) << message;
}

TEST_F(OrvoFilesTest, LegacyAgentsFolderIsCarriedOverOnce) {
  fs::path legacy = data() / "agents";
  test::write_file(legacy / "index.json",
                   R"({"agents":[{"id":"old","projects":["/work/app"]},{"id":"other","projects":["/work/x"]}]})");
  test::write_file(legacy / "old" / "SOUL.md", "old soul");
  // A blank project carries nothing over, but the root is renamed.
  ok("orvo_load", {{"orvo", "o1"}, {"legacyProject", "   "}});
  EXPECT_FALSE(fs::exists(legacy));
  EXPECT_TRUE(fs::exists(root() / "old" / "SOUL.md"));

  // The project matches the entry "old", so that folder becomes o2's and the entry leaves the
  // index, which is written again with "other" alone.
  auto loaded = ok("orvo_load", {{"orvo", "o2"}, {"legacyProject", "/work/app"}});
  EXPECT_EQ(loaded["soul"], "old soul");
  EXPECT_FALSE(fs::exists(root() / "old"));
  EXPECT_EQ(test::read_file(root() / "index.json"),
            "{\n  \"agents\": [\n    {\n      \"id\": \"other\",\n      \"projects\": [\n        \"/work/x\"\n      ]\n    }\n  ]\n}");
  // The entry is consumed: another orvo naming that project gets nothing.
  EXPECT_EQ(ok("orvo_load", {{"orvo", "o3"}, {"legacyProject", "/work/app"}})["soul"], nullptr);
  // An entry whose orvo folder exists already is removed; its folder stays.
  test::write_file(root() / "other" / "SOUL.md", "kept");
  // o1 has had its folder since the first load, so "other" can't be moved there. The index stays
  // on disk with an empty list.
  ok("orvo_load", {{"orvo", "o1"}, {"legacyProject", "/work/x"}});
  EXPECT_TRUE(fs::exists(root() / "other" / "SOUL.md"));
  EXPECT_EQ(test::read_file(root() / "index.json"), "{\n  \"agents\": []\n}");
}

}  // namespace
}  // namespace orvex::orvo
