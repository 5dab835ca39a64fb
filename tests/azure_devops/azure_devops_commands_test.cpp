// The Azure DevOps commands through the bridge against a loopback Azure
// DevOps Server collection: connecting, the stored settings, reply handling,
// folder repositories, lists, to-dos, details, threads and comments.
#include <gtest/gtest.h>

#include "azure_devops/azure_devops_client.h"
#include "azure_devops/azure_devops_fixture.h"
#include "common/base64.h"
#include "records/protected_token.h"
#include "json/reader.h"
#include "support/http_loopback.h"

namespace orvex::azure_devops {
namespace {

using test::json_quoted;

// Adds shorthands for the status reply and the settings file to the shared fixture, so tests can
// compare both before and after a command.
class AzureDevOpsCommands : public test::AzureDevOpsFixture {
 protected:
  std::string status() { return call("azure_devops_status"); }
  std::string connected_status() {
    // The url keeps the case it was entered in while organization is the lowercased form, so a
    // collection ending in /tfs/DefaultCollection is reported with /tfs/defaultcollection as its
    // organization.
    return R"({"connected":true,"url":")" + org + R"(","organization":")" + ascii_lower(org) + "\"}";
  }
  std::string config_file() { return test::read_file(data() / "azure-devops-config.json"); }
};

TEST_F(AzureDevOpsCommands, ConnectingAndStoredSettings) {
  EXPECT_EQ(status(), R"({"connected":false,"url":"","organization":""})");
  // One argument object serves all these commands and is wrong on purpose: an upper-case kind,
  // number 0, an empty repo and body. The answer is still the request to connect, which shows that
  // the connection is checked before the arguments.
  for (const char* command : {"azure_devops_repo", "azure_devops_list_work_items", "azure_devops_list_todos",
                              "azure_devops_work_item_details", "azure_devops_work_item_thread",
                              "azure_devops_work_item_comment", "azure_devops_mr_diff"})
    EXPECT_EQ(fails(command, R"({"cwd":"~","kind":"PR","assignedToMe":false,"state":"x","repo":"","number":0,"body":""})"),
              kConnectAzureDevOps)
        << command;
  EXPECT_EQ(fails("azure_devops_set_config", R"({"url":"http://srv/tfs","token":"t"})"), "Azure DevOps URL must use HTTPS");
  // The scheme is refused before anything is sent, so the token does not leave over plain HTTP.
  EXPECT_EQ(request_count(), 0u);

  // For a 401 the service's own message, "denied", is replaced by a fixed text about the token.
  route("/_apis/connectionData?api-version=7.1-preview.1", R"({"message":"denied"})", 401);
  EXPECT_EQ(fails("azure_devops_set_config", "{\"url\":" + json_quoted(org) + R"(,"token":"t"})"),
            "Azure DevOps personal access token is invalid or lacks permission");
  // A blank authenticatedUser id fails even though authorizedUser has one, so a blank id does not
  // fall through to the second user. The other two replies have a numeric id and no user at all.
  for (const char* blank : {R"({"authenticatedUser":{"id":" "},"authorizedUser":{"id":"x"}})", R"({"authorizedUser":{"id":7}})", "{}"}) {
    route("/_apis/connectionData?api-version=7.1-preview.1", blank);
    EXPECT_EQ(fails("azure_devops_set_config", "{\"url\":" + json_quoted(org) + R"(,"token":"t"})"),
              "Azure DevOps did not return the current user")
        << blank;
  }
  // The redirect is not followed; its status becomes the error.
  route("/_apis/connectionData?api-version=7.1-preview.1", R"({"location":"/elsewhere"})", 302, {{"Location", "https://example.invalid/"}});
  EXPECT_EQ(fails("azure_devops_set_config", "{\"url\":" + json_quoted(org) + R"(,"token":"t"})"),
            "Azure DevOps request failed (302)");
  // None of the failures above may leave a settings file behind, because the file is what makes
  // later commands count as connected.
  EXPECT_FALSE(std::filesystem::exists(data() / "azure-devops-config.json"));

  route("/_apis/connectionData?api-version=7.1-preview.1", R"({"authorizedUser":{"id":" u-2 "}})");
  forget_requests();
  EXPECT_EQ(connect(), connected_status());
  // Connecting is expected to end with the connectionData request, so the last recorded request is
  // the one to inspect.
  auto sent = requests().back();
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(sent.path, "/tfs/DefaultCollection/_apis/connectionData");
  EXPECT_EQ(sent.query, "api-version=7.1-preview.1");
  EXPECT_EQ(sent.header("Authorization"), "Basic OnBhdC0x");
  EXPECT_EQ(sent.header("User-Agent"), "Orvex");
  EXPECT_EQ(sent.header("Accept"), "application/json");
  std::string stored = config_file();
  // The token must not appear in the file as typed, yet its key must be there. The status call
  // below then proves that the stored form can be read back.
  EXPECT_EQ(stored.find("pat-1"), std::string::npos);
  EXPECT_NE(stored.find("\"token\""), std::string::npos);
  EXPECT_EQ(status(), connected_status());

  // A token the service refuses changes nothing.
  route("/_apis/connectionData?api-version=7.1-preview.1", "{}", 403);
  EXPECT_EQ(fails("azure_devops_set_config", "{\"url\":" + json_quoted(org) + R"(,"token":"t2"})"),
            "Azure DevOps personal access token is invalid or lacks permission");
  // The whole file is compared, so the old token and URL both survive a failed replacement. This
  // holds only while the new token is tried before anything is written.
  EXPECT_EQ(config_file(), stored);

  // Files that do not read, and a file of an earlier version with a plain token.
  for (const char* bad : {R"({"url":"x"})", "not json", R"({"url":"x","token":"t"} x)", R"({"url":1,"token":"t"})",
                          R"({"url":"a","url":"b","token":"t"})", R"(["u","t"])"}) {
    // The texts fail in different ways: a missing token, no JSON at all, text after the object, a
    // url of the wrong type, a repeated key, and an array in place of the object. Status and list
    // must both report this instead of acting as if not connected.
    test::write_file(data() / "azure-devops-config.json", bad);
    EXPECT_EQ(fails("azure_devops_status"), kSettingsInvalid) << bad;
    EXPECT_EQ(fails("azure_devops_list_todos", R"({"kind":"issue"})"), kSettingsInvalid) << bad;
  }
  // A protected token that does not decrypt keeps the protection's words.
  const std::string broken = R"({"url":")" + org + R"(","token":")" +
                             base64_encode(std::string("ORVEXTK1") + std::string(40, 'x')) + R"("})";
  test::write_file(data() / "azure-devops-config.json", broken);
  EXPECT_EQ(fails("azure_devops_status"), records::kTokenUnreadable);
  // A token that cannot be decrypted is left in place; a failed read must not rewrite or delete
  // the file.
  EXPECT_EQ(config_file(), broken);
  // The HTTPS rule applies to a stored URL as well as to a newly entered one, so editing the file
  // by hand does not get past it.
  test::write_file(data() / "azure-devops-config.json", R"({"url":"http://srv/tfs","token":"t"})");
  EXPECT_EQ(fails("azure_devops_status"), "Azure DevOps URL must use HTTPS");
  // A stored blank token counts as not connected, and the reply then hides the stored URL too.
  test::write_file(data() / "azure-devops-config.json", R"({"url":" )" + org + R"( ","token":"  "})");
  EXPECT_EQ(status(), R"({"connected":false,"url":"","organization":""})");
  // The trailing slash is dropped from the URL, so the status equals the one after a normal
  // connect. The blanks around the token are there to be trimmed before it is used.
  test::write_file(data() / "azure-devops-config.json", R"({"url":")" + org + R"(/","token":" legacy "})");
  EXPECT_EQ(status(), connected_status());
  route("/_apis/wit/wiql", R"({"workItems":[]})");
  forget_requests();
  EXPECT_EQ(call("azure_devops_list_todos", R"({"kind":"issue"})"), "[]");
  EXPECT_EQ(requests().back().header("Authorization"), "Basic OmxlZ2FjeQ==");
  // Using a plain token also replaces it: by now the file no longer contains it as text, although
  // no command to save settings was given.
  EXPECT_EQ(config_file().find("legacy"), std::string::npos);

  // A blank token disconnects, only with a URL that normalises.
  EXPECT_EQ(fails("azure_devops_set_config", R"({"url":"a.b.visualstudio.com","token":" "})"), "Azure DevOps URL is invalid");
  // The URL is checked before the file is removed, so a mistyped URL does not disconnect.
  EXPECT_TRUE(std::filesystem::exists(data() / "azure-devops-config.json"));
  // The second round has no file left to delete and must answer the same. The reply also shows the
  // short form "myorg/" expanded to a full address, even though nothing is connected.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(call("azure_devops_set_config", R"({"url":" myorg/ ","token":" "})"),
              R"({"connected":false,"url":"https://dev.azure.com/myorg","organization":"https://dev.azure.com/myorg"})");
  EXPECT_FALSE(std::filesystem::exists(data() / "azure-devops-config.json"));
}

TEST_F(AzureDevOpsCommands, Replies) {
  // This test calls azure_devops_get directly with its own config, so it needs neither a connect
  // nor a settings file.
  AzureDevOpsConfig config{org, "pat"};
  // Folds a reply into one string so that a single table can hold successes and errors: the more
  // flag and the JSON on success, the error text otherwise.
  auto text = [&](const std::string& target) {
    auto r = azure_devops_get(config, target);
    return r.ok() ? "more=" + std::string(r->more ? "yes " : "no ") + json::to_text(r->value) : r.error();
  };
  route("/a", R"({"message":"gone"})", 404);
  route("/b", "", 302, {{"Location", org + "/c"}});
  // The target of the /b redirect exists, so a client that followed it would answer with JSON and
  // fail the comparison.
  route("/c", R"({"ok":1})");
  // A message from the service is passed on trimmed for a 500, while the 404 above gets a fixed
  // text in place of "gone".
  route("/d", R"({"message":" x "})", 500);
  // An empty body is an error even with a success status, since callers expect a JSON value.
  route("/e", "", 204);
  // These bytes are not valid UTF-8, which is reported apart from text that is readable but not
  // JSON.
  route("/f", "\xff\xfe", 200);
  // A message that is not a string is ignored, and the text falls back to the status number.
  route("/g", R"({"message":5})", 400);
  // A continuation token of blanks only does not count as more pages. This route and the next also
  // spell the header name in different case, and both spellings must be recognised.
  route("/h", "[1]", 200, {{"x-ms-continuationtoken", " \t"}});
  route("/i", "[1]", 200, {{"X-MS-ContinuationToken", "tok"}});
  route("/j", "{} x", 200);
  struct Case {
    const char* target;
    std::string answer;
  } cases[] = {
      {"/a", "Azure DevOps did not find that item"},
      {"/b", "Azure DevOps request failed (302)"},
      {"/d", "x"},
      {"/e", "Azure DevOps returned invalid JSON"},
      {"/f", "Azure DevOps returned an unreadable response"},
      {"/g", "Azure DevOps request failed (400)"},
      {"/h", "more=no [1]"},
      {"/i", "more=yes [1]"},
      {"/j", "Azure DevOps returned invalid JSON"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(c.target), c.answer) << c.target;
  EXPECT_EQ(targets().back(), "GET /j");
  std::string nobody;
  {
    // The server lives only for this block. Its port was free a moment ago and has no listener
    // once the block ends, which gives an address that refuses connections.
    test::HttpLoopback gone;
    nobody = "https://127.0.0.1:" + std::to_string(gone.port());
  }
  EXPECT_EQ(azure_devops_get(AzureDevOpsConfig{nobody, "pat"}, "/x").error(), "Could not reach Azure DevOps");
}

TEST_F(AzureDevOpsCommands, FolderRepositoryAndLists) {
  connect();
  std::string remote_base = org + "/";
  // Both remotes belong to the collection, and origin is expected to win although upstream is
  // added first. The apostrophe in the project name tests each place where it needs its own
  // escaping: the query text, the request path and the page address.
  auto folder = repo_with({{"upstream", remote_base + "Other/_git/up"}, {"origin", remote_base + "O'Brien/_git/r"}});
  std::string cwd = json_quoted(folder.string());
  EXPECT_EQ(call("azure_devops_repo", "{\"cwd\":" + cwd + "}"), R"("O'Brien/r")");
  // The same repository is reached through "~", which works because the fixture's repository
  // folder lies directly in the home folder.
  EXPECT_EQ(call("azure_devops_repo", "{\"cwd\":\"~/" + folder.filename().string() + "\"}"), R"("O'Brien/r")");
  EXPECT_EQ(fails("azure_devops_repo", R"({"cwd":"/no/such/folder"})"), "Could not run git");
  // A valid Azure DevOps remote of another organization must not be used with the configured
  // token.
  auto elsewhere = json_quoted(repo_with({{"origin", "https://dev.azure.com/myorg/p/_git/r"}}).string());
  EXPECT_EQ(fails("azure_devops_list_work_items", "{\"cwd\":" + elsewhere + R"(,"kind":"PR","assignedToMe":false,"state":"all"})"),
            "No Azure DevOps remote matches the configured organization");
  forget_requests();
  // The kind is matched exactly, so "PR" is refused, and that happens before any request.
  EXPECT_EQ(fails("azure_devops_list_work_items", "{\"cwd\":" + cwd + R"(,"kind":"PR","assignedToMe":false,"state":"all"})"),
            "Unknown Azure DevOps task kind");
  EXPECT_EQ(request_count(), 0u);

  // Work items: the WIQL query, then one batch read of the ids it found.
  route("/_apis/wit/wiql", R"({"workItems":[{"id":0},{"x":1},{"id":11},{"id":12},{"id":13}]})");
  // Ids that are 0 or missing are skipped before the limit is applied, leaving 11 and 12 of the
  // five entries for a limit of 2. The batch reply nevertheless includes 13, so the test also
  // covers rows that were not asked for.
  route("/_apis/wit/workitems", R"({"value":[{"id":11,"fields":{"System.Title":"Old","System.ChangedDate":"2026-01-01",
      "System.State":"Removed","System.TeamProject":"O'Brien"}},{"id":12},{"id":13,"fields":{"System.ChangedDate":"2026-02-01",
      "System.Tags":"ui; backend;;  "}}]})");
  auto rows = json::parse(call("azure_devops_list_work_items",
                               "{\"cwd\":" + cwd + R"(,"kind":"issue","assignedToMe":false,"state":"open","limit":2})"))
                  .value();
  auto sent = requests();
  ASSERT_GE(sent.size(), 2u);
  // Counting from the end keeps this independent of requests made earlier by connecting; the query
  // and the batch read are the last two.
  const auto& wiql = sent[sent.size() - 2];
  EXPECT_EQ(wiql.method, "POST");
  EXPECT_EQ(wiql.query, "$top=2&api-version=7.1");
  EXPECT_EQ(wiql.header("Content-Type"), "application/json");
  // The apostrophe is doubled inside the WIQL string. Left single, it would end the string early
  // and change the query.
  EXPECT_EQ(wiql.body,
            R"({"query":"SELECT [System.Id] FROM WorkItems WHERE [System.TeamProject] = 'O''Brien' AND [System.State] NOT IN ('Closed', 'Done', 'Removed') ORDER BY [System.ChangedDate] DESC"})");
  EXPECT_EQ(sent.back().query,
            "ids=11,12&fields=System.Id,System.Title,System.State,System.ChangedDate,System.CreatedDate,System.AssignedTo,"
            "System.Tags,System.TeamProject&$expand=relations&api-version=7.1");
  ASSERT_EQ(rows.as_array().size(), 2u);
  // Rows are put in order of change date, newest first, so 13 from February precedes 11 from
  // January. Item 12, with no fields and no date, is not among the two.
  EXPECT_EQ(rows[0]["number"].as_uint(), 13u);
  // The tags "ui; backend;;  " give two labels because empty and blank pieces are dropped.
  EXPECT_EQ(rows[0]["labels"].as_array().size(), 2u);
  EXPECT_EQ(rows[1]["state"].as_string(), "closed");
  EXPECT_EQ(rows[1]["repo"].as_string(), "O'Brien");

