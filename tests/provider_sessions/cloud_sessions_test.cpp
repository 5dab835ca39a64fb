// Cloud task records through the dispatcher on a real orvex.db.
#include <gtest/gtest.h>

#include "framework/state.h"
#include "json/reader.h"
#include "provider_sessions/cloud_sessions.h"
#include "session_store/session_store.h"
#include "support/command_invoke.h"
#include "support/temp_dir.h"

namespace orvex::provider_sessions {
namespace {

// Keeps its own pointer to the store besides the one in the registry, so a test can damage a row
// behind the commands' back.
class CloudSessions : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = session_store::SessionStore::open_at(dir.path() / "orvex.db");
    ASSERT_TRUE(opened.ok()) << opened.error();
    store = *opened;
    states.manage<session_store::SessionStore>(store);
  }
  // The extra text is pasted in as raw JSON after createdAt, so it must begin with a comma.
  std::string session(const std::string& provider, const std::string& id, const std::string& url,
                      const std::string& extra = "") {
    return R"({"session":{"provider":")" + provider + R"(","id":")" + id + R"(","url":")" + url +
           R"(","cwd":"/work/app","providerAccountId":"default","createdAt":0)" + extra + "}}";
  }
  std::string save_error(const std::string& body) { return test::invoke_error(states, "provider_cloud_save", body); }

  test::TempDir dir;
  framework::StateRegistry states;
  std::shared_ptr<session_store::SessionStore> store;
};

TEST_F(CloudSessions, SaveChecksTheRecordAndTheFirstSaveWins) {
  const std::string claude = "https://claude.ai/code/abc";
  const std::string codex = "https://chatgpt.com/codex/tasks/task_1";
  // A leading dash, 201 characters and a dot are each refused.
  for (const std::string& id : {std::string("-x"), std::string(201, 'a'), std::string("a.b")})
    EXPECT_EQ(save_error(session("claude", id, claude)), "Invalid cloud session metadata") << id;
  EXPECT_EQ(save_error(R"({"session":{"provider":"claude","id":"a","url":")" + claude +
                       R"(","cwd":"","providerAccountId":"default","createdAt":0}})"),
            "Invalid cloud session metadata");
  // In turn: no HTTPS, a user name, a port other than the default, a foreign host, and the other
  // provider's address.
  for (const std::string& url : {std::string("http://claude.ai/code/a"), std::string("https://me@claude.ai/code/a"),
                                 std::string("https://claude.ai:8443/code/a"), std::string("https://example.com/code/a"),
                                 codex})
    EXPECT_EQ(save_error(session("claude", "a", url)), "Cloud URL must use the provider's HTTPS host") << url;
  EXPECT_EQ(save_error(session("codex", "a", claude)), "Cloud URL must use the provider's HTTPS host");
  EXPECT_EQ(save_error(session("claude", "a", "not a url")), "Invalid cloud URL");

  // Host case and an explicit port 443 are accepted, and the address is stored as typed. The
  // unknown key "extra" is dropped.
  auto first = test::invoke_command(states, "provider_cloud_save",
                                    session("codex", "_task", "https://ChatGPT.com:443/codex/tasks/_task",
                                            R"(,"environmentId":"env1","extra":1)"));
  ASSERT_TRUE(first.ok) << first.json;
  json::Value saved = json::parse(first.json).value();
  // The request sent 0, so the time is set when saving.
  EXPECT_GT(saved["createdAt"].as_uint(), 0u);
  // The comparison stops before createdAt, whose value changes from run to run. A branch that was
  // not given is written as null.
  EXPECT_EQ(first.json.substr(0, first.json.find(R"(,"createdAt")")),
            R"({"provider":"codex","id":"_task","url":"https://ChatGPT.com:443/codex/tasks/_task","cwd":"/work/app",)"
            R"("providerAccountId":"default","environmentId":"env1","branch":null)");
  // The same id with another address and a branch returns the first record unchanged, time
  // included.
  auto second = test::invoke_command(states, "provider_cloud_save", session("codex", "_task", codex, R"(,"branch":"b")"));
  EXPECT_EQ(second.json, first.json);

  ASSERT_TRUE(test::invoke_command(states, "provider_cloud_save", session("codex", "t2", codex)).ok);
  auto listed = json::parse(test::invoke_command(states, "provider_cloud_list", R"({"provider":"codex"})").json).value();
  // Two rows for three saves: the repeated one added nothing.
  ASSERT_EQ(listed.as_array().size(), 2u);
  // The record saved later is listed first.
  EXPECT_EQ(listed[0]["id"].as_string(), "t2");
  EXPECT_EQ(test::invoke_command(states, "provider_cloud_list", R"({"provider":"claude","accountId":"x"})").json, "[]");

  {
    // The block releases the writer before the list command runs.
    auto writer = store->lock_writer();
    ASSERT_TRUE((*writer)->exec("UPDATE provider_cloud_sessions SET payload = '{' WHERE native_id = 't2'").ok());
  }
  // One unreadable payload fails the whole list; the row is not skipped.
  EXPECT_FALSE(test::invoke_command(states, "provider_cloud_list", R"({"provider":"codex"})").ok);
}

}  // namespace
}  // namespace orvex::provider_sessions
