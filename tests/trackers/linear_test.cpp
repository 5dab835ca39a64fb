// The Linear client and commands against a loopback HTTPS server speaking
// Linear's GraphQL interface; the key lives in a private Secret Service.
#include <gtest/gtest.h>

#include "json/reader.h"
#include "json/writer.h"
#include "linear/linear_client.h"
#include "platform/secret_service.h"
#include "support/git_repo.h"
#include "trackers/tracker_fixture.h"

namespace orvex::linear {
namespace {

using test::json_quoted;

// Two documents of the same length would pass the size checks, but an edit that adds or drops even
// one space fails, so a change to a query needs its number changed here too.
TEST(LinearDocuments, AreSentAsWritten) {
  EXPECT_EQ(kViewerDocument, "query { viewer { id } }");
  EXPECT_EQ(kTeamsDocument.size(), 62u);
  EXPECT_EQ(kInboxIssuesDocument.size(), 384u);
  EXPECT_EQ(kInboxIssueCommentsDocument.size(), 272u);
  EXPECT_EQ(kInboxCommentCreateDocument.size(), 134u);
  EXPECT_EQ(kInboxIssueDocument.size(), 162u);
  // The state and the team ids are trimmed and blank ids are dropped, but duplicates stay: " t1 ",
  // "" and "t1" become ["t1","t1"].
  EXPECT_EQ(json::to_text(linear_issue_filter(true, " open ", {" t1 ", "", "t1"})),
            R"({"assignee":{"isMe":{"eq":true}},"state":{"type":{"nin":["completed","canceled"]}},"team":{"id":{"in":["t1","t1"]}}})");
  // "all" matches in either case and adds no state clause. A team list holding only blanks adds no
  // team clause, so nothing is left to filter by.
  EXPECT_EQ(json::to_text(linear_issue_filter(false, " ALL ", {" "})), "{}");
  // Outer spaces are trimmed before the check, while a space or a dot inside the id, an empty id
  // and one of 128 characters are refused.
  EXPECT_TRUE(linear_is_valid_id(" a-B_9 "));
  for (std::string bad : {std::string(""), std::string("a b"), std::string("a.b"), std::string(128, 'a')})
    EXPECT_FALSE(linear_is_valid_id(bad)) << bad;
}

class LinearCommands : public test::TrackerFixture {
 protected:
  // A skip in the base SetUp returns only from that function, so this one has to look for it
  // before going on. The route is set before start(), which also writes the endpoint file that
  // sends the client to this server.
  void SetUp() override {
    TrackerFixture::SetUp();
    if (IsSkipped()) return;
    https.server().Post("/graphql", [this](const httplib::Request& req, httplib::Response& res) {
      // The fixture records a request before its body has been read. This fills the body into the
      // newest record, which is the right one as long as requests come one at a time.
      keep_body(req);
      res.status = status;
      res.set_content(answer, "application/json");
    });
    start();
  }
  // Needs at least one recorded request whose body is JSON, since neither back() nor value() has a
  // fallback here.
  json::Value last_body() { return json::parse(requests().back().body).value(); }

