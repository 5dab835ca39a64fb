// The records' own rules beyond reading and writing: stored side chats,
// checkpoint files, the phone's event log limits, Linear's readers and the
// browser-name rule.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <set>

#include "json/reader.h"
#include "json/writer.h"
#include "records/browser_records.h"
#include "records/checkpoint_records.h"
#include "records/event_payloads.h"
#include "records/linear_records.h"
#include "records/phone_link_records.h"
#include "records/provider_records.h"
#include "records/scan_records.h"
#include "records/session_records.h"
#include "support/temp_dir.h"

namespace orvex::records {
namespace {

namespace fs = std::filesystem;

// The reader answers with an optional, so broken text, a literal null, an object lacking fields
// and an array that is too short all look the same to the caller: no side chat, and no error to
// report.
TEST(StoredSidechat, UnreadableTextGivesNoSideChat) {
  EXPECT_FALSE(read_stored_sidechat("not json").has_value());
  EXPECT_FALSE(read_stored_sidechat("null").has_value());
  EXPECT_FALSE(read_stored_sidechat(R"({"sourceTitle":"t"})").has_value());
  EXPECT_FALSE(read_stored_sidechat(R"(["a"])").has_value());
  // The array form fills fields by position. The third element lands in source_context, which
  // would catch a change in field order.
  auto meta = read_stored_sidechat(R"(["a","b","c"])");
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->source_context.value_or(""), "c");
}

// Covers the manifest's whole cycle in one directory, so the steps depend on their order: each
// write_file replaces what the step before left behind.
TEST(CheckpointFiles, ManifestReadAndWrittenWhole) {
  test::TempDir dir;
  // An absent manifest is a success holding no value, and a file containing null reads the same
  // way. Only text that fails to parse as a manifest becomes an error.
  EXPECT_FALSE(read_manifest(dir.path()).value().has_value());
  test::write_file(dir / "manifest.json", "null");
  EXPECT_FALSE(read_manifest(dir.path()).value().has_value());
  test::write_file(dir / "manifest.json", "{\"cwd\":\"/p\",\n\"files\":{\"a\":\"gone\"}}");
  EXPECT_EQ(read_manifest(dir.path()).error(),
            "unknown variant `gone`, expected one of `contents`, `missing`, `skipped` at line 2 column 19");

  Manifest m;
  m.cwd = "/p";
  m.files = {{"b", CheckpointFileState::missing}};
  // Given out of order as z, a. The set sorts them, so the file lists a before z and the same
  // manifest gives the same bytes.
  m.diverged = {"z", "a"};
  ASSERT_TRUE(write_manifest(dir.path(), m).ok());
  std::string text = test::read_file(dir / "manifest.json");
  // Pins the exact layout: two-space indent, empty collections written as [] or {} instead of
  // being left out, and no line break after the last brace.
  EXPECT_EQ(text,
            "{\n  \"cwd\": \"/p\",\n  \"files\": {\n    \"b\": \"missing\"\n  },\n  \"touched\": [],\n"
            "  \"tracked\": [],\n  \"prepared\": [],\n  \"after\": {},\n  \"stats\": {},\n"
            "  \"diverged\": [\n    \"a\",\n    \"z\"\n  ]\n}");
  // The write goes through this temporary name, and a finished write must not leave it behind.
  EXPECT_FALSE(fs::exists(dir / "manifest.json.tmp"));
  auto back = read_manifest(dir.path()).value();
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->diverged, (std::set<std::string>{"a", "z"}));

  // A write that cannot finish leaves the previous file whole.
  fs::create_directory(dir / "manifest.json.tmp");
  // A directory now occupies the temporary name, so the write fails before manifest.json is
  // touched. The changed cwd matters: had the old file been overwritten, the comparison with the
  // earlier text would show it.
  m.cwd = "/other";
  EXPECT_FALSE(write_manifest(dir.path(), m).ok());
  EXPECT_EQ(test::read_file(dir / "manifest.json"), text);
}

