// The checkpoint commands through the program's dispatcher: id checks before
// anything is touched, argument rules, the store-wide and per-session locks,
// the poisoned lock, and the store made at start-up.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "checkpoint/checkpoint_fixture.h"
#include "checkpoint/checkpoint_store.h"
#include "support/command_invoke.h"

namespace orvex::checkpoint {
namespace {

using test::json_quoted;
using test::write_file;

// Sends JSON bodies to the checkpoint commands by name and compares the JSON answers, the store
// folder and the project's files. The fixture builds a data folder, a store registered in the
// state registry and a repository with one committed file. Commands reach the store through that
// registry, while the tests hold the same store directly to occupy its locks or look into its
// folder. The lock tests use promises to fix the order of events between threads.
class CheckpointCommands : public ::testing::Test {
 protected:
  CheckpointCommands() {
    std::filesystem::create_directories(data);
    // A fatal ASSERT can't be used in a constructor because it returns from the function, so a
    // failure here is recorded and the set-up goes on.
    EXPECT_TRUE(checkpoint_store_init(states, data).ok());
    store = states.get<CheckpointStore>();
    project = sandbox.make_repo("project");
    write_file(project / "a.txt", "one\n");
    sandbox.commit_all(project, "a");
  }
  test::CommandAnswer invoke(const std::string& name, const std::string& body) {
    return test::invoke_command(states, name, body);
  }
  std::string cwd() const { return json_quoted(project.string()); }
  bool store_empty() const { return std::filesystem::is_empty(store->root()); }

  // Members are initialised in the order they are declared, so sandbox has to stay above data,
  // whose path is built from it.
  test::GitSandbox sandbox;
  std::filesystem::path data = sandbox.dir / "data";
  std::filesystem::path project;
  framework::StateRegistry states;
  std::shared_ptr<CheckpointStore> store;
};

TEST_F(CheckpointCommands, StartUpMakesTheStoreFolder) {
  EXPECT_TRUE(std::filesystem::is_directory(data / "checkpoints"));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->root(), data / "checkpoints");
  framework::StateRegistry other;
  // A plain file stands where the data folder should be, so the checkpoints folder can't be made
  // under it. The error has to name the path, and the registry must stay without a store.
  write_file(sandbox.dir / "file", "");
  Status failed = checkpoint_store_init(other, sandbox.dir / "file");
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find("file/checkpoints"), std::string::npos) << failed.error();
  EXPECT_EQ(other.get<CheckpointStore>(), nullptr);
}

TEST_F(CheckpointCommands, IdsAreCheckedBeforeAnythingIsTouched) {
  // Dots, slashes, blanks, non-ASCII letters and the empty id are all refused, which keeps an id
  // from naming another folder.
  for (std::string id : {"a.b", "", "\xc3\xa9", "a/b", "a b", "../x"}) {
    std::string session = json_quoted(id);
    EXPECT_EQ(invoke("session_checkpoint_ensure", R"({"sessionId":)" + session + R"(,"cwd":)" + cwd() + "}").json,
              "\"Invalid session id\"")
        << id;
    // Both ids are bad here, and the answer names the session id, so that one is checked first.
    EXPECT_EQ(invoke("session_checkpoint_begin_turn",
                     R"({"sessionId":)" + session + R"(,"cwd":)" + cwd() + R"(,"turnId":"also bad"})")
                  .json,
              "\"Invalid session id\"");
    // The session id mixes upper and lower case, a hyphen, an underscore and a digit and passes,
    // so the error can only be about the turn id.
    EXPECT_EQ(invoke("session_checkpoint_finish_turn",
                     R"({"sessionId":"ok-Id_9","cwd":)" + cwd() + R"(,"turnId":)" + session + "}")
                  .json,
              "\"Invalid turn id\"");
    EXPECT_EQ(invoke("session_checkpoint_forget", R"({"sessionId":)" + session + "}").json, "\"Invalid session id\"");
  }
  EXPECT_TRUE(store_empty());
}

