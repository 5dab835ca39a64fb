// A real repository (in a folder whose name has a blank and a non-ASCII
// letter) with the session store, the terminal host and the agent host the
// worktree commands use, and helpers to call those commands as a window does.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/state.h"
#include "harness/harness_host.h"
#include "json/reader.h"
#include "pty/pty_host.h"
#include "pty/pty_test_support.h"
#include "session_store/session_store.h"
#include "session_store/store_fixture.h"
#include "support/command_invoke.h"
#include "support/git_repo.h"

namespace orvex::worktrees::testing {

namespace fs = std::filesystem;

class WorktreeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    repo = git.make_repo("my app ü");
    test::write_file(repo / "README.md", "hello\n");
    git.commit_all(repo, "readme");
    db = git.dir / "data" / "orvex.db";
    fs::create_directories(db.parent_path());
    auto opened = session_store::SessionStore::open_at(db);
    ASSERT_TRUE(opened.ok()) << opened.error();
    store = *opened;
    states.manage(store);
    terminals = pty::PtyHost::create(pty::testing::shared_emitter());
    states.manage(terminals);
    states.manage(agents);
  }
  void TearDown() override {
    terminals->kill_all();
    agents->kill_all();
  }

  // The default root beside the repository, and a worktree on a new branch in it.
  fs::path root() const { return repo.parent_path() / (repo.filename().string() + "-worktrees"); }
  fs::path add_worktree(const std::string& folder, const std::string& branch) {
    fs::path path = root() / folder;
    test::git_ok(repo, {"worktree", "add", "-q", "-b", branch, path.string()});
    return path;
  }

  std::string sql(const std::string& statement) { return session_store::testing::sqlite_cli(db, statement); }
  // A stored session working in `cwd` (and belonging to `worktree_cwd`).
  void add_session(const std::string& id, const std::string& cwd, const std::string& worktree_cwd = "",
                   const std::string& extra_columns = "", const std::string& extra_values = "") {
    sql("INSERT INTO sessions (id, cwd, worktree_cwd, branch, provider_session_id, context_used, context_window, "
        "harness, model, runtime_mode, title, created_at, updated_at" + extra_columns + ") VALUES ('" + id +
        "', '" + cwd + "', " + (worktree_cwd.empty() ? "NULL" : "'" + worktree_cwd + "'") +
        ", 'ox/topic', 'p-" + id + "', 10, 200, 'codex', 'm', 'auto', 't', 1, 1" + extra_values + ");");
  }

  test::CommandAnswer call(const std::string& name, const std::string& body) {
    return test::invoke_command(states, name, body);
  }
  // The command's result, failing the test when it failed.
  json::Value ok(const std::string& name, const std::string& body) {
    auto answer = call(name, body);
    EXPECT_TRUE(answer.ok) << name << " " << body << ": " << answer.json;
    auto value = json::parse(answer.json);
    return value.ok() ? value.value() : json::Value();
  }
  // The command's error message ("" when it succeeded).
  std::string error(const std::string& name, const std::string& body) {
    auto answer = call(name, body);
    if (answer.ok) return "";
    auto value = json::parse(answer.json);
    return value.ok() && value->is_string() ? value->as_string() : answer.json;
  }

  test::GitSandbox git;
  fs::path repo;
  fs::path db;
  std::shared_ptr<session_store::SessionStore> store;
  std::shared_ptr<pty::PtyHost> terminals;
  std::shared_ptr<harness::HarnessHost> agents = std::make_shared<harness::HarnessHost>();
  framework::StateRegistry states;
};

inline std::string q(const fs::path& path) { return test::json_quoted(path.string()); }

}  // namespace orvex::worktrees::testing
