// The GitLab client and commands against a plain loopback HTTP server
// speaking GitLab's REST interface, real git repositories for the folder's
// project, and the token protected through a private Secret Service.
#include <gtest/gtest.h>

#include "gitlab/gitlab_client.h"
#include "gitlab/gitlab_work_items.h"
#include "json/reader.h"
#include "support/git_repo.h"
#include "trackers/tracker_fixture.h"

namespace orvex::gitlab {
namespace {

using test::json_quoted;

// The second column holds either the normalised address or the error text, and the loop compares
// whichever came back.
TEST(GitlabAddress, NormalisesAndRefuses) {
  struct Case {
    // A missing scheme becomes https, and a trailing slash or /api/v4 is dropped. The scheme must
    // be in lower case. Two dots within a longer path segment pass, but a segment that is just
    // ".." is refused, also when written with %2E in either case.
    const char* typed;
    const char* result;
  } cases[] = {
      {"", "https://gitlab.com"},
      {"gitlab.example.com/api/v4/", "https://gitlab.example.com"},
      {"http://h:8080/pre/fix/", "http://h:8080/pre/fix"},
      {"https://h/a..b", "https://h/a..b"},
      {"HTTPS://x", "GitLab URL must use HTTP or HTTPS"},
      {"ftp://x", "GitLab URL must use HTTP or HTTPS"},
      {"https://", "GitLab URL is invalid"},
      {"https:///x", "GitLab URL is invalid"},
      {"https://u@x", "GitLab URL is invalid"},
      {"https://x?a", "GitLab URL is invalid"},
      {"https://x y", "GitLab URL is invalid"},
      {"https://x/a/.%2E", "GitLab URL is invalid"},
      {"https://x/%2E%2e", "GitLab URL is invalid"},
      {"https://x/..", "GitLab URL is invalid"},
  };
  for (const auto& c : cases) {
    auto r = gitlab_normalize_url(c.typed);
    EXPECT_EQ(r.ok() ? r.value() : r.error(), c.result) << c.typed;
  }
  // A project needs at least two segments, none of them empty, "." or "..". Blanks around the path
  // are accepted, blanks inside it are not.
  for (const char* good : {"a/b", " a/b/c "}) EXPECT_TRUE(gitlab_check_project(good).ok()) << good;
  for (const char* bad : {"a", "/a/b", "a//b", "a/b/", "a/./b", "a/../b", "a b/c", "a/b#c"})
    EXPECT_EQ(gitlab_check_project(bad).error(), "Invalid GitLab project") << bad;
  // The slashes are encoded too, so that the whole path fits into one URL segment; ö becomes its
  // two UTF-8 bytes, C3 and B6.
  EXPECT_EQ(gitlab_encode_project("grp/sub/pröj"), "grp%2Fsub%2Fpr%C3%B6j");
  EXPECT_EQ(gitlab_error_message(404, R"({"message":" gone "})"), "gone");
  // A blank message leads to the general text with the status, not to the error field. That field
  // counts when there is no message, as in the next case.
  EXPECT_EQ(gitlab_error_message(400, R"({"message":" ","error":"e"})"), "GitLab request failed (400)");
  EXPECT_EQ(gitlab_error_message(400, R"({"error":" e "})"), "e");
}

TEST(GitlabItems, RowsNotesAndDiffs) {
  // Of the four labels, the plain name and the object named "b" remain; the blank name and the
  // number are dropped. Both '#' signs are stripped from the color. As the assignees list is
  // empty, the single assignee is used.
  auto row = gitlab_work_item_from_json(json::parse(R"({"iid":3,"title":"WIP: x","state":"reopened","draft":false,
      "labels":["a",{"name":"b","color":"##f00"},{"name":" "},1],"assignees":[],"assignee":{"username":"u","avatar_url":" av "}})")
                                            .value(),
                                        "pr", "g/p");
  ASSERT_TRUE(row);
  // The title prefix makes it a draft although the field says false. For an issue with the same
  // title, further down, it does not.
  EXPECT_TRUE(row->draft);
  EXPECT_EQ(row->state, "open");
  ASSERT_EQ(row->labels.size(), 2u);
  EXPECT_EQ(row->labels[1].color, "f00");
  ASSERT_EQ(row->assignees.size(), 1u);
  EXPECT_EQ(row->assignees[0].avatar_url, "av");
  EXPECT_FALSE(gitlab_work_item_from_json(json::parse(R"({"iid":3,"title":"WIP: x"})").value(), "issue", "g/p")->draft);
  EXPECT_EQ(gitlab_work_item_from_json(json::parse(R"({"iid":1,"state":"Closed"})").value(), "issue", "g/p")->state, "closed");
  // The item number must be a whole number above zero.
  for (const char* bad : {R"({})", R"({"iid":0})", R"({"iid":1.5})", R"({"iid":-2})"})
    EXPECT_FALSE(gitlab_work_item_from_json(json::parse(bad).value(), "issue", "g/p")) << bad;
  // An assignee needs a username; the display name does not replace it.
  auto blank = gitlab_work_item_from_json(json::parse(R"({"iid":1,"assignees":[{"username":" ","name":"N"}]})").value(), "issue", "g/p");
  EXPECT_TRUE(blank->assignees.empty());
  // The number comes from the target and the project from its path. The last check refuses a
  // project path with a single segment.
  auto todo = gitlab_todo_to_work_item(
      json::parse(R"({"project":{"path_with_namespace":"g/p"},"target":{"iid":4},"target_url":" t ","action_name":"assigned"})").value(), "issue");
  EXPECT_EQ(todo->url, "t");
  EXPECT_EQ(todo->attention_reason, "assigned");
  EXPECT_FALSE(gitlab_todo_to_work_item(json::parse(R"({"project":{"path_with_namespace":"p"},"target":{"iid":4}})").value(), "issue"));