TEST_F(CheckpointCommands, ArgumentRulesAndResults) {
  // The object is left open on purpose: each call below adds its own fields and the closing brace.
  std::string base = R"({"sessionId":"s1","cwd":)" + cwd();
  EXPECT_EQ(invoke("session_checkpoint_begin_turn", base + R"(,"turnId":"t1","editedPaths":[]})").json, "null");
  write_file(project / "a.txt", "two\n");
  EXPECT_EQ(invoke("session_checkpoint_finish_turn", base + R"(,"turnId":"t1"})").json, "null");
  auto status = invoke("session_checkpoint_status", base + R"(,"editedPaths":[]})");
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(status.json.rfind(R"({"files":[{"path":)", 0), 0u) << status.json;
  // Replacing the single line "one" by "two" counts as one addition and one deletion.
  EXPECT_NE(status.json.find(
                R"("relative":"a.txt","status":"modified","additions":1,"deletions":1,"exact":true,"undoable":true)"),
            std::string::npos)
      << status.json;
  auto diff = invoke("session_checkpoint_file_diff", base + R"(,"relative":"a.txt"})");
  EXPECT_NE(diff.json.find(R"("original":"one\n","current":"two\n","binary":false,"tooLarge":false})"),
            std::string::npos)
      << diff.json;
  // For a file diff, a missing relative and a null one are both refused, with an error that names
  // the field. The keep command below accepts null.
  for (const char* extra : {"}", R"(,"relative":null})"}) {
    auto bad = invoke("session_checkpoint_file_diff", base + extra);
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.json.find("`relative`"), std::string::npos) << bad.json;
  }
  auto no_paths = invoke("session_checkpoint_prepare", base + "}");
  EXPECT_FALSE(no_paths.ok);
  EXPECT_NE(no_paths.json.find("`paths`"), std::string::npos) << no_paths.json;
  EXPECT_EQ(invoke("session_checkpoint_capture", base + R"(,"paths":[]})").json, "null");
  EXPECT_TRUE(invoke("session_checkpoint_keep", base + R"(,"relative":"a.txt"})").ok);
  EXPECT_TRUE(invoke("session_checkpoint_keep", base + R"(,"relative":null})").ok);
  // The changes were kept just above, so undo answers with an empty list.
  EXPECT_EQ(invoke("session_checkpoint_undo", base + "}").json, R"({"files":[]})");
  EXPECT_EQ(invoke("session_checkpoint_cleanup_safe", base + "}").json, "false");
  EXPECT_EQ(invoke("session_checkpoint_apply", R"({"sessionId":"s1","fromCwd":)" + cwd() + R"(,"toCwd":"~"})").json,
            "\"This worker has no recoverable change checkpoint\"");
  // A cwd of nothing but blanks counts as not given.
  EXPECT_EQ(invoke("session_checkpoint_ensure", R"({"sessionId":"s2","cwd":"  "})").json, "\"cwd is required\"");
  EXPECT_EQ(invoke("session_checkpoint_forget", R"({"sessionId":"s1"})").json, "null");
}

