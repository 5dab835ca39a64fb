// The Jira client and commands against a loopback HTTPS server speaking
// Jira's REST interface, with the token kept protected through a private
// Secret Service.
#include <gtest/gtest.h>

#include "common/base64.h"
#include "common/utf8.h"
#include "jira/jira_client.h"
#include "jira/jira_issues.h"
#include "jira/jira_rich_text.h"
#include "json/codec.h"
#include "json/reader.h"
#include "json/writer.h"
#include "records/protected_token.h"
#include "support/git_repo.h"
#include "trackers/tracker_fixture.h"

namespace orvex::jira {
namespace {

using test::json_quoted;

// The result is unwrapped without a check, so the text must be well-formed JSON. Tests that need
// malformed input pass the raw text to the function under test or write it to the settings file.
json::Value parse(const std::string& text) { return json::parse(text).value(); }

// Rows cover what is kept and what is dropped: a bare word gains ".atlassian.net" while a dotted
// host stays as it is, port 443 disappears but 8443 survives, and path, query and fragment are
// cut. User info in the address is refused with or without a password, and input with nothing but
// slashes or blanks gets the prompt instead of the "invalid" text.
TEST(JiraSite, NormalisesWhatUsersType) {
  struct Case {
    const char* typed;
    const char* result;
  } cases[] = {
      {"acme", "https://acme.atlassian.net"},
      {"acme.example.com/", "https://acme.example.com"},
      {" HTTPS://Acme.Example.com:443/x/ ", "https://acme.example.com"},
      {"https://acme.example.com:8443/jira?x#y", "https://acme.example.com:8443"},
      {"http://acme.example.com", "Jira site must use HTTPS"},
      {"https://user@acme.example.com", "Jira site is invalid"},
      {"https://user:pw@acme.example.com", "Jira site is invalid"},
      {"https://", "Jira site is invalid"},
      {"///", "Enter your Jira site (e.g. https://your-site.atlassian.net)"},
      {"   ", "Enter your Jira site (e.g. https://your-site.atlassian.net)"},
  };
  for (const auto& c : cases) {
    // Value and error share one expected column, so a row states either the normalised origin or
    // the exact message shown to the user.
    auto r = jira_normalize_site(c.typed);
    EXPECT_EQ(r.ok() ? r.value() : r.error(), c.result) << c.typed;
  }
}

// The error text comes from the first string in errorMessages, trimmed; the number 1 in the fourth
// row is passed over. If that string is blank, the status text is used, and neither "later" nor
// the errors object is tried. With an empty errorMessages, the errors object supplies the text,
// and "A" wins over "B" by key order although "b" is written first.
TEST(JiraReplies, ErrorTextsAndKeys) {
  struct Case {
    int status;
    const char* body;
    const char* text;
  } cases[] = {
      {403, R"({"errorMessages":["  No  "]})", "No"},
      {400, R"({"errorMessages":[],"errors":{"b":"B","a":"A"}})", "A"},
      {400, R"({"errorMessages":[" ", "later"],"errors":{"a":"A"}})", "Jira request failed (400)"},
      {400, R"({"errorMessages":[1,"second"]})", "second"},
      {403, "not json", "Jira denied access. Check the API token's permissions"},
      {404, "", "Jira could not find that issue"},
      {500, "{}", "Jira request failed (500)"},
  };
  for (const auto& c : cases) EXPECT_EQ(jira_error_message(c.status, c.body), c.text) << c.body;
  // A hyphen is not required, and surrounding blanks are tolerated. The next check shows that the
  // returned key is trimmed but keeps its letter case.
  for (const char* good : {"ABC-123", "A_1", "  abc-123 "}) EXPECT_TRUE(jira_check_issue_key(good).ok()) << good;
  EXPECT_EQ(jira_check_issue_key(" abc-123 ").value(), "abc-123");
  // The slash and the space matter because the key becomes a segment of the request path. The 64
  // letters are otherwise acceptable characters, so that row tests length; it is built at run
  // time, hence std::string and not literals.
  for (std::string bad : {std::string(""), std::string("A B"), std::string("A/1"), std::string("Ä-1"), std::string(64, 'A')})
    EXPECT_EQ(jira_check_issue_key(bad).error(), kMissingJiraIssue) << bad;
  // A colon goes into the offset: "+0200" becomes "+02:00" and the rest is untouched. A "Z"
  // suffix, a bare offset with no time before it, and empty text come back unchanged.
  EXPECT_EQ(jira_normalize_timestamp("2024-01-02T03:04:05.000+0200"), "2024-01-02T03:04:05.000+02:00");
  for (const char* same : {"2024-01-02T03:04:05Z", "+0200", ""}) EXPECT_EQ(jira_normalize_timestamp(same), same);
}

TEST(JiraQuery, JqlFromTheFilters) {
  // With state "all" and no other filter there would be no condition left, so a one-year window on
  // "updated" takes its place. The window is absent from the queries below, which have conditions
  // of their own.
  EXPECT_EQ(jira_build_jql(false, "all", {}), "updated >= -365d ORDER BY updated DESC");
  EXPECT_EQ(jira_build_jql(false, "ALL", {}), "updated >= -365d ORDER BY updated DESC");
  // Project ids are trimmed and those that are not numeric are dropped: of the four given, 10000
  // and 10001 remain. This also keeps free text out of the JQL.
  EXPECT_EQ(jira_build_jql(true, "open", {"10000", " 10001 ", "ABC", ""}),
            "assignee = currentUser() AND project in (10000, 10001) AND statusCategory != Done ORDER BY updated DESC");
  // An empty state is treated like "open", not like "all".
  EXPECT_EQ(jira_build_jql(false, "", {" 10000 "}), "project in (10000) AND statusCategory != Done ORDER BY updated DESC");
}

TEST(JiraRecords, IssuesThreadsAndCommentDocuments) {
  // One issue packs several edge cases: a padded id is trimmed, "PROJ-07" gives number 7, the
  // non-string label 3 is dropped while the empty label stays, and the timestamp offset gains its
  // colon. A status name that is present but blank gives an empty state, unlike a missing status,
  // which is checked further down.
  auto issue = jira_issue_from_json("https://s", parse(R"({"id":" 1 ","key":"PROJ-07","fields":{"summary":" T ",
      "status":{"name":"  ","statusCategory":{"key":"new"}},"labels":["x","",3],"updated":"2024-01-01T00:00:00+0100",
      "assignee":{"displayName":" Ann ","avatarUrls":{"48x48":"a.png"}},"project":{"id":"10","key":"P","name":"Proj"}}})"));
  ASSERT_TRUE(issue);
  EXPECT_EQ(json::to_json(*issue).value(),
            R"({"provider":"jira","kind":"jira","id":"1","identifier":"PROJ-07","number":7,"title":"T","url":"https://s/browse/PROJ-07",)"
            R"("state":"","stateType":"new","updatedAt":"2024-01-01T00:00:00+01:00","labels":[{"name":"x","color":""},)"
            R"({"name":"","color":""}],"assignees":[{"login":"Ann","avatarUrl":"a.png"}],"draft":false,"repo":"P",)"
            R"("teamId":"10","teamName":"Proj","projectPath":""})");
  struct Number {
    const char* key;
    std::int64_t n;
  } numbers[] = {{"PROJ", 0}, {"12", 12}, {"PROJ-x", 0}, {"A-99999999999999999999", 0}};
  // The number is read from the digits after the hyphen, or from the whole key when it has none,
  // as "12" shows. Letters give 0, and so does a value too large for a signed 64-bit integer, so
  // overflow does not wrap.
  for (const auto& c : numbers)
    EXPECT_EQ(jira_issue_from_json("s", parse(std::string(R"({"id":"1","key":")") + c.key + "\"}"))->number, c.n) << c.key;
  // Without a "fields" object the issue is still accepted, and its state falls back to "Open".
  auto bare = jira_issue_from_json("s", parse(R"({"id":"1","key":"K-1"})"));
  EXPECT_EQ(bare->state, "Open");
  // A blank id counts as no id, and no issue is produced.
  EXPECT_FALSE(jira_issue_from_json("s", parse(R"({"id":" ","key":"K-1"})")));