  // The entry without paths is dropped. The rename has no diff text, so it counts as a file but
  // adds nothing to the patch. The new file supplies the one added line.
  auto diff = gitlab_build_mr_diff(json::parse(R"([{"old_path":" ","new_path":" "},
      {"old_path":"a","new_path":"b","renamed_file":true,"diff":""},
      {"new_path":"n","new_file":true,"diff":"@@ -0,0 +1 @@\n+x"}])").value(), false).value();
  ASSERT_EQ(diff.files.size(), 2u);
  EXPECT_EQ(diff.files[0].additions, 0);
  EXPECT_EQ(diff.additions, 1);
  EXPECT_EQ(diff.patch, "diff --git a/n b/n\nnew file mode 100644\n--- /dev/null\n+++ b/n\n@@ -0,0 +1 @@\n+x\n");
  // The text alone fills the limit, so the headers push it over. That file is left out whole, yet
  // the small one after it still goes in and the result is marked as truncated.
  std::string big(kPatchLimit, '+');
  json::Array changes{json::Object{{"new_path", "big"}, {"diff", big}}, json::Object{{"new_path", "small"}, {"diff", "+s\n"}}};
  auto sized = gitlab_build_mr_diff(json::Value(changes), false).value();
  EXPECT_TRUE(sized.truncated);
  EXPECT_EQ(sized.patch.find("big"), std::string::npos);
  EXPECT_NE(sized.patch.find("b/small"), std::string::npos);
}

// Plays the part of GitLab with canned answers on a loopback port, so the commands under test run
// their real HTTP code. Tests change user and user_status to alter the answer to the sign-in
// check, and read back the recorded requests.
class GitlabCommands : public test::TrackerFixture {
 protected:
  void SetUp() override {
    TrackerFixture::SetUp();
    // A skip in the base SetUp returns from that function alone, so it has to be checked before
    // the routes are added.
    if (IsSkipped()) return;
    auto& s = http.server;
    s.Get("/api/v4/user", [this](const httplib::Request&, httplib::Response& res) {
      // Read when the request arrives, so a test can change the answer between two calls.
      res.status = user_status;
      res.set_content(user, "application/json");
    });
    s.Get("/api/v4/todos", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Next-Page", " ");
      res.set_content(R"([{"project":{"path_with_namespace":"g/p"},"target":{"iid":2,"title":"T"},"action_name":"mentioned"}])", "application/json");
    });
    s.Get(R"(/api/v4/projects/(.+)/(issues|merge_requests))", [](const httplib::Request&, httplib::Response& res) {
      // The second entry has number 0 and is dropped by the client, so the list holds one item.
      res.set_content(R"([{"iid":1,"title":"One","state":"opened"},{"iid":0}])", "application/json");
    });
    s.Get(R"(/api/v4/projects/(.+)/(issues|merge_requests)/(\d+)/notes)", [](const httplib::Request&, httplib::Response& res) {
      // Announces a further page, which makes the thread truncated. The notes come newest first
      // with a system note between them.
      res.set_header("X-Next-Page", "2");
      res.set_content(R"([{"id":3,"body":"new","created_at":"3"},{"id":2,"system":true,"body":"sys"},{"id":1,"body":"old","created_at":"1"}])", "application/json");
    });
    s.Post(R"(/api/v4/projects/(.+)/(issues|merge_requests)/(\d+)/notes)", [this](const httplib::Request& req, httplib::Response& res) {
      // Records the form text, which the comment test compares.
      keep_body(req);
      res.set_content(R"({"id":9})", "application/json");
    });
    s.Get(R"(/api/v4/projects/(.+)/merge_requests/(\d+)/diffs)", [](const httplib::Request&, httplib::Response& res) {
      // Makes the client fall back to the changes route below.
      res.status = 404;
    });
    s.Get(R"(/api/v4/projects/(.+)/merge_requests/(\d+)/changes)", [](const httplib::Request&, httplib::Response& res) {
      // The overflow flag must come out as a truncated diff.
      res.set_content(R"({"overflow":true,"changes":[{"old_path":"f","new_path":"f","diff":"@@ -1 +1 @@\n-a\n+b\n"}]})", "application/json");
    });
    s.Get(R"(/api/v4/projects/(.+)/(issues|merge_requests)/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      // The third group is the item number; 404 plays a missing item here.
      if (req.matches[3] == "404") {
        res.status = 404;
        res.set_content(R"({"message":" gone "})", "application/json");
        return;
      }
      res.set_content(R"({"description":" d ","author":{"username":"au"},"target_branch":"main","source_branch":"f"})", "application/json");
    });
    start();
    // The port is known once the server has started.
    base = "http://127.0.0.1:" + std::to_string(http.port());
  }
  // The API suffix and the blanks around the token are deliberate: connecting must remove both.
  std::string connect() { return call("gitlab_set_config", "{\"url\":" + json_quoted(base + "/api/v4/") + R"(,"token":" glpat-1 "})"); }
  std::filesystem::path repo_with(const std::vector<std::pair<std::string, std::string>>& remotes) {
    // The counter gives each repository its own folder. It lies under home, so it can also be
    // named with "~/".
    auto repo = home / ("repo" + std::to_string(++repos));
    std::filesystem::create_directories(repo);
    test::git_ok(repo, {"init", "-q"});
    // The remotes are just recorded and not contacted, so their addresses need not exist.
    for (const auto& [name, url] : remotes) test::git_ok(repo, {"remote", "add", name, url});
    return repo;
  }

  std::string base;
  std::string user = R"({"id":5})";
  int user_status = 200;
  int repos = 0;
};

