// A checkpoint store in a temporary folder beside real git repositories.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "checkpoint/checkpoint_store.h"
#include "support/git_repo.h"
#include "support/temp_dir.h"

namespace orvex::test {

class CheckpointTest : public ::testing::Test {
 protected:
  CheckpointTest() : store(sandbox.dir / "checkpoints") { std::filesystem::create_directories(store.root()); }

  // A repository with one committed file "a.txt" ("one\n").
  std::filesystem::path repo(const std::string& name = "repo") {
    auto r = sandbox.make_repo(name);
    write_file(r / "a.txt", "one\n");
    sandbox.commit_all(r, "a");
    return r;
  }
  std::string manifest_text(const std::string& session) {
    return read_file(store.session_folder(session) / "manifest.json");
  }
  static std::string text(const std::filesystem::path& p) { return p.string(); }
  static bool exists(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
  }

  GitSandbox sandbox;
  checkpoint::CheckpointStore store;
};

// Fails the running test unless the result holds a value; answers it.
// (A failure throws, which the test reports with the error's text.)
template <class R>
auto ok(R&& result) {
  if (!result.ok()) throw std::runtime_error("unexpected error: " + result.error());
  if constexpr (!std::is_same_v<std::decay_t<R>, Status>) return std::move(result).value();
}

template <class R>
std::string error_of(const R& result) {
  EXPECT_FALSE(result.ok());
  return result.ok() ? std::string("(no error)") : result.error();
}

}  // namespace orvex::test