  // Pull requests: "all" asks for each status with twice the limit, then
  // sorts the rows newest first and keeps the limit.
  auto page = [](int first, const char* status, const char* day) {
    json::Array value;
    // The hours run from 10 to 39, past any real time of day, so these dates order correctly only
    // as text. Within a page the highest number is the newest.
    for (int i = 0; i < 30; ++i)
      value.push_back(json::Object{{"pullRequestId", first + i},
                                   {"status", status},
                                   {"creationDate", std::string(day) + "T" + std::to_string(10 + i) + ":00:00Z"}});
    return json::to_text(json::Value(json::Object{{"value", value}}));
  };
  // In the request path the apostrophe is percent-encoded, while the page address checked below
  // keeps it as it is.
  std::string repo_path = "/O%27Brien/_apis/git/repositories/r/pullrequests";
  route(repo_path + "?searchCriteria.status=active&$top=80&api-version=7.1", page(100, "active", "2026-03-02"));
  route(repo_path + "?searchCriteria.status=completed&$top=80&api-version=7.1", page(200, "completed", "2026-03-03"));
  route(repo_path + "?searchCriteria.status=abandoned&$top=80&api-version=7.1", page(300, "abandoned", "2026-03-01"));
  forget_requests();
  // No limit is given, so the default of 40 applies and each status is asked for 80. Unlike the
  // kind, the state may carry blanks and capitals.
  rows = json::parse(call("azure_devops_list_work_items", "{\"cwd\":" + cwd + R"(,"kind":"pr","assignedToMe":false,"state":" ALL "})")).value();
  EXPECT_EQ(targets(), (std::vector<std::string>{"GET " + repo_path + "?searchCriteria.status=active&$top=80&api-version=7.1",
                                                 "GET " + repo_path + "?searchCriteria.status=completed&$top=80&api-version=7.1",
                                                 "GET " + repo_path + "?searchCriteria.status=abandoned&$top=80&api-version=7.1"}));
  ASSERT_EQ(rows.as_array().size(), 40u);
  EXPECT_EQ(rows[0]["number"].as_uint(), 229u);
  EXPECT_EQ(rows[0]["state"].as_string(), "merged");
  EXPECT_EQ(rows[0]["repo"].as_string(), "O'Brien/r");
  EXPECT_EQ(rows[0]["url"].as_string(), org + "/O'Brien/_git/r/pullrequest/229");
  // The 30 completed requests of 3 March come first, 229 down to 200. The other ten places go to
  // the active ones of 2 March, 129 down to 120, and the abandoned ones fall outside the limit.
  EXPECT_EQ(rows[39]["number"].as_uint(), 120u);