// Unlike the indented manifest, these records are written on one line without spaces. Absent
// optionals are still written, as null, so active, after, head and error all appear in the text.
TEST(CheckpointFiles, TurnFilesAreCompact) {
  test::TempDir dir;
  // Filled by position, so reordering the fields of TurnReview or RecordedTurn changes what this
  // builds. The last three braces are error, dismissed and edited.
  TurnReview review{"/p", "/r", std::nullopt, RecordedTurn{"t1", "abc", std::nullopt, std::nullopt, false, {}, {}, {"x"}}};
  ASSERT_TRUE(write_record_file(dir / "turn-review.json", review).ok());
  EXPECT_EQ(test::read_file(dir / "turn-review.json"),
            R"({"cwd":"/p","repo":"/r","active":null,"latest":{"id":"t1","before":"abc","after":null,"head":null,"shared":false,"error":null,"dismissed":[],"edited":["x"]}})");
  auto back = read_record_file<TurnReview>(dir / "turn-review.json").value();
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->latest->edited, (std::set<std::string>{"x"}));
  // A missing file is a success without a value, the same rule read_manifest follows.
  EXPECT_FALSE(read_record_file<TurnReview>(dir / "missing.json").value().has_value());
}

// Sequence numbers run on while old items fall away. The 201 appends take numbers 0 to 200, the
// list holds 200, so number 0 is dropped and the front item has 1.
TEST(PhoneOutbox, KeepsItsLimits) {
  Outbox box{"e", 0, {}, {}};
  for (int i = 0; i < 201; ++i) ASSERT_TRUE(box.append("i" + std::to_string(i), "share", 1, json::Value()).ok());
  EXPECT_EQ(box.items.size(), 200u);
  EXPECT_EQ(box.items.front().seq, 1u);
  EXPECT_EQ(box.next_seq, 201u);
  // An item that is too large is refused before it takes a number: next_seq stays at 201, leaving
  // no gap in the sequence.
  EXPECT_EQ(box.append("big", "share", 1, json::Value(std::string(65536, 'x'))).error(), "Item too large");
  EXPECT_EQ(box.next_seq, 201u);
  // The seen list has its own limit and also drops from the front: s0 to s500 are 501 marks, so s0
  // goes and s1 becomes the oldest.
  for (int i = 0; i < 501; ++i) box.mark_seen("s" + std::to_string(i));
  EXPECT_EQ(box.seen.size(), 500u);
  EXPECT_EQ(box.seen.front(), "s1");
}

