// Shared set-up of the session store tests: a private temporary folder, the
// sqlite3 command-line tool for hand-written rows, and a few builders.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "session_store/session_store.h"
#include "support/env_guard.h"

extern char** environ;

namespace orvex::session_store::testing {

// Runs the sqlite3 CLI on `db` with one SQL text; gives its standard output.
inline std::string sqlite_cli(const std::filesystem::path& db, const std::string& sql) {
  int out[2];
  if (pipe(out) != 0) return "<pipe failed>";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string db_arg = db.string();
  std::vector<char*> argv = {const_cast<char*>("sqlite3"), const_cast<char*>("-batch"), db_arg.data(),
                             const_cast<char*>(sql.c_str()), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string output;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
  close(out[0]);
  if (rc != 0) return "<spawn failed>";
  int status = 0;
  waitpid(pid, &status, 0);
  return output;
}

// Tests write and compare JSON with nlohmann's literals; the store holds the
// program's value tree.
using NJ = nlohmann::json;
inline json::Value V(const NJ& j) {
  auto v = json::parse(j.dump());
  EXPECT_TRUE(v.ok());
  return v.ok() ? std::move(v).value() : json::Value();
}
inline NJ N(const json::Value& v) { return NJ::parse(compact_json(v)); }
inline NJ N(const std::optional<json::Value>& v) { return v ? N(*v) : NJ(); }
inline void push(json::Value& array, const NJ& j) { array.as_array().push_back(V(j)); }
// Edits a stored value through nlohmann's accessors.
template <class F>
void edit(json::Value& value, F&& change) {
  NJ copy = N(value);
  change(copy);
  value = V(copy);
}

// The JSON a command would answer for a record, keys in written order.
template <class T>
nlohmann::ordered_json as_json(const T& record) {
  auto text = json::to_json(record);
  EXPECT_TRUE(text.ok());
  return nlohmann::ordered_json::parse(text.ok() ? text.value() : std::string("null"));
}
template <class T>
nlohmann::ordered_json session_summary_json(const T& r) { return as_json(r); }
template <class T>
nlohmann::ordered_json stored_session_json(const T& r) { return as_json(r); }
template <class T>
nlohmann::ordered_json session_search_result_json(const T& r) { return as_json(r); }

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvex-store-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    env_.set("HOME", (root_ / "home").string());
    env_.set("XDG_DATA_HOME", (root_ / "data").string());
    env_.unset("USERPROFILE");
    db_path_ = root_ / "data" / "com.orvex.desktop" / "orvex.db";
  }
  void TearDown() override {
    store_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  SessionStore& open_store() {
    auto store = SessionStore::open_at(db_path_);
    EXPECT_TRUE(store.ok()) << (store.ok() ? "" : store.error());
    store_ = std::move(store).value();
    return *store_;
  }

  void save(const SessionUpsert& r) {
    auto saved = store_->upsert(r);
    ASSERT_TRUE(saved.ok()) << saved.error();
  }

  std::string cli(const std::string& sql) { return sqlite_cli(db_path_, sql); }

  // A record with the required members and one user message.
  static SessionUpsert record(const std::string& id, const std::string& cwd = "/work/app") {
    SessionUpsert r;
    r.id = id;
    r.cwd = cwd;
    r.harness = "claude";
    r.model = "sonnet";
    r.runtime_mode = "default";
    r.title = "Title " + id;
    r.model_settings = json::Value(json::Object());
    r.blocks = V(NJ::array({NJ{{"id", "b1"}, {"role", "user"}, {"text", "hello"}}}));
    return r;
  }

  test::EnvGuard env_;
  std::filesystem::path root_;
  std::filesystem::path db_path_;
  std::shared_ptr<SessionStore> store_;
};

}  // namespace orvex::session_store::testing