  // "open": one request for active ones, in the service's order, reviewers
  // filtered by the signed-in user when asked.
  route(repo_path, R"({"value":[{"pullRequestId":2,"creationDate":"a","createdBy":{"displayName":"Ann"},
      "reviewers":[{"displayName":"Ann"}]},{"pullRequestId":1,"creationDate":"b"}]})");
  forget_requests();
  // A limit of 500 is cut to 100, as the $top below shows.
  rows = json::parse(call("azure_devops_list_work_items", "{\"cwd\":" + cwd + R"(,"kind":"pr","assignedToMe":true,"state":"open","limit":500})")).value();
  EXPECT_EQ(targets().back(), "GET " + repo_path + "?searchCriteria.status=active&searchCriteria.reviewerId=u%201&$top=100&api-version=7.1");
  ASSERT_EQ(rows.as_array().size(), 2u);
  // Number 2 has the earlier creationDate, so sorting newest first would have put it second; it
  // stays first because a single list is not sorted again.
  EXPECT_EQ(rows[0]["number"].as_uint(), 2u);
  EXPECT_EQ(rows[0]["assignees"].as_array().size(), 1u);
  // At the other end a limit of 0 is raised to 1.
  call("azure_devops_list_work_items", "{\"cwd\":" + cwd + R"(,"kind":"pr","assignedToMe":false,"state":"closed","limit":0})");
  EXPECT_EQ(targets().back(), "GET " + repo_path + "?searchCriteria.status=active&$top=1&api-version=7.1");
  // A value that is not an array is an error and not an empty list, so a changed reply cannot pass
  // for "no pull requests".
  route(repo_path, R"({"value":{}})");
  EXPECT_EQ(fails("azure_devops_list_work_items", "{\"cwd\":" + cwd + R"(,"kind":"pr","assignedToMe":false,"state":"open"})"),
            "Azure DevOps did not return pull requests");
}