TEST(LinearReaders, TakeAnswersApart) {
  auto node = [](const char* text) { return json::parse(text).value(); };
  // Every leading # is stripped, not just one, so "##fff" gives "fff". A label without a name is
  // no label at all.
  EXPECT_EQ(linear_label_from_json(node(R"({"name":"Bug","color":"#5e6ad2"})"))->color, "5e6ad2");
  EXPECT_EQ(linear_label_from_json(node(R"({"name":"Bug","color":"##fff"})"))->color, "fff");
  EXPECT_FALSE(linear_label_from_json(node(R"({"color":"#fff"})")).has_value());
  // A team without a name shows its key instead. An id of only spaces counts as missing, and
  // without an id there is no team.
  EXPECT_EQ(linear_team_from_json(node(R"({"id":"t","key":"ENG"})"))->name, "ENG");
  EXPECT_FALSE(linear_team_from_json(node(R"({"id":"  ","key":"ENG"})")).has_value());

  // Mixes several fallbacks in one answer: a title with spaces around it, a number written as
  // 42.0, a label without a name, and an assignee whose displayName is blank.
  auto issue = linear_issue_from_json(node(R"({"id":"i1","number":42.0,"title":" T ",
      "labels":{"nodes":[{"name":"a","color":"#1"},{"color":"x"}]},"assignee":{"displayName":" ","name":"Ann"}})"));
  ASSERT_TRUE(issue.has_value());
  // The title is trimmed, the nameless label is dropped, and the blank displayName gives way to
  // name. The floating 42.0 is not taken as an issue number and becomes 0, and a missing state
  // reads as "Open".
  EXPECT_EQ(json::to_json(*issue).value(),
            R"({"provider":"linear","kind":"linear","id":"i1","identifier":"","number":0,"title":"T","url":"","state":"Open","stateType":"","updatedAt":"","labels":[{"name":"a","color":"1"}],"assignees":[{"login":"Ann","avatarUrl":""}],"draft":false,"repo":"","teamId":"","teamName":"","projectId":"","projectName":"","projectPath":""})");
  EXPECT_EQ(linear_issue_from_json(node(R"({"id":"i","number":7,"team":{"id":"t","key":"K"},"state":{"name":"Done","type":"completed"}})"))
                .value()
                .team_name,
            "K");
  EXPECT_FALSE(linear_issue_from_json(node(R"({"id":"   "})")).has_value());

  // Given out of time order on purpose. The entry without an id is refused by
  // linear_comment_from_json and never reaches the nesting, while x and y name each other as
  // parent.
  std::vector<LinearComment> comments;
  for (const char* c : {R"({"id":"r2","createdAt":"3","parent":{"id":"r1"},"user":{"name":"B"}})",
                        R"({"id":"top","createdAt":"1"})", R"({"createdAt":"0"})",
                        R"({"id":"r1","createdAt":"2","parent":{"id":"top"}})",
                        R"({"id":"x","createdAt":"4","parent":{"id":"y"}})",
                        R"({"id":"y","createdAt":"5","parent":{"id":"x"}})"})
    if (auto lc = linear_comment_from_json(node(c))) comments.push_back(std::move(*lc));
  auto nested = nest_linear_comments(std::move(comments));
  std::string ids;
  for (const auto& c : nested) {
    ids += c.id + "(";
    for (const auto& r : c.replies) ids += r.id + " ";
    ids += ")";
  }
  // Threads are one level deep: r2 answers r1, which answers top, so both sit directly under top
  // in order of creation. In the loop of x and y the earlier one, x, becomes the top.
  EXPECT_EQ(ids, "top(r1 r2 )x(y )");
  EXPECT_EQ(nested[0].replies[1].author, "B");

  // The assignee is preferred to the creator for both name and picture, so the creator's "c" does
  // not appear.
  auto details = linear_issue_details_from_json(node(R"({"description":"  body ","creator":{"avatarUrl":"c"},
      "assignee":{"name":"Al","avatarUrl":"a"}})"));
  EXPECT_EQ(json::to_json(details).value(), R"({"body":"body","author":"Al","authorAvatarUrl":"a"})");
}

// Each comment's top found once: parent chains, cycles and chains into
// cycles, and a chain long enough that walking it again for every comment
// would never finish.
TEST(LinearThreads, EveryCommentNestsUnderItsTopInOnePass) {
  // Sets just the id, the creation time and the parent id. An empty parent marks a comment that
  // starts a thread.
  auto comment = [](std::string id, std::string created, std::string parent) {
    LinearComment c;
    c.comment.id = std::move(id);
    c.comment.created_at = std::move(created);
    c.parent_id = std::move(parent);
    return c;
  };
  // Renders a nested list as top(reply reply ), with a space after each reply, so a whole result
  // can be compared as one string.
  auto shape = [](const std::vector<WorkItemComment>& nested) {
    std::string ids;
    for (const auto& c : nested) {
      ids += c.id + "(";
      for (const auto& r : c.replies) ids += r.id + " ";
      ids += ")";
    }
    return ids;
  };
  struct Case {
    const char* name;
    std::vector<std::array<const char*, 3>> comments;  // id, createdAt, parent id
    const char* nested;
  } cases[] = {
      {"chain", {{"c", "3", "b"}, {"a", "1", ""}, {"b", "2", "a"}}, "a(b c )"},
      {"three in a cycle", {{"z", "3", "y"}, {"x", "1", "z"}, {"y", "2", "x"}}, "x(y z )"},
      {"a chain into a cycle", {{"t", "3", "y"}, {"x", "1", "y"}, {"y", "2", "x"}, {"u", "4", "t"}}, "x(y t u )"},
      {"its own parent", {{"s", "1", "s"}, {"r", "2", "s"}}, "s(r )"},
      {"a parent not in the answer", {{"p", "1", "gone"}, {"q", "2", "p"}}, "p(q )"},
  };
  for (const Case& c : cases) {
    std::vector<LinearComment> list;
    // The lists are out of time order in several cases, so the expected order has to come from
    // createdAt and not from the position in the list.
    for (const auto& [id, created, parent] : c.comments) list.push_back(comment(id, created, parent));
    EXPECT_EQ(shape(nest_linear_comments(std::move(list))), c.nested) << c.name;
  }

  // 200,000 comments, each the reply of the one before, given newest first.
  constexpr int kChain = 200'000;
  std::vector<LinearComment> chain;
  for (int i = kChain - 1; i >= 0; --i) {
    char created[16];
    std::snprintf(created, sizeof created, "%08d", i);
    // Creation times are text, so they are padded to eight digits: unpadded, "10" would sort
    // before "9". The last round, i = 0, gets an empty parent and is the one true top.
    chain.push_back(comment("c" + std::to_string(i), created, i ? "c" + std::to_string(i - 1) : ""));
  }
  auto nested = nest_linear_comments(std::move(chain));
  // Stops here on a wrong count, because the lines below index nested[0]. The other 199,999
  // comments must all be its direct replies.
  ASSERT_EQ(nested.size(), 1u);
  EXPECT_EQ(nested[0].id, "c0");
  ASSERT_EQ(nested[0].replies.size(), static_cast<std::size_t>(kChain - 1));
  EXPECT_EQ(nested[0].replies.back().id, "c" + std::to_string(kChain - 1));
}

// The match is a plain substring search after lower-casing ASCII letters, so unrelated names can
// match: "KNOWLEDGE" contains "edge". The accented first letter of "ÉDGE" is not an ASCII E, so
// that name does not match.
TEST(BrowserNames, SixteenWordsAsciiLowerCased) {
  const std::pair<const char*, bool> cases[] = {
      {"Google Chrome", true}, {"msedge.exe", true}, {"Search", true /* "arc" */}, {"KNOWLEDGE", true},
      {"Zen Browser", true},   {"Terminal", false},  {"Code", false},             {"ÉDGE", false},
  };
  for (auto [app, browser] : cases) {
    json::Object event;
    event.set("app", app);
    EXPECT_EQ(is_browser_activity(json::Value(event)), browser) << app;
  }
  // An app that is not a string counts as no browser, and a browser word in the title is ignored,
  // since the rule looks at app alone.
  EXPECT_FALSE(is_browser_activity(json::parse(R"({"app":5})").value()));
  EXPECT_FALSE(is_browser_activity(json::parse(R"({"title":"chrome"})").value()));
}

TEST(SmallRecordHelpers, SourceKeysEventsAndEditors) {
  // The key is a JSON array in text form. Quotes inside the path are escaped, so the borders
  // between provider, path and id stay unambiguous.
  EXPECT_EQ(conversation_source_key(Provider::codex, "/p \"q\"", "n1"), R"(["codex","/p \"q\"","n1"])");
  EXPECT_EQ(json::to_json(HarnessSseEndEvent::failed("s", "refused")).value(),
            R"({"sessionId":"s","error":"OpenCode event stream failed: refused"})");
  // A set counts a repeated id once, so an editor added under an id already in use would not raise
  // the size.
  std::set<std::string_view> ids;
  for (const auto& e : kKnownEditors) ids.insert(e.id);
  EXPECT_EQ(ids.size(), 7u);
  EXPECT_EQ(kKnownEditors.front().id, "vscode");
  EXPECT_EQ(kKnownEditors.back().programs[1], "sublime_text");
}

}  // namespace
}  // namespace orvex::records