  // The comments arrive newest first with one that has no id in between. The total is 3 and two
  // are kept, yet the thread must not be called truncated: an unusable entry is not the same as
  // one left on the server.
  auto thread = jira_thread_from_json(parse(R"({"total":3,"comments":[
      {"id":"3","created":"2024-03-01T00:00:00.000+0000","body":"c"},{"body":"no id"},
      {"id":"1","created":"2024-01-01T00:00:00.000+0000","body":{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]}}]})"),
                                      "https://s", "K-1").value();
  ASSERT_EQ(thread.comments.size(), 2u);
  // The thread is ordered oldest first, the reverse of the order in the reply.
  EXPECT_EQ(thread.comments[0].id, "1");
  EXPECT_EQ(thread.comments[0].body, "a");
  EXPECT_EQ(thread.comments[1].url, "https://s/browse/K-1?focusedCommentId=3");
  EXPECT_FALSE(thread.truncated);
  // Here the server reports 80 comments but sends one, so the thread is marked as cut.
  EXPECT_TRUE(jira_thread_from_json(parse(R"({"total":80,"comments":[{"id":"1"}]})"), "s", "K").value().truncated);
  // A missing comments array is an error, so that a wrong reply is not shown as an issue without
  // comments.
  EXPECT_EQ(jira_thread_from_json(parse("{}"), "s", "K").error(), "Jira did not return comments");

  // A single line break, CRLF included, becomes a hardBreak inside the paragraph, while a run of
  // blank lines, however long, makes one paragraph split. The comparison is on text, so it also
  // relies on the writer putting object keys in alphabetical order.
  EXPECT_EQ(json::to_text(jira_comment_document("a\r\nb\n\n\n\nc")),
            R"({"content":[{"content":[{"text":"a","type":"text"},{"type":"hardBreak"},{"text":"b","type":"text"}],"type":"paragraph"},)"
            R"({"content":[{"text":"c","type":"text"}],"type":"paragraph"}],"type":"doc","version":1})");
  // Blanks around a paragraph's text are trimmed, so none of the indentation reaches the document.
  EXPECT_EQ(json::to_text(jira_comment_document("  x  \n\n  y ")),
            R"({"content":[{"content":[{"text":"x","type":"text"}],"type":"paragraph"},{"content":[{"text":"y","type":"text"}],"type":"paragraph"}],"type":"doc","version":1})");
}