TEST_F(AzureDevOpsCommands, ToDos) {
  connect();
  route("/_apis/wit/wiql", R"({"workItems":[{"id":5}]})");
  route("/_apis/wit/workitems", R"({"value":[{"id":5,"fields":{"System.TeamProject":"P"}}]})");
  auto rows = json::parse(call("azure_devops_list_todos", R"({"kind":"issue"})")).value();
  auto sent = requests();
  EXPECT_EQ(sent[sent.size() - 2].query, "$top=40&api-version=7.1");
  // To-dos span the whole collection: the condition starts with the assignee, with no project
  // filter before it.
  EXPECT_NE(sent[sent.size() - 2].body.find("WHERE [System.AssignedTo] = @me AND [System.State] NOT IN ('Closed', 'Done', 'Removed') ORDER BY"),
            std::string::npos);
  EXPECT_EQ(rows[0]["attentionReason"].as_string(), "assigned");
  EXPECT_EQ(rows[0]["repo"].as_string(), "P");

  // The rows differ in what their repository lacks. Numbers 8 and 7 miss the project name or the
  // repository name and are dropped, while 6 has an empty repository name, which still counts as
  // present.
  route("/_apis/git/pullrequests", R"({"value":[
      {"pullRequestId":9,"creationDate":"1","repository":{"name":"r","project":{"name":"P"}}},
      {"pullRequestId":8,"repository":{"name":"r","project":{}}},
      {"pullRequestId":7,"repository":{"project":{"name":"P"}}},
      {"pullRequestId":6,"creationDate":"2","repository":{"name":"","project":{"name":"Q"}}}]})");
  forget_requests();
  rows = json::parse(call("azure_devops_list_todos", R"({"kind":"pr","limit":5})")).value();
  // The reviewer filter needs the signed-in user's id, so that is looked up first. The id contains
  // a space, hence the %20.
  EXPECT_EQ(targets(), (std::vector<std::string>{
                           "GET /_apis/connectionData?api-version=7.1-preview.1",
                           "GET /_apis/git/pullrequests?searchCriteria.status=active&searchCriteria.reviewerId=u%201&$top=5&api-version=7.1"}));
  ASSERT_EQ(rows.as_array().size(), 2u);
  EXPECT_EQ(rows[0]["number"].as_uint(), 9u);
  EXPECT_EQ(rows[0]["attentionReason"].as_string(), "review_requested");
  EXPECT_EQ(rows[1]["repo"].as_string(), "Q/");
  // With an empty repository name there is no page to point to, so the row is kept with an empty
  // address.
  EXPECT_EQ(rows[1]["url"].as_string(), "");
  EXPECT_EQ(fails("azure_devops_list_todos", R"({"kind":"Issue"})"), "Unknown Azure DevOps task kind");
}