  // The handler reads both fields at each request, so a test picks the next reply by assigning
  // them before the call.
  int status = 200;
  std::string answer = R"({"data":{"viewer":{"id":"u"}}})";
};

TEST_F(LinearCommands, KeyStorageAndConnecting) {
  EXPECT_EQ(call("linear_status"), R"({"connected":false})");
  // With no key, listing issues gives an empty list, while the commands below fail.
  EXPECT_EQ(call("linear_list_issues", R"({"assignedToMe":false,"state":"all","teamIds":[]})"), "[]");
  // The id "a b" and the empty body are bad as well, yet the missing key is what gets reported: it
  // is checked first, and nothing is sent.
  for (const char* command : {"linear_list_teams", "linear_issue_details", "linear_issue_thread", "linear_issue_comment"})
    EXPECT_EQ(fails(command, R"({"id":"a b","body":"","parentId":""})"), "Connect Linear in Settings") << command;
  EXPECT_EQ(request_count(), 0u);

  // An older key file is used while there is no entry, and goes at the next connect.
  test::write_file(data() / "linear-token", "  Bearer old-key \n");
  EXPECT_EQ(call("linear_status"), R"({"connected":true})");
  // The node without an id is dropped, and the one without a name shows its key as the name.
  answer = R"({"data":{"teams":{"nodes":[{"id":"t","key":"ENG"},{"key":"none"}]}}})";
  EXPECT_EQ(call("linear_list_teams"), R"([{"id":"t","key":"ENG","name":"ENG"}])");
  // Spaces, the line break and the "Bearer " prefix are taken off the stored text, and the bare
  // key is sent as the header's whole value.
  EXPECT_EQ(requests().back().header("Authorization"), "old-key");
  EXPECT_EQ(last_body()["query"].as_string(), std::string(kTeamsDocument));

  // A refused key changes nothing.
  status = 401;
  EXPECT_EQ(fails("linear_set_token", R"({"token":"bad"})"), "Linear API key is invalid");
  // The old file goes only after the new key has been accepted, so a failed attempt leaves the
  // earlier connection usable.
  EXPECT_TRUE(std::filesystem::exists(data() / "linear-token"));
  status = 200;
  answer = R"({"data":{"viewer":{"id":"u"}}})";
  EXPECT_EQ(call("linear_set_token", R"({"token":" bearer new-key "})"), R"({"connected":true})");
  EXPECT_EQ(requests().back().header("Authorization"), "new-key");
  EXPECT_EQ(last_body()["query"].as_string(), "query { viewer { id } }");
  EXPECT_FALSE(std::filesystem::exists(data() / "linear-token"));
  // The entry keeps the prefix as typed, with only the outer spaces removed. It is stripped on
  // use, in lower case too, which is why the header above held just "new-key".
  EXPECT_EQ(platform::secret_lookup(kLinearKeyEntry).value().value(), "bearer new-key");

  // A blank token disconnects. The second round finds no entry to delete and must succeed all the
  // same.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(call("linear_set_token", R"({"token":"  "})"), R"({"connected":false})");
  EXPECT_FALSE(platform::secret_lookup(kLinearKeyEntry).value());
}

TEST_F(LinearCommands, RepliesAndArguments) {
  // Stored directly rather than through linear_set_token, so no connecting request is needed
  // first.
  ASSERT_TRUE(platform::secret_store(kLinearKeyEntry, "k", "key").ok());
  // The rows show which finding wins. A 403 counts as a bad key whatever its message says; a 500
  // gives its trimmed message if it has one, otherwise the status number. Under a 200 the first
  // message decides, so "auth" in the second error changes nothing. A blank message is passed
  // over, and the data is then checked for what the command needs.
  struct Reply {
    int status;
    const char* body;
    const char* text;
  } replies[] = {
      {403, R"({"errors":[{"message":"Something"}]})", "Linear API key is invalid"},
      {500, "oops", "Linear request failed (500)"},
      {500, R"({"errors":[{"message":" Down "}]})", "Down"},
      {200, R"({"errors":[{"message":"Not AUTHENTICATED"}]})", "Linear API key is invalid"},
      {200, R"({"errors":[{"message":"Bad filter"},{"message":"auth"}]})", "Bad filter"},
      {200, "", "Linear returned invalid JSON"},
      {200, R"({"errors":[]})", "Linear returned no data"},
      {200, R"({"errors":[{"message":"  "}],"data":{"teams":{}}})", "Linear did not return teams"},
  };
  for (const auto& r : replies) {
    status = r.status;
    answer = r.body;
    EXPECT_EQ(fails("linear_list_teams"), r.text) << r.body;
  }
  status = 200;
  answer = R"({"data":{"issues":{"nodes":[{"id":"i1","identifier":"ENG-1","number":1,"title":"T"}]}}})";
  // A limit left out or null means 40, and other numbers are brought into 1 to 100: 0 becomes 1
  // and 500 becomes 100.
  struct Limit {
    const char* arg;
    unsigned first;
  } limits[] = {{"", 40}, {R"(,"limit":null)", 40}, {R"(,"limit":0)", 1}, {R"(,"limit":500)", 100}};
  for (const auto& l : limits) {
    EXPECT_NE(call("linear_list_issues", std::string(R"({"assignedToMe":true,"state":"open","teamIds":["t"])") + l.arg + "}")
                  .find(R"("identifier":"ENG-1")"),
              std::string::npos);
    EXPECT_EQ(last_body()["variables"]["first"].as_uint(), l.first) << l.arg;
  }
  // A negative limit is not raised to 1 but refused as an argument, with an error that names it.
  EXPECT_NE(fails("linear_list_issues", R"({"assignedToMe":true,"state":"open","teamIds":[],"limit":-1})").find("limit"),
            std::string::npos);

  std::string long_id(128, 'a');
  // The checks run in the order id, body, parent: with a blank body and the bad parent "a/b" it is
  // the body that is reported.
  EXPECT_EQ(fails("linear_issue_thread", R"({"id":"a b"})"), "Missing Linear issue");
  EXPECT_EQ(fails("linear_issue_comment", "{\"id\":\"" + long_id + R"(","body":"x","parentId":""})"), "Missing Linear issue");
  EXPECT_EQ(fails("linear_issue_comment", R"({"id":"i1","body":"  ","parentId":"a/b"})"), "Comment cannot be empty");
  EXPECT_EQ(fails("linear_issue_comment", R"({"id":"i1","body":"x","parentId":"a/b"})"), "Invalid Linear comment");
  std::size_t before = request_count();
  answer = R"({"data":{"issue":{"description":" D ","creator":{"name":""},"assignee":{"displayName":"Al","avatarUrl":"a"}}}})";
  // The details command trims the id but takes all 128 characters, which the comment command above
  // refused. The creator's name is blank, so the author and the picture come from the assignee.
  EXPECT_EQ(call("linear_issue_details", "{\"id\":\" " + long_id + " \"}"), R"({"body":"D","author":"Al","authorAvatarUrl":"a"})");
  EXPECT_EQ(request_count(), before + 1);
  EXPECT_EQ(last_body()["variables"]["id"].as_string(), long_id);

  // The reply c2 comes before its parent c1, and c3 answers c2 rather than c1. The thread has a
  // single level: both end up under c1, ordered by time, so replies[1] is c3.
  answer = R"({"data":{"issue":{"comments":{"pageInfo":{"hasNextPage":true},"nodes":[
      {"id":"c2","createdAt":"10:00","body":"two","parent":{"id":"c1"}},{"id":"c1","createdAt":"09:00","body":"one"},
      {"id":"c3","createdAt":"11:00","body":"three","parent":{"id":"c2"}}]}}}})";
  std::string thread = call("linear_issue_thread", R"({"id":" i1 "})");
  EXPECT_NE(thread.find(R"("truncated":true)"), std::string::npos);
  json::Value t = json::parse(thread).value();
  ASSERT_EQ(t["comments"].as_array().size(), 1u);
  EXPECT_EQ(json::to_text(t["comments"][0]["replies"][1]["body"]), R"("three")");

  // 8,000 comments, each replying to the one before: only as many as the
  // query asked for are read, and the thread counts as truncated.
  EXPECT_NE(kInboxIssueCommentsDocument.find("comments(first: " + std::to_string(kLinearThreadComments) + ")"),
            std::string::npos);
  answer = R"({"data":{"issue":{"comments":{"pageInfo":{"hasNextPage":false},"nodes":[)";
  // Counting from 100,000 keeps every time stamp at six digits, so their order as text is also
  // their order as numbers.
  for (int i = 0; i < 8'000; ++i) {
    if (i) answer += ",";
    answer += R"({"id":"n)" + std::to_string(i) + R"(","createdAt":")" + std::to_string(100'000 + i) + R"(","body":"b")";
    if (i) answer += R"(,"parent":{"id":"n)" + std::to_string(i - 1) + R"("})";
    answer += "}";
  }
  answer += "]}}}}";
  t = json::parse(call("linear_issue_thread", R"({"id":"i1"})")).value();
  // The server said there is no next page, so this can only come from the client's own cut.
  EXPECT_TRUE(t["truncated"].as_bool());
  ASSERT_EQ(t["comments"].as_array().size(), 1u);
  // With N comments read, n0 is the top one and n1 to n(N-1) are its replies. That makes N-1
  // replies, the last at index N-2.
  EXPECT_EQ(t["comments"][0]["replies"].as_array().size(), kLinearThreadComments - 1);
  EXPECT_EQ(t["comments"][0]["replies"][kLinearThreadComments - 2]["id"].as_string(),
            "n" + std::to_string(kLinearThreadComments - 1));

  answer = R"({"data":{"commentCreate":{"success":true,"comment":{"url":" u "}}}})";
  EXPECT_EQ(call("linear_issue_comment", R"({"id":"i1","body":" hi ","parentId":"  "})"), R"("u")");
  // A blank parent is left out of the input altogether, not sent as an empty string.
  EXPECT_EQ(json::to_text(last_body()["variables"]), R"({"input":{"body":"hi","issueId":"i1"}})");
  EXPECT_EQ(call("linear_issue_comment", R"({"id":"i1","body":"hi","parentId":" c1 "})"), R"("u")");
  EXPECT_EQ(last_body()["variables"]["input"]["parentId"].as_string(), "c1");
  // The reply has no errors list, so the failure has to be read from the success flag.
  answer = R"({"data":{"commentCreate":{"success":false}}})";
  EXPECT_EQ(fails("linear_issue_comment", R"({"id":"i1","body":"hi","parentId":""})"), "Could not post Linear comment");

  // The status never asks Linear.
  before = request_count();
  EXPECT_EQ(call("linear_status"), R"({"connected":true})");
  EXPECT_EQ(request_count(), before);
  // The settings are read again for each request, so the new address applies at once. Nothing is
  // expected to listen on port 1, and the stored key is still there, so the failure is the
  // connection's.
  test::write_file(data() / "tracker-endpoints.json", R"({"linear":"https://127.0.0.1:1"})");
  EXPECT_EQ(fails("linear_list_teams"), "Could not reach Linear");
}

}  // namespace
}  // namespace orvex::linear