// The rows fix these rules: heading levels are clamped to 1 to 6; continuation lines are indented
// by the width of the list marker, three columns for "3. " and two for "- "; table rows are padded
// to the widest, with "|" escaped and a break turned into a space. Marks wrap in the order listed,
// so strong then em gives "_**x**_", except that code drops a link, and underline is ignored. An
// unknown node shows its content, if it has some.
TEST(JiraRichText, RendersEachKindOfNode) {
  struct Case {
    const char* name;
    const char* doc;
    const char* text;
  } cases[] = {
      {"string", R"("  plain  ")", "plain"},
      {"null", "null", ""},
      {"heading 0", R"({"content":[{"type":"heading","attrs":{"level":0},"content":[{"type":"text","text":"H"}]}]})", "# H"},
      {"heading 9", R"({"content":[{"type":"heading","attrs":{"level":9},"content":[{"type":"text","text":"H"}]}]})", "###### H"},
      {"ordered from 3", R"({"content":[{"type":"orderedList","attrs":{"order":3},"content":[
          {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a"},{"type":"hardBreak"},{"type":"text","text":"b"}]}]},
          {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"c"}]}]}]}]})",
       "3. a\n   b\n4. c"},
      {"nested", R"({"content":[{"type":"bulletList","content":[{"type":"listItem","content":[
          {"type":"paragraph","content":[{"type":"text","text":"a"}]},
          {"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"b"}]}]}]},
          {"type":"paragraph","content":[{"type":"text","text":"c"}]}]}]}]})",
       "- a\n  - b\n  c"},
      {"quote in item", R"({"content":[{"type":"bulletList","content":[{"type":"listItem","content":[
          {"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"q"},{"type":"hardBreak"},{"type":"text","text":"r"}]}]}]}]}]})",
       "- > q\n  > r"},
      {"table", R"({"content":[{"type":"table","content":[
          {"type":"tableRow","content":[{"type":"tableHeader","content":[{"type":"paragraph","content":[{"type":"text","text":"h"}]}]}]},
          {"type":"tableRow","content":[{"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"a|b"},{"type":"hardBreak"},{"type":"text","text":"c"}]}]},{"type":"tableCell"}]}]}]})",
       "| h |  |\n| --- | --- |\n| a\\|b c |  |"},
      {"marks", R"({"content":[{"type":"paragraph","content":[{"type":"text","text":"x","marks":[{"type":"strong"},{"type":"em"}]},
          {"type":"text","text":"y","marks":[{"type":"link","attrs":{"href":"u"}},{"type":"code"}]},
          {"type":"text","text":"z","marks":[{"type":"link","attrs":{"href":"u"}},{"type":"underline"}]}]}]})",
       "_**x**_`y`[z](u)"},
      {"inline nodes", R"({"content":[{"type":"paragraph","content":[{"type":"mention","attrs":{"text":"Ann"}},{"type":"mention","attrs":{"text":"@Bo"}},
          {"type":"emoji","attrs":{"text":"","shortName":":s:"}},{"type":"status","attrs":{}},{"type":"date","attrs":{"timestamp":"1"}},
          {"type":"inlineCard","attrs":{"url":"http://c"}}]}]})",
       "@Ann@Bo:s:``<http://c>"},
      {"code and rule", R"({"content":[{"type":"codeBlock","content":[{"type":"text","text":"x=1"}]},{"type":"rule"}]})", "```\nx=1\n```\n\n---"},
      {"empty blocks", R"({"content":[{"type":"paragraph","content":[]},{"type":"mediaSingle","content":[{"type":"media"}]},{"type":"paragraph","content":[{"type":"text","text":"  "}]}]})", ""},
      {"unknown with and without content", R"({"content":[{"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"in"}]}]},{"type":"listItem","text":"no"}]})", "in"},
  };
  for (const auto& c : cases) {
    // The parsed value needs a name because the renderer takes a pointer to it.
    json::Value v = parse(c.doc);
    EXPECT_EQ(jira_document_to_text(&v), c.text) << c.name;
  }
  // A null pointer stands for an absent body and gives the same result as JSON null.
  EXPECT_EQ(jira_document_to_text(nullptr), "");
}