TEST_F(GitlabCommands, ConnectingAndStoredSettings) {
  EXPECT_EQ(call("gitlab_status"), R"({"connected":false,"url":"https://gitlab.com"})");
  // One argument object serves the four commands. Its kind, project and number are invalid, yet
  // the missing connection is what gets reported, so that check comes first.
  for (const char* command : {"gitlab_repo", "gitlab_list_todos", "gitlab_work_item_details", "gitlab_mr_diff"})
    EXPECT_EQ(fails(command, R"({"cwd":"~","kind":"mr","repo":"","number":0,"limit":1})"), kConnectGitlab) << command;
  // The address is checked even when there is no token to send.
  EXPECT_EQ(fails("gitlab_set_config", R"({"url":"HTTPS://x","token":""})"), "GitLab URL must use HTTP or HTTPS");

  // A token goes over plain http only to this computer.
  EXPECT_EQ(fails("gitlab_set_config", R"({"url":"http://gitlab.example.com","token":"t"})"), kGitlabNeedsHttps);
  // The user id must be a whole number: a string, a fraction and a missing id all fail.
  for (const char* bad : {R"({"id":"5"})", R"({"id":5.5})", "{}"}) {
    user = bad;
    EXPECT_EQ(fails("gitlab_set_config", "{\"url\":" + json_quoted(base) + R"(,"token":"t"})"), "GitLab did not return the current user");
  }
  // None of the failed attempts so far may have written settings.
  EXPECT_FALSE(std::filesystem::exists(data() / "gitlab-config.json"));
  user_status = 403;
  EXPECT_EQ(fails("gitlab_set_config", "{\"url\":" + json_quoted(base) + R"(,"token":"t"})"),
            "GitLab access token is invalid or lacks permission");
  user_status = 200;
  user = R"({"id":5})";
  EXPECT_EQ(connect(), R"({"connected":true,"url":")" + base + "\"}");
  // The last request is the one that connecting made. Its token has no blanks around it.
  auto sent = requests().back();
  EXPECT_EQ(sent.header("PRIVATE-TOKEN"), "glpat-1");
  EXPECT_EQ(sent.header("Accept"), "application/json");
  EXPECT_EQ(sent.header("User-Agent"), "Orvex");
  // The token must not appear in the settings file as plain text.
  EXPECT_EQ(test::read_file(data() / "gitlab-config.json").find("glpat-1"), std::string::npos);
  EXPECT_EQ(call("gitlab_status"), R"({"connected":true,"url":")" + base + "\"}");

  // Stored settings that point a token at another computer over http send nothing.
  test::write_file(data() / "gitlab-config.json", R"({"url":"http://gitlab.example.com","token":"plain"})");
  forget_requests();
  // Written by hand, the settings did not pass through gitlab_set_config, so the https rule has to
  // hold again when they are used. The request count shows that the refusal comes before sending.
  EXPECT_EQ(fails("gitlab_list_todos", R"({"kind":"issue"})"), kGitlabNeedsHttps);
  EXPECT_EQ(request_count(), 0u);
  test::write_file(data() / "gitlab-config.json", R"({"url":"x"})");
  EXPECT_EQ(fails("gitlab_status"), "GitLab settings are invalid");

  // A blank token disconnects but keeps the address. The first round also replaces the invalid
  // file written above, and the second shows that disconnecting twice gives the same answer.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(call("gitlab_set_config", R"({"url":" gitlab.example.com/ ","token":" "})"),
              R"({"connected":false,"url":"https://gitlab.example.com"})");
}

TEST_F(GitlabCommands, FolderProjects) {
  connect();
  std::string host = "127.0.0.1:" + std::to_string(http.port());
  // The port in a remote is ignored: 2222, 9 or none at all match the server's host. origin wins
  // even when it is added after upstream, and upstream serves when there is no origin. A remote
  // with the right host but no path does not count.
  struct Case {
    std::vector<std::pair<std::string, std::string>> remotes;
    const char* answer;
  } cases[] = {
      {{{"origin", "git@127.0.0.1:grp/proj.git"}}, "grp/proj"},
      {{{"origin", "ssh://git@127.0.0.1:2222/grp/sub/proj.git"}}, "grp/sub/proj"},
      {{{"origin", "https://user@127.0.0.1:9/Grp/Proj.git"}}, "Grp/Proj"},
      {{{"upstream", "git@127.0.0.1:up/proj.git"}, {"origin", "git@127.0.0.1:mine/proj.git"}}, "mine/proj"},
      {{{"upstream", "git@127.0.0.1:up/proj.git"}}, "up/proj"},
      {{{"origin", "https://127.0.0.1"}, {"other", "git@elsewhere.example:a/b.git"}}, "No GitLab remote matches the configured host"},
      {{}, "No GitLab remote matches the configured host"},
  };
  for (const auto& c : cases) {
    auto repo = repo_with(c.remotes);
    // The answer is a JSON string either way, a project or an error text, so one comparison covers
    // both.
    auto answer = test::invoke_command(states, "gitlab_repo", "{\"cwd\":" + json_quoted(repo.string()) + "}");
    EXPECT_EQ(answer.json, json_quoted(c.answer)) << repo;
  }
  // Upper case in the remote's host, and "~/" under the home folder.
  auto repo = repo_with({{"origin", "https://u:p@LOCALHOST:1/a/b.git"}, {"x", "git@127.0.0.1:g/p.git"}});
  EXPECT_EQ(call("gitlab_repo", "{\"cwd\":\"~/" + repo.filename().string() + "\"}"), R"("g/p")");
  // Name, password and port in the remote do not affect the match.
  EXPECT_EQ(gitlab_repo_from_remotes(repo.string(), "https://LOCALHOST").value(), "a/b");
  // The configured address has a path of its own, which is taken off the front of origin's path:
  // pre/fix/g/p becomes g/p.
  EXPECT_EQ(gitlab_repo_from_remotes(repo_with({{"origin", "git@h:pre/fix/g/p.git"}, {"o2", "git@h:g/q.git"}}).string(),
                                     "https://h/pre/fix/").value(),
            "g/p");
  // git cannot be started in a folder that does not exist.
  EXPECT_EQ(fails("gitlab_repo", R"({"cwd":"/no/such/folder"})"), "Could not run git");
  // The kind is invalid as well, but the folder's project is looked up first.
  EXPECT_EQ(fails("gitlab_list_work_items", "{\"cwd\":" + json_quoted(repo_with({{"origin", "git@else:a/b"}}).string()) +
                                                R"(,"kind":"bad","assignedToMe":false,"state":"all"})"),
            "No GitLab remote matches the configured host");
  (void)host;
}

TEST_F(GitlabCommands, ItemsThreadsCommentsAndDiffs) {
  connect();
  auto repo = repo_with({{"origin", "git@127.0.0.1:g/p.git"}});
  // " ALL " is trimmed and put in lower case, and the limit 0 is raised to 1.
  std::string items = call("gitlab_list_work_items", "{\"cwd\":" + json_quoted(repo.string()) +
                                                         R"(,"kind":"pr","assignedToMe":true,"state":" ALL ","limit":0})");
  EXPECT_EQ(json::parse(items).value().as_array().size(), 1u);
  EXPECT_EQ(requests().back().path, "/api/v4/projects/g%2Fp/merge_requests");
  EXPECT_EQ(requests().back().query, "state=all&order_by=updated_at&sort=desc&per_page=1&with_labels_details=true&scope=assigned_to_me");
  // 250 is lowered to the maximum of 100; the next call gives no limit and gets 40.
  call("gitlab_list_todos", R"({"kind":"pr","limit":250})");
  EXPECT_EQ(requests().back().query, "state=pending&type=MergeRequest&per_page=100");
  EXPECT_NE(call("gitlab_list_todos", R"({"kind":"issue"})").find(R"("attentionReason":"mentioned")"), std::string::npos);
  EXPECT_EQ(requests().back().query, "state=pending&type=Issue&per_page=40");

  forget_requests();
  // The kinds are exactly "pr" and "issue"; neither "mr" nor upper case is accepted.
  EXPECT_EQ(fails("gitlab_work_item_thread", R"({"repo":"g/p","kind":"mr","number":1})"), "Unknown GitLab task kind");
  EXPECT_EQ(fails("gitlab_work_item_thread", R"({"repo":"g/p","kind":"PR","number":1})"), "Unknown GitLab task kind");
  for (const char* n : {"0", "-1"})
    EXPECT_EQ(fails("gitlab_work_item_details", std::string(R"({"repo":"g/p","kind":"pr","number":)") + n + "}"),
              "Invalid GitLab item number");
  // The kind and the number are wrong too, but the project is checked before them.
  EXPECT_EQ(fails("gitlab_work_item_details", R"({"repo":"","kind":"mr","number":0})"), "Invalid GitLab project");
  EXPECT_EQ(fails("gitlab_work_item_comment", R"({"repo":"g/p","kind":"issue","number":1,"body":"  "})"), "Comment cannot be empty");
  // The bad arguments above were all refused before a request went out.
  EXPECT_EQ(request_count(), 0u);

  // The server sends no avatar or review decision, and both come back as empty strings. Project
  // and description lose the blanks around them.
  EXPECT_EQ(call("gitlab_work_item_details", R"({"repo":" g/p ","kind":"pr","number":7})"),
            R"({"body":"d","author":"au","authorAvatarUrl":"","baseRefName":"main","headRefName":"f","reviewDecision":""})");
  EXPECT_EQ(fails("gitlab_work_item_details", R"({"repo":"g/p","kind":"issue","number":404})"), "gone");
  json::Value thread = json::parse(call("gitlab_work_item_thread", R"({"repo":"g/p","kind":"issue","number":7})")).value();
  EXPECT_EQ(requests().back().query, "order_by=created_at&sort=desc&per_page=100");
  // Three notes arrive and the system note is dropped. The request asks for the newest first, and
  // the answer is turned round so that the oldest leads.
  ASSERT_EQ(thread["comments"].as_array().size(), 2u);
  EXPECT_EQ(thread["comments"][0]["body"].as_string(), "old");
  EXPECT_EQ(thread["comments"][0]["url"].as_string(), base + "/g/p/-/issues/7#note_1");
  EXPECT_TRUE(thread["truncated"].as_bool());

  // The answer is the new comment's address, built from the id 9 that the server returned.
  EXPECT_EQ(call("gitlab_work_item_comment", R"({"repo":"g/p","kind":"pr","number":7,"body":" a & b "})"),
            json_quoted(base + "/g/p/-/merge_requests/7#note_9"));
  // The text is trimmed and then encoded. A bare '&' would end the body field there and cut the
  // comment to "a ".
  EXPECT_EQ(requests().back().body, "body=a%20%26%20b");
  EXPECT_EQ(requests().back().header("Content-Type"), "application/x-www-form-urlencoded");

  json::Value diff = json::parse(call("gitlab_mr_diff", R"({"repo":"g/p","number":7})")).value();
  EXPECT_TRUE(diff["truncated"].as_bool());
  // The last request went to the fallback route, after the diffs route answered 404.
  EXPECT_EQ(requests().back().path, "/api/v4/projects/g%2Fp/merge_requests/7/changes");
  // The patch applies to a repository holding the old file.
  auto work = repo_with({});
  test::write_file(work / "f", "a\n");
  test::write_file(work / "change.patch", diff["patch"].as_string());
  // Lets git judge the headers and hunks the client put together; with --check it changes no file.
  EXPECT_EQ(test::run_git_in(work, {"apply", "--check", "change.patch"}).code, 0) << diff["patch"].as_string();
}

}  // namespace
}  // namespace orvex::gitlab