TEST_F(AzureDevOpsCommands, DetailsThreadsAndComments) {
  connect();
  route("/_apis/wit/workitems/3", R"({"fields":{"System.Description":"  Fix\nit \n","System.CreatedBy":{"displayName":"Ann","imageUrl":"a"}}})");
  // Null fields are accepted and give blank details, whereas the item below has no fields key at
  // all and is refused.
  route("/_apis/wit/workitems/4", R"({"fields":null})");
  route("/_apis/wit/workitems/5", R"({"id":5})");
  route("/My%20P/_apis/git/repositories/r/pullrequests/6", R"({"description":"d","createdBy":{"displayName":"Bob",
      "_links":{"avatar":{"href":"av"}}},"targetRefName":" refs/heads/main ","sourceRefName":"refs/tags/v1"})");
  // A blank imageUrl still takes precedence over the avatar link, so the avatar ends up empty. The
  // link is used only when imageUrl is absent, as for number 6.
  route("/My%20P/_apis/git/repositories/r/pullrequests/7", R"({"createdBy":{"imageUrl":" ","_links":{"avatar":{"href":"av"}}}})");
  route("/My%20P/_apis/git/repositories/r/pullrequests/8", "[]");
  auto details = [&](const std::string& repo, const char* kind, int number) {
    return call("azure_devops_work_item_details",
                "{\"repo\":" + json_quoted(repo) + ",\"kind\":\"" + kind + "\",\"number\":" + std::to_string(number) + "}");
  };
  // An issue is read by number alone from the collection, so the repo may be empty here and "x" in
  // the call further down. The body is trimmed at its ends but keeps its inner line break.
  EXPECT_EQ(details("", "issue", 3), R"({"body":"Fix\nit","author":"Ann","authorAvatarUrl":"a","baseRefName":"","headRefName":"","reviewDecision":""})");
  EXPECT_EQ(targets().back(), "GET /_apis/wit/workitems/3?$expand=relations&api-version=7.1");
  EXPECT_EQ(details("x", "issue", 4), R"({"body":"","author":"","authorAvatarUrl":"","baseRefName":"","headRefName":"","reviewDecision":""})");
  EXPECT_EQ(fails("azure_devops_work_item_details", R"({"repo":"","kind":"issue","number":5})"), "Azure DevOps did not return that work item");
  // Only the refs/heads/ prefix is removed from a ref name; the tag keeps its full name.
  EXPECT_EQ(details("My P/r", "pr", 6), R"({"body":"d","author":"Bob","authorAvatarUrl":"av","baseRefName":"main","headRefName":"refs/tags/v1","reviewDecision":""})");
  EXPECT_EQ(targets().back(), "GET /My%20P/_apis/git/repositories/r/pullrequests/6?api-version=7.1");
  EXPECT_NE(details("My P/r", "pr", 7).find(R"("authorAvatarUrl":"")"), std::string::npos);
  EXPECT_EQ(fails("azure_devops_work_item_details", R"({"repo":"My P/r","kind":"pr","number":8})"), "Azure DevOps did not return that pull request");
  forget_requests();
  // These calls fix the order of the argument checks. Where two arguments are wrong, kind is
  // reported before number and before an empty body, and an empty body before a bad repo. None of
  // them may reach the network.
  EXPECT_EQ(fails("azure_devops_work_item_details", R"({"repo":"nope","kind":"pr","number":1})"), "Invalid Azure DevOps repository");
  EXPECT_EQ(fails("azure_devops_work_item_details", R"({"repo":"p/r","kind":"PR","number":0})"), "Unknown Azure DevOps task kind");
  EXPECT_EQ(fails("azure_devops_work_item_thread", R"({"repo":"p/r","kind":"pr","number":0})"), "Invalid Azure DevOps item number");
  EXPECT_EQ(fails("azure_devops_work_item_thread", R"({"repo":".","kind":"issue","number":1})"), "Invalid Azure DevOps project");
  EXPECT_EQ(fails("azure_devops_work_item_comment", R"({"repo":"bad","kind":"pr","number":1,"body":"  "})"), "Comment cannot be empty");
  EXPECT_EQ(fails("azure_devops_work_item_comment", R"({"repo":"bad","kind":"x","number":1,"body":"  "})"), "Unknown Azure DevOps task kind");
  EXPECT_EQ(request_count(), 0u);

  // A work item's comments.
  route("/P/_apis/wit/workitems/3/comments", R"({"totalCount":4,"comments":[
      {"commentId":7,"id":99,"text":"  seven  ","createdDate":"2026-01-02","createdBy":{"displayName":"Ann"},"url":"u7"},
      {"commentId":"8","id":8,"text":"dropped"},
      {"id":12,"text":"twelve","createdDate":"2026-01-01"},
      {"id":13,"text":"   "}]})");
  // For an issue only the project part of repo matters: it is trimmed to "P" and the rest after
  // the slash is ignored.
  auto thread = json::parse(call("azure_devops_work_item_thread", R"({"repo":" P /ignored","kind":"issue","number":3})")).value();
  EXPECT_EQ(targets().back(), "GET /P/_apis/wit/workitems/3/comments?api-version=7.1-preview.4");
  ASSERT_EQ(thread["comments"].as_array().size(), 2u);
  // Comments are sorted by creation date, so 12 comes before 7. It has no commentId and falls back
  // to id, while 7 uses its commentId and not its id of 99. The entry with a text commentId is
  // dropped even though its id is a number, and so is the one with blank text.
  EXPECT_EQ(thread["comments"][0]["id"].as_string(), "12");
  EXPECT_EQ(thread["comments"][1]["id"].as_string(), "7");
  EXPECT_EQ(thread["comments"][1]["body"].as_string(), "seven");
  EXPECT_EQ(thread["comments"][1]["url"].as_string(), "u7");
  EXPECT_TRUE(thread["comments"][1]["line"].is_null());
  // The total of 4 is more than the two comments kept, so the thread counts as truncated.
  EXPECT_TRUE(thread["truncated"].as_bool());
  // A total of 2 equals the two comments kept. The total 3.0 would exceed them, but a number
  // written with a decimal point is not taken as a count.
  for (const char* total : {"3.0", "2"}) {
    route("/P/_apis/wit/workitems/3/comments", std::string(R"({"totalCount":)") + total + R"(,"comments":[{"id":1,"text":"a"},{"id":2,"text":"b"}]})");
    EXPECT_FALSE(json::parse(call("azure_devops_work_item_thread", R"({"repo":"P","kind":"issue","number":3})")).value()["truncated"].as_bool()) << total;
  }

  // A pull request's threads, flattened oldest first.
  route("/P/_apis/git/repositories/r/pullrequests/6/threads", R"({"value":[
      {"id":5,"status":" Fixed ","comments":[{"id":1,"content":"one","publishedDate":"2026-01-03","author":{"displayName":"Ann"}},
                                          {"id":2,"content":"deleted","isDeleted":true},
                                          {"id":3,"content":"kept","isDeleted":"true","publishedDate":"2026-01-01"},
                                          {"content":"no id","lastUpdatedDate":"2026-01-05"}]},
      {"status":"active","comments":[{"id":4,"content":"threadless","publishedDate":" "}]},
      {"id":6,"comments":{}}]})",
        200, {{"x-ms-continuationtoken", "next"}});
  thread = json::parse(call("azure_devops_work_item_thread", R"({"repo":"P/r","kind":"pr","number":6})")).value();
  std::vector<std::string> ids;
  for (const auto& c : thread["comments"].as_array()) ids.push_back(c["id"].as_string());
  // A thread id is put before the comment id, as in "5-3"; without one the comment id stands
  // alone. Comment 4 has a blank date and sorts first, and the comment without an id is placed by
  // its lastUpdatedDate. Only a true isDeleted removes a comment, so the one with the text "true"
  // stays.
  EXPECT_EQ(ids, (std::vector<std::string>{"4", "5-3", "5-1", "5-"}));
  EXPECT_EQ(thread["comments"][1]["threadId"].as_string(), "5");
  // The status " Fixed " is recognised despite its blanks and capital, and every comment takes the
  // state of its thread.
  EXPECT_TRUE(thread["comments"][1]["resolved"].as_bool());
  EXPECT_FALSE(thread["comments"][0]["resolved"].as_bool());
  EXPECT_EQ(thread["comments"][0]["threadId"].as_string(), "");
  EXPECT_EQ(thread["comments"][2]["url"].as_string(), org + "/P/_git/r/pullrequest/6");
  // Here truncation comes from the continuation header, since this reply has no total.
  EXPECT_TRUE(thread["truncated"].as_bool());
  route("/P/_apis/git/repositories/r/pullrequests/6/threads", "[]");
  EXPECT_EQ(fails("azure_devops_work_item_thread", R"({"repo":"P/r","kind":"pr","number":6})"), "Azure DevOps did not return comments");

  // Posting.
  route("/P/_apis/git/repositories/r/pullrequests/6/threads", R"({"id":77})");
  // The reply to a new thread holds no address, so the command returns the page of the pull
  // request itself.
  EXPECT_EQ(call("azure_devops_work_item_comment", R"({"repo":" P/r ","kind":"pr","number":6,"body":"  Looks good  "})"),
            json_quoted(org + "/P/_git/r/pullrequest/6"));
  EXPECT_EQ(requests().back().method, "POST");
  EXPECT_EQ(requests().back().body, R"({"comments":[{"commentType":1,"content":"Looks good","parentCommentId":0}],"status":1})");
  route("/P/_apis/wit/workitems/3/comments", R"({"id":1,"url":" https://c/1 "})");
  EXPECT_EQ(call("azure_devops_work_item_comment", R"({"repo":"P","kind":"issue","number":3,"body":"hi"})"), R"("https://c/1")");
  EXPECT_EQ(requests().back().body, R"({"text":"hi"})");
  // A saved comment without an address is still a success; the caller gets an empty string and
  // must not treat it as a link.
  route("/P/_apis/wit/workitems/3/comments", R"({"id":1})");
  EXPECT_EQ(call("azure_devops_work_item_comment", R"({"repo":"P","kind":"issue","number":3,"body":"hi"})"), R"("")");
}

}  // namespace
}  // namespace orvex::azure_devops