// Documents whose text would grow far past what they hold: each comes out
// within the limit, cut at a character's boundary and marked; a document
// that fits is never marked.
TEST(JiraRichText, TheTextOfOneDocumentIsBounded) {
  const std::string cell = R"({"type":"tableCell","content":[]})";
  const std::string text_cell = R"({"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"v"}]}]})";
  // The comma goes before all but the first cell, since a trailing comma would make the JSON
  // invalid.
  auto row = [](const std::string& cell_json, std::size_t cells) {
    std::string out = R"({"type":"tableRow","content":[)";
    for (std::size_t i = 0; i < cells; ++i) out += (i ? "," : "") + cell_json;
    return out + "]}";
  };
  // One wide row of empty cells, then many rows of one cell: every row is
  // padded to the widest.
  auto padded_table = [&](std::size_t columns, std::size_t rows) {
    // The output grows with columns times rows while the document grows with their sum: 30,000
    // columns and 5,000 narrow rows are 35,000 cells in the JSON but about 150 million once
    // padded.
    std::string out = R"({"type":"table","content":[)" + row(cell, columns);
    for (std::size_t r = 0; r < rows; ++r) out += "," + row(text_cell, 1);
    return out + "]}";
  };
  auto doc = [](const std::string& blocks) { return R"({"type":"doc","content":[)" + blocks + "]}"; };
  // The text is pasted into the JSON unescaped, so callers must pass it already escaped. That is
  // why the line breaks below are written as a backslash and an "n".
  auto paragraph = [](const std::string& text) {
    return R"({"type":"paragraph","content":[{"type":"text","text":")" + text + R"("}]})";
  };
  // Forty tables of 1,000 columns hold 80,000 cells in the JSON and about 40 million after
  // padding.
  std::string many_tables;
  for (int i = 0; i < 40; ++i) many_tables += (i ? "," : "") + padded_table(1000, 1000);
  std::string lines;  // "x" and a line break, 5,000 times, as JSON text
  for (int i = 0; i < 5'000; ++i) lines += "x\\n";
  // The list is built from the inside out: each of the 24 rounds wraps the previous list in a new
  // item, next to a paragraph of 5,000 lines. Two more columns of indentation per level make the
  // inner lines far longer than their source.
  std::string deep_list = paragraph("x");
  for (int i = 0; i < 24; ++i)
    deep_list = R"({"type":"bulletList","content":[{"type":"listItem","content":[)" + paragraph(lines) + "," + deep_list +
                "]}]}";
  // These are 400 quotes of 5,000 lines, two million lines in all, where the "> " prefix adds to
  // each line.
  std::string quotes;
  for (int i = 0; i < 400; ++i)
    quotes += std::string(i ? "," : "") + R"({"type":"blockquote","content":[)" + paragraph(lines) + "]}";
  // At 1,200,000 bytes this text exceeds the limit without any padding. It is used as a paragraph,
  // as a bare string and as a code block, so that all three paths are held to the limit.
  std::string wide_text;
  for (int i = 0; i < 400'000; ++i) wide_text += "\u20ac";  // three bytes each: the limit falls inside one
  struct Case {
    const char* name;
    std::string document;
  } cases[] = {
      {"one wide row, many narrow rows", doc(padded_table(30'000, 5'000))},
      {"many padded tables", doc(many_tables)},
      {"a deep list", doc(deep_list)},
      {"quotes of empty lines", doc(quotes)},
      {"one long paragraph", doc(paragraph(wide_text))},
      {"a long string", "\"" + wide_text + "\""},
      {"a long code block", doc(R"({"type":"codeBlock","content":[{"type":"text","text":")" + wide_text + R"("}]})")},
  };
  for (const Case& c : cases) {
    json::Value v = parse(c.document);
    std::string text = jira_document_to_text(&v);
    // The mark is added on top of the limit, not taken out of it.
    EXPECT_LE(text.size(), kJiraTextLimit + kJiraTextCutMark.size()) << c.name;
    // The lower bound catches a renderer that meets the limit by throwing nearly everything away.
    EXPECT_GT(text.size(), kJiraTextLimit / 2) << c.name;
    EXPECT_TRUE(text.ends_with(kJiraTextCutMark)) << c.name;
    // A cut in the middle of a three-byte character would leave invalid UTF-8 and fail here.
    EXPECT_TRUE(is_valid_utf8(text)) << c.name;
  }

  // Just under the limit: whole and unmarked.
  std::string fits(kJiraTextLimit - 100, 'a');
  // The table and the blank line after it take 32 bytes, so the whole text ends 68 bytes under the
  // limit.
  json::Value v = parse(doc(padded_table(2, 1) + "," + paragraph(fits)));
  std::string text = jira_document_to_text(&v);
  EXPECT_EQ(text, "|  |  |\n| --- | --- |\n| v |  |\n\n" + fits);
}

// The server's handlers read their replies from the members below when a request arrives, so a
// test can change an answer between two commands without registering the route again.
class JiraCommands : public test::TrackerFixture {
 protected:
  void SetUp() override {
    TrackerFixture::SetUp();
    // A skip in the base SetUp ends just that function, so this one has to stop by itself before
    // it touches the server.
    if (IsSkipped()) return;
    auto& s = https.server();
    s.Get("/rest/api/3/myself", [this](const httplib::Request&, httplib::Response& res) {
      res.status = myself_status;
      res.set_content(myself, "application/json");
    });
    s.Post("/rest/api/3/search/jql", [this](const httplib::Request& req, httplib::Response& res) {
      keep_body(req);
      // The second entry has no id and must be missing from the command's result.
      res.set_content(R"({"issues":[{"id":"10","key":"ABC-1","fields":{"summary":"First"}},{"key":"no-id"}]})", "application/json");
    });
    s.Get("/rest/api/3/project/search", [this](const httplib::Request& req, httplib::Response& res) {
      // The page is chosen by the requested offset, so the second page is reached just when the
      // client asks for something other than "0".
      std::string at = req.get_param_value("startAt");
      res.set_content(at == "0" ? page0 : page1, "application/json");
    });
    s.Get(R"(/rest/api/3/issue/([^/]+)/comment)", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"total":1,"comments":[{"id":"5","created":"2024-01-01T00:00:00.000+0000","body":"hi"}]})", "application/json");
    });
    s.Post(R"(/rest/api/3/issue/([^/]+)/comment)", [this](const httplib::Request& req, httplib::Response& res) {
      keep_body(req);
      res.set_content(comment_reply, "application/json");
    });
    // The pattern takes a single path segment, so requests for an issue's comments do not match
    // it. The reporter in the normal reply has no name, which makes the client fall back to the
    // creator, "Cy".
    s.Get(R"(/rest/api/3/issue/([^/]+))", [](const httplib::Request& req, httplib::Response& res) {
      if (req.matches[1] == "GONE-1") {
        res.status = 404;
        return;
      }
      // Returning without content leaves a successful reply with an empty body, which is distinct
      // from the 404 above.
      if (req.matches[1] == "EMPTY-1") return;
      if (req.matches[1] == "BIG-1") {
        // This is one byte more than 10 MiB (10 × 1,048,576 + 1), and the client is expected to
        // refuse it as unreadable.
        res.set_content(std::string(10'485'761, ' '), "application/json");
        return;
      }
      res.set_content(R"({"fields":{"description":"desc","reporter":{},"creator":{"displayName":"Cy"}}})", "application/json");
    });
    // The server starts after the routes are in place, so no request can arrive before its handler
    // exists.
    start();
  }
  // The default token has blanks around it, so an ordinary connect also checks that they are
  // trimmed before use.
  std::string connect(const std::string& email = "me@example.com", const std::string& token = " tok-1 ") {
    return call("jira_set_config", "{\"site\":" + json_quoted(https.origin()) + ",\"email\":" + json_quoted(email) +
                                       ",\"token\":" + json_quoted(token) + "}");
  }
  std::filesystem::path config_file() const { return data() / "jira-config.json"; }

  std::string myself = R"({"accountId":" 42 "})";
  int myself_status = 200;
  // Together the pages test merging: project B has no name and is shown by its key, and project 1
  // comes again on the second page and must appear once.
  std::string page0 = R"({"values":[{"id":"1","key":"A","name":"Alpha"},{"id":"2","key":"B"}],"isLast":false,"startAt":0,"total":3})";
  std::string page1 = R"({"values":[{"id":"1","key":"A"},{"id":"3","key":"C","name":"Gamma"}],"startAt":2})";
  std::string comment_reply = R"({"id":" 77 "})";
};

