// The GitHub tool's pull-request rows and view objects: one table per record.
#include <gtest/gtest.h>

#include "records/gh_views.h"
#include "record_rows.h"

namespace orvex::records {
namespace {

using testing::expect_rows;

TEST(GhViews, PullRequestStatusRowsAndRowLists) {
  // All four fields are required and a row may be an object or an array. The column tells how far
  // reading had come: 0 for an object refused where a list is due, 14 for 7.0, where the number
  // ends. A negative number passes, as only the type is checked.
  expect_rows<std::vector<GhPrStatusRow>>({
      {"text", "[]", "ok []"},
      {"text", R"([[5,"T","u","OPEN"]])", R"(ok [{"number":5,"title":"T","url":"u","state":"OPEN"}])"},
      {"text", R"([[5,"T","u"]])", "err invalid length 3, expected struct Row with 4 elements at line 1 column 12"},
      {"text", R"({"number":5,"title":"T","url":"u","state":"OPEN"})", "err invalid type: map, expected a sequence at line 1 column 0"},
      {"text", R"([{"number":5,"title":"T","url":"u"}])", "err missing field `state` at line 1 column 35"},
      {"text", R"([{"number":-1,"title":"T","url":"u","state":"s"}] )",
       R"(ok [{"number":-1,"title":"T","url":"u","state":"s"}])"},
      {"text", R"([{"number":7.0,"title":"T","url":"u","state":"s"}])",
       "err invalid type: floating point `7.0`, expected i64 at line 1 column 14"},
  });
  // Beyond the first four fields an absent key takes a default. Names match by exact case, so
  // "IsDraft" is skipped as unknown and isDraft stays false. A repeated key fails as soon as its
  // name is read, at column 32, before its value.
  expect_rows<std::vector<GhIssueRow>>({
      {"text", R"({"number":1,"title":"T","url":"u","state":"OPEN"})", "err invalid type: map, expected a sequence at line 1 column 0"},
      {"text", R"([{"number":1,"title":"T","title":"U","url":"u","state":"s"}])",
       "err duplicate field `title` at line 1 column 32"},
      {"text", R"([{"number":1,"title":"T","url":"u","state":"s","IsDraft":true,"author":{"login":"x","n":[1]}}])",
       R"(ok [{"number":1,"title":"T","url":"u","state":"s","stateReason":"","createdAt":"","updatedAt":"",)"
       R"("labels":[],"assignees":[],"isDraft":false}])"},
  });
}

TEST(GhViews, OneWorkItemViewIsReadAsAList) {
  // The input is a single object, not a list, and comes back as one row, so callers can treat it
  // like the result of a list. Its required fields are still required, as the call with just a
  // number shows.
  auto rows = read_gh_work_item_view(R"({"number":3,"title":"T","url":"u","state":"OPEN","isDraft":true})");
  ASSERT_TRUE(rows.ok()) << rows.error();
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].number, 3);
  EXPECT_TRUE((*rows)[0].is_draft);
  EXPECT_FALSE(read_gh_work_item_view(R"({"number":3})").ok());
  // These are the keys of a written issue row in the same order, except isDraft, which therefore
  // keeps its default when a reply holds just these fields.
  EXPECT_EQ(kGhIssueListFields, "number,title,url,state,stateReason,createdAt,updatedAt,labels,assignees");
}

