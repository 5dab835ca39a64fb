// Held-back tool details through the real store: what a read leaves out,
// what a write puts back, and what the detail query answers.
#include <gtest/gtest.h>

#include <functional>

#include "session_store/store_fixture.h"

namespace orvex::session_store::testing {
namespace {

// Opens the store on a fresh database for each test and adds two helpers. `write_back` plays a
// client that returns what it read, and `extract` looks at the row through the sqlite3 tool, past
// the store's own read path. The read may have left details out, so only the raw column shows
// whether a write put them back.
class ToolDetailCases : public StoreTest {
 protected:
  // The base set-up has to run first: it makes the temporary folder and fills `db_path_`, which
  // `open_store` opens.
  void SetUp() override {
    StoreTest::SetUp();
    open_store();
  }
  // The window's round trip: what `session_get` gave, written back as is.
  void write_back(const std::string& id) {
    auto got = store_->get(id);
    ASSERT_TRUE(got.ok() && got->has_value());
    // Only the blocks come from the read; the other members are the same fixed values as in the
    // first save, so a difference in the row can only come from the blocks.
    auto r = record(id);
    r.blocks = (*got)->blocks;
    save(r);
  }
  // A path that is missing prints as an empty line, so an expected "\n" means the key is not
  // there, and a JSON true prints as 1. The path is pasted between single quotes and must not
  // contain one itself.
  std::string extract(const std::string& path) {
    return cli("SELECT json_extract(blocks_json, '" + path + "') FROM sessions WHERE id = 's1';");
  }
};

// Paths in the expectations start at `$[1]` because `record` already puts the "hello" message at
// index 0.
TEST_F(ToolDetailCases, EveryEdgeCase) {
  const std::string long_text(600, 'x');
  struct Case {
    const char* what;
    std::vector<NJ> stored;                      // blocks saved first
    // An empty function means the blocks go back untouched through `write_back`.
    std::function<void(NJ&)> window;             // the window's change before it writes back
    std::vector<std::pair<std::string, std::string>> expected;  // json_extract path → sqlite3 output
  };
  std::vector<Case> cases = {
      {"512 and 513 bytes and an object detail survive a round trip",
       {NJ{{"id", "a"}, {"tool", {{"detail", std::string(512, 'a')}}}},
        NJ{{"id", "b"}, {"tool", {{"detail", std::string(513, 'b')}}}},
        NJ{{"id", "c"}, {"tool", {{"detail", {{"k", long_text}}}}}}},
       nullptr,
       {{"$[1].tool.detail", std::string(512, 'a') + "\n"},
        {"$[2].tool.detail", std::string(513, 'b') + "\n"},
        {"$[2].tool.detailOmitted", "\n"},
        {"$[3].tool.detail.k", long_text + "\n"}}},
      {"detail and detailOmitted together keep the detail only",
       {NJ{{"id", "a"}, {"tool", {{"detail", long_text}}}}},
       [](NJ& b) { b[1]["tool"] = NJ{{"detail", "new"}, {"detailOmitted", true}}; },
       {{"$[1].tool.detail", "new\n"}, {"$[1].tool.detailOmitted", "\n"}}},
      {"a held-back step whose stored twin lost its detail keeps its marker",
       {NJ{{"id", "r"}, {"agentRun", {{"steps", NJ::array({NJ{{"id", "s"}}})}}}}},
       [](NJ& b) { b[1]["agentRun"]["steps"][0]["detailOmitted"] = true; },
       {{"$[1].agentRun.steps[0].detailOmitted", "1\n"}}},
      {"a block new to the store keeps its marker",
       {},
       [](NJ& b) { b.push_back(NJ{{"id", "n"}, {"tool", {{"detailOmitted", true}}}}); },
       {{"$[1].tool.detailOmitted", "1\n"}}},
      {"of two stored blocks with one id the later is the twin",
       {NJ{{"id", "d"}, {"tool", {{"detail", "first"}}}}, NJ{{"id", "d"}, {"tool", {{"detail", "second"}}}}},
       [](NJ& b) { b[1]["tool"] = NJ{{"detailOmitted", true}}; },
       {{"$[1].tool.detail", "second\n"}}},
  };
  // The cases share the row "s1", so each first save replaces the blocks of the case before. The
  // stored blocks carry no `detailOmitted` marker, so nothing from an earlier case is asked back.
  // With nothing to push, that save still matters: it leaves a row without block "n", which makes
  // "n" new.
  for (const auto& c : cases) {
    auto r = record("s1");
    for (const auto& block : c.stored) push(r.blocks, block);
    save(r);
    if (c.window) {
      auto got = store_->get("s1");
      ASSERT_TRUE(got.ok() && got->has_value());
      auto back = record("s1");
      back.blocks = (*got)->blocks;
      // The change runs on the blocks as the read gave them, so an index such as `b[1]` is the
      // same block as in the stored array.
      edit(back.blocks, c.window);
      save(back);
    } else {
      write_back("s1");
    }
    for (const auto& [path, output] : c.expected) EXPECT_EQ(extract(path), output) << c.what << " " << path;
  }
}

// Where ids repeat, the query answers with the first match: "first" for block "d" and "one" for
// step "s". The write path above picks the later twin for blocks, so the two lookups must not be
// merged without care.
TEST_F(ToolDetailCases, TheDetailQuery) {
  auto r = record("s1");
  push(r.blocks, NJ{{"id", "d"}, {"tool", {{"detail", "first"}}}});
  push(r.blocks, NJ{{"id", "d"}, {"tool", {{"detail", "second"}}}});
  push(r.blocks, NJ{{"id", "run"},
                    {"agentRun",
                     {{"steps", NJ::array({NJ{{"id", "s"}, {"detail", "one"}}, NJ{{"id", "s"}, {"detail", "two"}},
                                           NJ{{"id", "o"}, {"detail", {{"k", 1}}}}})}}}});
  save(r);
  struct Case {
    const char* block;
    std::optional<std::string> step;
    std::optional<std::string> expected;
  };
  for (const Case& c : std::vector<Case>{{"d", std::nullopt, "first"},
                                         {"run", std::string("s"), "one"},
                                         {"run", std::string("o"), std::nullopt},
                                         {"run", std::string("none"), std::nullopt},
                                         {"run", std::nullopt, std::nullopt},
                                         {"nope", std::nullopt, std::nullopt}}) {
    // A block or step that is not found, or a detail that is an object and not text, is a
    // successful answer holding no value. Block "run" asked without a step is empty too, since it
    // has no `tool` part.
    auto answer = store_->tool_detail("s1", c.block, c.step);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, c.expected) << c.block;
  }
  // A malformed session id is the one input here that gives an error and not an empty answer.
  for (const char* bad : {"", "a/b"}) EXPECT_EQ(store_->tool_detail(bad, "d", std::nullopt).error(), "Invalid session id");
}

}  // namespace
}  // namespace orvex::session_store::testing