TEST_F(JiraCommands, ConnectingChecksTheAccountAndKeepsTheTokenProtected) {
  EXPECT_EQ(call("jira_status"), R"({"connected":false,"site":"","email":""})");
  // The address without "@" is refused locally, which the request count of zero confirms.
  EXPECT_EQ(fails("jira_set_config", R"({"site":"acme","email":"nobody","token":"t"})"),
            "Enter the email address of your Atlassian account");
  EXPECT_EQ(request_count(), 0u);

  myself = R"({"accountId":"  "})";
  // A successful reply with a blank account id does not prove who the user is, so connecting fails
  // and no settings file is written.
  EXPECT_EQ(fails("jira_set_config", "{\"site\":" + json_quoted(https.origin()) + R"(,"email":"me@example.com","token":"t"})"),
            "Jira did not return the current user");
  EXPECT_FALSE(std::filesystem::exists(config_file()));

  myself = R"({"accountId":"42"})";
  std::string status = connect();
  EXPECT_EQ(status, R"({"connected":true,"site":")" + https.origin() + R"(","email":"me@example.com"})");
  EXPECT_EQ(requests().back().header("Authorization"), "Basic " + base64_encode("me@example.com:tok-1"));
  EXPECT_EQ(requests().back().header("Accept"), "application/json");
  // The whole file is kept for comparison: after the refused connect below it must be the same
  // byte for byte, which means settings are saved after the account check and not before.
  std::string file = test::read_file(config_file());
  EXPECT_EQ(file.find("tok-1"), std::string::npos) << file;
  EXPECT_EQ(call("jira_status"), status);

  // A refused connect leaves the earlier settings.
  myself_status = 401;
  EXPECT_EQ(fails("jira_set_config", "{\"site\":" + json_quoted(https.origin()) + R"(,"email":"x@y","token":"other"})"),
            "Jira email or API token is invalid");
  EXPECT_EQ(test::read_file(config_file()), file);

  // A blank token disconnects, whatever the other two hold; twice is fine.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(call("jira_set_config", R"({"site":"http://bad","email":"x","token":"  "})"),
              R"({"connected":false,"site":"","email":""})");
  EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST_F(JiraCommands, StoredSettingsFilesAndTheirFaults) {
  // A plain token in an older file is used and written back protected.
  test::write_file(config_file(), "{\"site\":" + json_quoted(https.origin()) + R"(,"email":"me@example.com","token":"plain-tok"})");
  // No connect comes first; the command has to work from the hand-written file alone.
  EXPECT_EQ(call("jira_issue_details", R"({"key":" K-1 "})"), R"({"body":"desc","author":"Cy","authorAvatarUrl":""})");
  EXPECT_EQ(requests().back().header("Authorization"), "Basic " + base64_encode("me@example.com:plain-tok"));
  EXPECT_EQ(requests().back().path, "/rest/api/3/issue/K-1");
  EXPECT_EQ(requests().back().query, "fields=description,reporter,creator,assignee");
  EXPECT_EQ(test::read_file(config_file()).find("plain-tok"), std::string::npos);

  // A token that does not decrypt is never sent.
  std::string sealed = base64_encode(std::string("ORVEXTK1") + std::string(40, 'x'));
  // Unlike the plain token above, this value is not used as it stands but reported as unreadable.
  test::write_file(config_file(), "{\"site\":" + json_quoted(https.origin()) + R"(,"email":"me@example.com","token":")" + sealed + "\"}");
  // The earlier part of the test has already made requests, which would spoil the count below.
  forget_requests();
  EXPECT_EQ(fails("jira_issue_thread", R"({"key":"K-1"})"), records::kTokenUnreadable);
  EXPECT_EQ(request_count(), 0u);

  // The three files are text that is not JSON, a missing token, and a site of the wrong type.
  for (const char* bad : {"not json", R"({"site":"s","email":"e"})", R"({"site":1,"email":"e","token":"t"})"}) {
    test::write_file(config_file(), bad);
    // Even the status command reports the fault instead of answering "not connected", so a damaged
    // file is not mistaken for an absent one.
    for (const char* command : {"jira_status", "jira_list_projects"}) EXPECT_EQ(fails(command), "Jira settings are invalid") << bad;
    EXPECT_EQ(fails("jira_list_issues", R"({"assignedToMe":false,"state":"all","projectIds":[]})"), "Jira settings are invalid");
  }
  connect();  // the next connect replaces a malformed file
  // Position 1 is right after the opening brace, so "connected" must be the first field.
  EXPECT_EQ(call("jira_status").find("\"connected\":true"), 1u);
}