TEST(GhViews, RepositoryViews) {
  // Error texts call several records View or Row, so the element count is what tells them apart: 1
  // here and 2 for the view with a parent.
  expect_rows<GhRepoView>({
      {"text", R"({"nameWithOwner":"o/r"})", R"(ok {"nameWithOwner":"o/r"})"},
      {"text", "[]", "err invalid length 0, expected struct View with 1 element at line 1 column 2"},
      {"text", R"("o/r")", R"(err invalid type: string "o/r", expected struct View at line 1 column 5)"},
  });
  // A parent that is absent, null or left off the end of the array is written as null. Once given
  // it must be complete: an owner that is missing or null fails the whole view.
  expect_rows<GhRepositoriesView>({
      {"text", R"({"nameWithOwner":"o/r"})", R"(ok {"nameWithOwner":"o/r","parent":null})"},
      {"text", R"({"nameWithOwner":"o/r","parent":null})", R"(ok {"nameWithOwner":"o/r","parent":null})"},
      {"text", R"(["o/r"])", R"(ok {"nameWithOwner":"o/r","parent":null})"},
      {"text", R"({"nameWithOwner":"o/r","parent":{"name":"up","owner":{"login":"me"}}})",
       R"(ok {"nameWithOwner":"o/r","parent":{"name":"up","owner":{"login":"me"}}})"},
      {"text", R"({"nameWithOwner":"o/r","parent":{"name":"up"}})", "err missing field `owner` at line 1 column 45"},
      {"text", R"({"nameWithOwner":"o/r","parent":{"name":"up","owner":null}})",
       "err invalid type: null, expected struct Owner at line 1 column 57"},
      {"text", "[]", "err invalid length 0, expected struct View with 2 elements at line 1 column 2"},
  });
}

TEST(GhViews, DiffFiguresRefsAndDetails) {
  // Mixes both forms of a file row. The first lacks its deletions and the second has just a path;
  // the missing figures count as 0.
  const std::string files_only = R"({"files":[{"path":"a.c","additions":2},["b.c"]],"additions":3,"deletions":1})";
  // Every top-level field has a default, so even an empty object or array is a valid diff without
  // changes. A file row is stricter and needs its path. Null does not stand for a default, neither
  // for a figure nor for the whole row.
  expect_rows<GhPrDiffRow>({
      {"text", files_only,
       R"(ok {"additions":3,"deletions":1,"files":[{"path":"a.c","additions":2,"deletions":0},{"path":"b.c","additions":0,"deletions":0}]})"},
      {"text", "{}", R"(ok {"additions":0,"deletions":0,"files":[]})"},
      {"text", "[]", R"(ok {"additions":0,"deletions":0,"files":[]})"},
      {"text", R"({"additions":null})", "err invalid type: null, expected i64 at line 1 column 17"},
      {"text", R"({"files":[{"additions":1}]})", "err missing field `path` at line 1 column 25"},
      {"text", R"({"files":[[]]})", "err invalid length 0, expected struct FileRow with 3 elements at line 1 column 12"},
      {"text", "null", "err invalid type: null, expected struct Row at line 1 column 4"},
  });
  // Both refs are required, so the same text that reads as a diff above fails here, at its closing
  // brace in column 76. The files key is skipped as unknown.
  expect_rows<GhPrDiffRefsRow>({
      {"text", files_only, "err missing field `baseRefOid` at line 1 column 76"},
      {"text", R"({"baseRefOid":"b","headRefOid":"h","files":[]})", R"(ok {"baseRefOid":"b","headRefOid":"h"})"},
      {"text", R"(["b"])", "err invalid length 1, expected struct Row with 2 elements at line 1 column 5"},
  });
  const std::string issue_out =
      R"(ok {"body":"b","author":null,"baseRefName":"","headRefName":"","reviewDecision":null})";
  // Text without branch names gets empty ones and a null review decision. A null author stays
  // null, while an empty author object becomes an author with an empty login. Elements past the
  // fifth are an error, unlike unknown keys in an object.
  expect_rows<GhWorkItemDetailsRow>({
      {"text", R"({"body":"b","author":null})", issue_out},
      {"text", R"(["b",null])", issue_out},
      {"text", R"({"body":"b","author":{}})",
       R"(ok {"body":"b","author":{"login":""},"baseRefName":"","headRefName":"","reviewDecision":null})"},
      {"text", R"(["b",{"login":"me"},"main","feat","APPROVED"])",
       R"(ok {"body":"b","author":{"login":"me"},"baseRefName":"main","headRefName":"feat","reviewDecision":"APPROVED"})"},
      {"text", R"(["b",null,"main","feat",null,"x"])", "err trailing characters at line 1 column 30"},
      {"text", R"({"body":null})", "err invalid type: null, expected a string at line 1 column 12"},
  });
}

}  // namespace
}  // namespace orvex::records