TEST_F(CheckpointCommands, CommandsWaitForTheOneLock) {
  // holding reports that the lock is taken, and release tells the holder to let it go.
  std::promise<void> release;
  std::promise<void> holding;
  std::thread holder([&] {
    (void)store->locked([&]() -> Status {
      holding.set_value();
      release.get_future().wait();
      return ok_status();
    });
  });
  // Without this wait the command could get the lock before the holder does, and the timeout check
  // would fail.
  holding.get_future().wait();
  // The async policy matters: a deferred call would make wait_for answer deferred instead of
  // timeout.
  auto call = std::async(std::launch::async, [&] {
    return invoke("session_checkpoint_ensure", R"({"sessionId":"s1","cwd":)" + cwd() + "}");
  });
  // While the lock is held elsewhere the command has not run at all.
  EXPECT_EQ(call.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_TRUE(store_empty());
  release.set_value();
  holder.join();
  EXPECT_EQ(call.get().json, "null");
  EXPECT_FALSE(store_empty());
}

// One session busy for as long as the test likes (a long snapshot, say):
// another session's commands answer meanwhile; the same session's commands
// and the store-wide ones wait for it.
TEST_F(CheckpointCommands, ASessionsLockHoldsBackOnlyThatSessionAndStoreWideCommands) {
  std::string reviewer = R"({"sessionId":"reviewer","cwd":)" + cwd();
  ASSERT_EQ(invoke("session_checkpoint_begin_turn", reviewer + R"(,"turnId":"t1"})").json, "null");
  write_file(project / "a.txt", "two\n");
  ASSERT_EQ(invoke("session_checkpoint_finish_turn", reviewer + R"(,"turnId":"t1"})").json, "null");

  std::promise<void> release;
  std::promise<void> holding;
  std::thread holder([&] {
    (void)store->session_locked("busy", [&]() -> Status {
      holding.set_value();
      release.get_future().wait();
      return ok_status();
    });
  });
  holding.get_future().wait();
  // The name and body are captured by value because the new thread uses them after this lambda has
  // returned.
  auto later = [&](std::string name, std::string body) {
    return std::async(std::launch::async, [this, name, body] { return invoke(name, body); });
  };
  auto busy_status = later("session_checkpoint_status", R"({"sessionId":"busy","cwd":)" + cwd() + "}");
  // Undo names the session "reviewer", not "busy", yet it has to wait, because it takes the
  // store-wide lock.
  auto store_wide = later("session_checkpoint_undo", reviewer + R"(,"relative":"a.txt"})");

  // These finish while "busy" is still held.
  auto status = invoke("session_checkpoint_status", reviewer + "}");
  EXPECT_NE(status.json.find(R"("relative":"a.txt","status":"modified")"), std::string::npos) << status.json;
  EXPECT_TRUE(invoke("session_checkpoint_file_diff", reviewer + R"(,"relative":"a.txt"})").ok);
  EXPECT_EQ(invoke("session_checkpoint_ensure", R"({"sessionId":"third","cwd":)" + cwd() + "}").json, "null");

  EXPECT_EQ(busy_status.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  // No further waiting is needed, since the 200 ms above have passed for this call too.
  EXPECT_EQ(store_wide.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  // The file still holds the turn's text, so the waiting undo has not begun to restore it.
  EXPECT_EQ(test::read_file(project / "a.txt"), "two\n");
  release.set_value();
  holder.join();
  // The session "busy" never began a turn, so its list is empty.
  EXPECT_EQ(busy_status.get().json, R"({"files":[]})");
  EXPECT_EQ(store_wide.get().json, R"({"files":[]})");
  // Once the lock is free, undo puts back the content from before the turn.
  EXPECT_EQ(test::read_file(project / "a.txt"), "one\n");
}

TEST_F(CheckpointCommands, AJobEndingAbnormallyPoisonsTheLockForEveryone) {
  // The exception is caught here so that the test goes on if locked lets it through; what matters
  // is the state the lock is left in.
  try {
    (void)store->locked([]() -> Status { throw std::runtime_error("fault inside a checkpoint job"); });
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(store->poisoned());
  // One command of each kind is tried, per-session and store-wide, with a session that had no part
  // in the failed job.
  for (const char* name : {"session_checkpoint_status", "session_checkpoint_undo"})
    EXPECT_EQ(invoke(name, R"({"sessionId":"other","cwd":)" + cwd() + "}").json, "\"Checkpoint store lock poisoned\"");
  EXPECT_EQ(invoke("session_checkpoint_forget", R"({"sessionId":"x"})").json, "\"Checkpoint store lock poisoned\"");
}

}  // namespace
}  // namespace orvex::checkpoint