TEST_F(JiraCommands, ListsAndOneIssue) {
  // The object is left open on purpose, so that the checks below can append a limit before closing
  // it.
  std::string list = R"({"assignedToMe":true,"state":"open","projectIds":["10000"," 10001 ","ABC",""])";
  // Without a connection the issue list is simply empty, whereas the commands in the loop below
  // fail with the request to connect.
  EXPECT_EQ(call("jira_list_issues", list + "}"), "[]");
  for (const char* command : {"jira_list_projects", "jira_issue_details", "jira_issue_thread", "jira_issue_comment"})
    EXPECT_EQ(fails(command, R"({"key":"K-1","body":"x"})"), kConnectJira) << command;
  EXPECT_EQ(request_count(), 0u);

  connect();
  // A missing or null limit means 40; other whole numbers are clamped to 1 to 100, so 0 sends 1
  // and 101 sends 100.
  struct Limit {
    const char* limit;
    int sent;
  } limits[] = {{"", 40}, {",\"limit\":null", 40}, {",\"limit\":0", 1}, {",\"limit\":101", 100}, {",\"limit\":7", 7}};
  for (const auto& l : limits) {
    std::string items = call("jira_list_issues", list + l.limit + "}");
    EXPECT_NE(items.find(R"("identifier":"ABC-1")"), std::string::npos);
    EXPECT_EQ(items.find("no-id"), std::string::npos);
    json::Value body = parse(requests().back().body);
    EXPECT_EQ(body["maxResults"].as_uint(), static_cast<unsigned>(l.sent)) << l.limit;
    EXPECT_EQ(body["jql"].as_string(),
              "assignee = currentUser() AND project in (10000, 10001) AND statusCategory != Done ORDER BY updated DESC");
    EXPECT_EQ(json::to_text(body["fields"]), R"(["summary","status","updated","labels","assignee","project"])");
    EXPECT_EQ(requests().back().header("Content-Type"), "application/json");
  }
  // Negative and fractional limits are refused, not clamped, and the error has to name the field.
  for (const char* bad : {"-1", "1.5"})
    EXPECT_NE(fails("jira_list_issues", list + ",\"limit\":" + bad + "}").find("limit"), std::string::npos) << bad;

  EXPECT_EQ(call("jira_list_projects"),
            R"([{"id":"1","key":"A","name":"Alpha"},{"id":"2","key":"B","name":"B"},{"id":"3","key":"C","name":"Gamma"}])");
  // An empty page that claims more will follow gives no new offset to ask for. It has to end in an
  // error, or the client would request the same page forever.
  page0 = R"({"values":[],"isLast":false})";
  EXPECT_EQ(fails("jira_list_projects"), "Jira project pagination did not advance");
  // An empty page without "isLast" is a normal end of the list.
  page0 = R"({"values":[]})";
  EXPECT_EQ(call("jira_list_projects"), "[]");

  // Both key and body are bad here, which fixes the order of the checks: the key is reported
  // first.
  EXPECT_EQ(fails("jira_issue_comment", R"({"key":"a b","body":"   "})"), kMissingJiraIssue);
  EXPECT_EQ(fails("jira_issue_comment", R"({"key":"K-1","body":" \n "})"), "Comment cannot be empty");
  EXPECT_EQ(call("jira_issue_comment", R"({"key":" K-1 ","body":"a\r\nb"})"),
            json_quoted(https.origin() + "/browse/K-1?focusedCommentId=77"));
  // The id must be a string, because the comment's address is built from it; a numeric one is
  // treated as a failed post.
  comment_reply = R"({"id":77})";
  EXPECT_EQ(fails("jira_issue_comment", R"({"key":"K-1","body":"x"})"), "Could not post Jira comment");
  EXPECT_NE(call("jira_issue_thread", R"({"key":"K-1"})").find(R"("truncated":false)"), std::string::npos);
  // The 50 newest comments are requested, newest first, so a long thread loses its oldest ones;
  // the client then puts them in oldest-first order.
  EXPECT_EQ(requests().back().query, "maxResults=50&orderBy=-created");

  EXPECT_EQ(fails("jira_issue_details", R"({"key":"GONE-1"})"), "Jira could not find that issue");
  EXPECT_EQ(fails("jira_issue_details", R"({"key":"EMPTY-1"})"), "Jira returned invalid JSON");
  EXPECT_EQ(fails("jira_issue_details", R"({"key":"BIG-1"})"), "Jira returned an unreadable response");

  // No server at the stored site.
  JiraConfig away{"https://127.0.0.1:1", "a@b", "t"};
  // The request is made directly with its own settings, so the stored ones play no part, and a
  // failed connection gets a message of its own instead of an HTTP status text.
  EXPECT_EQ(jira_get(away, "/x").error(), "Could not reach Jira");
}

}  // namespace
}  // namespace orvex::jira
