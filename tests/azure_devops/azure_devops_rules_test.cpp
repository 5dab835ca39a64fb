// The Azure DevOps rules that need no service: organisation URLs, repository
// references and the other small operations, the rows made of service
// objects, the WIQL text, and the repository of real git folders.
#include <gtest/gtest.h>

#include "azure_devops/azure_devops_client.h"
#include "azure_devops/azure_devops_repo.h"
#include "azure_devops/azure_devops_work_items.h"
#include "json/reader.h"
#include "support/git_repo.h"
#include "trackers/tracker_fixture.h"

namespace orvex::azure_devops {
namespace {

// Folds a result into one string, so that a table column can hold either the expected value or the
// expected error text.
std::string outcome(const Result<std::string>& r) { return r.ok() ? r.value() : r.error(); }

// The fixture supplies `home`, the folder under which the git repositories of the last test are
// made.
class AzureDevOpsRules : public test::HarnessFixture {};

TEST_F(AzureDevOpsRules, OrganisationUrls) {
  // Serves twice: as the normal form of every hosted spelling of the organisation, and as the
  // sample address inside the messages that ask for one.
  const std::string example = "https://dev.azure.com/myorg";
  // A lone word is an organisation name, but "myorg/collection" is read as a host with a path. The
  // cut at "_git" also drops the project before it, so
  // "srv:8080/tfs/DefaultCollection/Project/_git/Repo" keeps "/tfs/DefaultCollection", while the
  // cut at "_apis", in either case, keeps what stands before it. A port on dev.azure.com turns off
  // the hosted rule, and so "/myorg/p" stays whole. Outer blanks, a no-break space among them, are
  // trimmed; inner ones are an error.
  struct Case {
    const char* typed;
    std::string result;
  } cases[] = {
      {"myorg", example},
      {" myorg/ ", example},
      {"dev.azure.com/myorg/p/_git/r", example},
      {"https://dev.azure.com/myorg/myproject/_git/repo", example},
      {"https://ssh.dev.azure.com/myorg", example},
      {"myorg.visualstudio.com/x", example},
      {"https://MyOrg.VisualStudio.com", example},
      {"https://dev.azure.com:443/myorg/p", "https://dev.azure.com:443/myorg/p"},
      {"srv:8080/tfs/DefaultCollection/Project/_git/Repo", "https://srv:8080/tfs/DefaultCollection"},
      {"https://srv:/tfs", "https://srv:/tfs"},
      {"https://srv:+80/tfs", "https://srv:+80/tfs"},
      {"myorg/collection", "https://myorg/collection"},
      {"https://srv/a/B/_APIS/x", "https://srv/a/B"},
      {"a.b.visualstudio.com", "Azure DevOps URL is invalid"},
      {"https://visualstudio.com.visualstudio.com", "Azure DevOps URL is invalid"},
      {"srv:99999/tfs", "Azure DevOps URL is invalid"},
      {"srv:80a/tfs", "Azure DevOps URL is invalid"},
      {"https://u@dev.azure.com/myorg", "Azure DevOps URL is invalid"},
      {"https://:80/x", "Azure DevOps URL is invalid"},
      {"my org", "Azure DevOps URL is invalid"},
      {"myorg\xc2\xa0", example},
      {"my\xc2\xa0org", "Azure DevOps URL is invalid"},
      {"dev.azure.com/myorg#x", "Azure DevOps URL is invalid"},
      {"dev.azure.com/myorg?x", "Azure DevOps URL is invalid"},
      {"srv\\tfs", "Azure DevOps URL is invalid"},
      {"dev.azure.com/_apis", "Azure DevOps URL must include your organization (e.g. " + example + ")"},
      {"https://dev.azure.com/", "Azure DevOps URL must include your organization (e.g. " + example + ")"},
      {"srv.example.com", "Azure DevOps URL must include your organization or collection"},
      {"http://dev.azure.com/myorg", "Azure DevOps URL must use HTTPS"},
      {"HTTPS://dev.azure.com/myorg", "Azure DevOps URL must use HTTPS"},
      {"ftp://x/y", "Azure DevOps URL must use HTTPS"},
      {"", "Enter your Azure DevOps organization URL (e.g. " + example + ")"},
      {" // ", "Enter your Azure DevOps organization URL (e.g. " + example + ")"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(azure_devops_normalize_url(c.typed)), c.result) << c.typed;
  // The key is the normal form in lower case, path included, so that two spellings of one
  // collection compare equal. An address that does not normalise has no key.
  EXPECT_EQ(azure_devops_org_key("https://SRV/Tfs/DC").value(), "https://srv/tfs/dc");
  EXPECT_FALSE(azure_devops_org_key("http://x/y"));
}

TEST_F(AzureDevOpsRules, ReferencesKindsAndSegments) {
  // Blanks inside a name and around the whole reference are allowed.
  for (const char* good : {"My Project/my repo", " p/r "}) EXPECT_TRUE(azure_devops_parse_repo(good).ok()) << good;
  // A reference needs exactly two parts that are neither blank nor a dot segment. A backslash,
  // "#", "?" and control characters are refused anywhere, including U+0085, which is the two bytes
  // c2 85 here.
  for (const char* bad : {"a/b/c", "a/", "a/ ", "./r", "p/..", "p/r#x", "p/r?", "p\\x/r", "p/r\tx", "p/r\xc2\x85x", "p"})
    EXPECT_EQ(azure_devops_parse_repo(bad).error(), "Invalid Azure DevOps repository") << bad;
  // Only the outside of the reference is trimmed. The blanks next to the slash stay with their
  // part, so the parts are not yet fit for an address.
  auto parts = azure_devops_split_repo(" Proj / Repo ").value();
  EXPECT_EQ(parts.project, "Proj ");
  EXPECT_EQ(parts.repository, " Repo");
  // Building the address does the trimming that the split leaves undone, and drops every slash at
  // the end of the base.
  EXPECT_EQ(azure_devops_url("https://o/c//", " Proj ", " Repo ", 7), "https://o/c/Proj/_git/Repo/pullrequest/7");
  // The project is the text before the first slash, trimmed. For " /r" that leaves nothing, which
  // is the same error as an empty project.
  EXPECT_EQ(outcome(azure_devops_project_segment(" P /anything/else")), "P");
  for (const char* bad : {".", "..", " /r", ""})
    EXPECT_EQ(outcome(azure_devops_project_segment(bad)), "Invalid Azure DevOps project") << bad;
  // Both arguments are bad here and the kind is the one reported, so it is checked before the
  // number. Kinds are matched by exact case.
  EXPECT_EQ(azure_devops_parse_kind("PR", 0).error(), "Unknown Azure DevOps task kind");
  EXPECT_EQ(azure_devops_parse_kind("issue", -3).error(), "Invalid Azure DevOps item number");
  EXPECT_TRUE(azure_devops_parse_kind("pr", 1).ok());
  // The slash is escaped too, so a name cannot add a path segment, and "é" gives one escape for
  // each of its two UTF-8 bytes.
  EXPECT_EQ(percent_encode_segment("a b/é~"), "a%20b%2F%C3%A9~");
  // The text is trimmed, then the prefix is removed by exact case. Other refs come back whole, and
  // the bare prefix leaves an empty name.
  EXPECT_EQ(strip_refs_heads(" refs/heads/main "), "main");
  EXPECT_EQ(strip_refs_heads("refs/tags/v1"), "refs/tags/v1");
  EXPECT_EQ(strip_refs_heads("Refs/heads/x"), "Refs/heads/x");
  EXPECT_EQ(strip_refs_heads("refs/heads/"), "");
  EXPECT_EQ(azure_devops_auth_header("pat-1"), "Basic OnBhdC0x");
  // The service's own message wins when it is not blank after trimming. A blank one, or a body
  // that is not JSON, falls back to the text with the status.
  EXPECT_EQ(azure_devops_error_message(500, R"({"message":" x "})"), "x");
  EXPECT_EQ(azure_devops_error_message(500, R"({"message":" "})"), "Azure DevOps request failed (500)");
  EXPECT_EQ(azure_devops_error_message(302, "<html>"), "Azure DevOps request failed (302)");
  // One ".git" is removed, and only at the very end, so the malformed "%zz" behind it keeps both
  // in place. Malformed escapes stay as typed.
  EXPECT_EQ(decode_remote_segment(" My%20Repo.git.git%zz "), "My Repo.git.git%zz");
  // The decoded byte ff is not valid UTF-8 and becomes the replacement character U+FFFD.
  EXPECT_EQ(decode_remote_segment("r%FF.git"), "r\xef\xbf\xbd");
}

TEST_F(AzureDevOpsRules, Wiql) {
  // The project is trimmed and its quote doubled, which keeps the name inside the WIQL string
  // literal.
  EXPECT_EQ(azure_devops_wiql(std::string(" O'Brien "), false, "open"),
            "SELECT [System.Id] FROM WorkItems WHERE [System.TeamProject] = 'O''Brien' AND [System.State] NOT IN "
            "('Closed', 'Done', 'Removed') ORDER BY [System.ChangedDate] DESC");
  // With no project, no assignee and every state wanted there is nothing to filter by, so a
  // condition that holds for all positive ids keeps the WHERE clause well formed. The state word
  // is trimmed and matched without regard to case.
  EXPECT_EQ(azure_devops_wiql(std::nullopt, false, " ALL "),
            "SELECT [System.Id] FROM WorkItems WHERE [System.Id] > 0 ORDER BY [System.ChangedDate] DESC");
  // A blank project counts as none. Of the three state words tried here, only "all" drops the
  // condition on the state.
  EXPECT_EQ(azure_devops_wiql(std::string(" "), true, "closed"),
            "SELECT [System.Id] FROM WorkItems WHERE [System.AssignedTo] = @me AND [System.State] NOT IN ('Closed', "
            "'Done', 'Removed') ORDER BY [System.ChangedDate] DESC");
  // A missing limit means 40; a given one is forced into 1 to 100, so 0 becomes 1 and 500 becomes
  // 100.
  EXPECT_EQ(effective_limit(std::nullopt), 40u);
  EXPECT_EQ(effective_limit(0), 1u);
  EXPECT_EQ(effective_limit(500), 100u);
}

// The outcome of the parse is not checked, so the literals passed here have to be well-formed
// JSON.
json::Value parse(std::string_view text) { return json::parse(text).value(); }

TEST_F(AzureDevOpsRules, PullRequestRows) {
  const std::string org = "https://dev.azure.com/myorg/";
  // The id must be a positive number written as an integer: 12.0 and the string "3" give no row.
  for (const char* bad : {R"({})", R"({"pullRequestId":0})", R"({"pullRequestId":-1})", R"({"pullRequestId":12.0})",
                          R"({"pullRequestId":"3"})"})
    EXPECT_FALSE(azure_devops_pull_request_from_json(parse(bad), "p/r", org)) << bad;
  // One object that meets many rules at once. The status is matched without regard to case, the
  // closing date wins over the creation date, and the blank web link is passed over for the remote
  // address, whose final slashes go before "/pullrequest/5" is added.
  auto row = azure_devops_pull_request_from_json(parse(R"({"pullRequestId":5,"title":" T ","status":"Completed",
      "closedDate":"2026-01-02","creationDate":"2026-01-01","isDraft":true,
      "labels":[{"name":"a"},{"name":" "},{"x":1}],
      "reviewers":[{"displayName":"Ann","imageUrl":" i "},{"displayName":" "},{"displayName":"Bob"}],
      "createdBy":{"displayName":"Ann","imageUrl":"other"},
      "_links":{"web":{"href":" "}},"repository":{"remoteUrl":"https://x/_git/r//"}})"),
                                                 "p/r", org);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->title, "T");
  EXPECT_EQ(row->state, "merged");
  EXPECT_EQ(row->updated_at, "2026-01-02");
  EXPECT_TRUE(row->draft);
  EXPECT_EQ(row->url, "https://x/_git/r/pullrequest/5");
  // The blank name and the label without a name are dropped.
  ASSERT_EQ(row->labels.size(), 1u);
  // The reviewer with a blank name is dropped, and Ann, who is also the creator, is listed once.
  // Her picture is the reviewer's " i ", trimmed, and not the creator's "other".
  ASSERT_EQ(row->assignees.size(), 2u);
  EXPECT_EQ(row->assignees[0].avatar_url, "i");
  EXPECT_EQ(row->assignees[1].avatar_url, "");
  // A status without a mapping is passed on in lower case. A closing date that is present but
  // blank still hides the creation date, so "notSet" has no update time. Without links the address
  // is built from the organisation and "p/r", with no doubled slash.
  struct Case {
    const char* json;
    const char* state;
    const char* updated;
    const char* url;
  } cases[] = {
      {R"({"pullRequestId":1,"status":"active","creationDate":"c"})", "open", "c", "https://dev.azure.com/myorg/p/_git/r/pullrequest/1"},
      {R"({"pullRequestId":1,"status":"notSet","closedDate":" ","creationDate":"c"})", "notset", "", "https://dev.azure.com/myorg/p/_git/r/pullrequest/1"},
      {R"({"pullRequestId":1,"status":"abandoned","_links":{"web":{"href":"w"}}})", "closed", "", "w"},
  };
  for (const auto& c : cases) {
    auto r = azure_devops_pull_request_from_json(parse(c.json), "p/r", org);
    EXPECT_EQ(r->state, c.state) << c.json;
    EXPECT_EQ(r->updated_at, c.updated) << c.json;
    EXPECT_EQ(r->url, c.url) << c.json;
  }
  // With no link in the object and a blank organisation there is nothing to build an address from,
  // so it stays empty instead of being a partial one.
  EXPECT_EQ(azure_devops_pull_request_from_json(parse(R"({"pullRequestId":1})"), "p/r", " ")->url, "");
  // A picture alone does not make an assignee; a display name is needed.
  auto nameless = azure_devops_pull_request_from_json(parse(R"({"pullRequestId":1,"createdBy":{"imageUrl":"x"}})"), "p/r", org);
  EXPECT_TRUE(nameless->assignees.empty());
}

TEST_F(AzureDevOpsRules, WorkItemRowsAndOrder) {
  // The "fields" key has to be present, but as the null case below shows, its value may be null.
  // The id must be positive, as for pull requests.
  EXPECT_FALSE(azure_devops_work_item_from_json(parse(R"({"id":3})")));
  EXPECT_FALSE(azure_devops_work_item_from_json(parse(R"({"id":0,"fields":{}})")));
  auto row = azure_devops_work_item_from_json(parse(R"({"id":3,"fields":null})"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->url, "");
  // The tags are split at semicolons and trimmed, and empty pieces are dropped, so "ui; backend;;
  // " gives two labels. The changed date wins over the created one.
  row = azure_devops_work_item_from_json(parse(R"({"id":3,"_links":{"html":{"href":"h"}},"fields":{"System.Title":"T",
      "System.State":"To Do","System.Tags":"ui; backend;;  ","System.ChangedDate":"d","System.CreatedDate":"c",
      "System.AssignedTo":{"displayName":"Ann"},"System.TeamProject":" P "}})"));
  EXPECT_EQ(row->state, "open");
  ASSERT_EQ(row->labels.size(), 2u);
  EXPECT_EQ(row->labels[1].name, "backend");
  EXPECT_EQ(row->assignees.size(), 1u);
  EXPECT_EQ(row->repo, "P");
  EXPECT_EQ(row->url, "h");
  EXPECT_EQ(row->updated_at, "d");
  EXPECT_FALSE(row->draft);
  // Known states fold into "open" and "closed"; an unknown one such as "Blocked" is passed on in
  // lower case.
  struct Case {
    const char* state;
    const char* result;
  } states[] = {{"In Progress", "open"}, {"Resolved", "open"}, {"Done", "closed"}, {"Removed", "closed"}, {"Blocked", "blocked"}};
  for (const auto& c : states) {
    // A new item for each state, so that the state is the only field that can affect the result.
    json::Value item = parse(R"({"id":1,"fields":{}})");
    item.as_object()["fields"].as_object().set("System.State", c.state);
    EXPECT_EQ(azure_devops_work_item_from_json(item)->state, c.result) << c.state;
  }
  // The newest row comes first and a row without a time last. Rows 1 and 4 have equal times and
  // must keep their order, so the sort has to be stable: 3, 1, 4, 2.
  std::vector<TrackerWorkItem> rows(4);
  const char* times[] = {"2026-01-01", "", "2026-01-02", "2026-01-01"};
  for (int i = 0; i < 4; ++i) {
    rows[i].number = i + 1;
    rows[i].updated_at = times[i];
  }
  sort_by_updated_at(rows);
  EXPECT_EQ(rows[0].number, 3);
  EXPECT_EQ(rows[1].number, 1);
  EXPECT_EQ(rows[2].number, 4);
  EXPECT_EQ(rows[3].number, 2);
}

TEST_F(AzureDevOpsRules, RepositoryOfAFolder) {
  // Numbers the folders, so that each row gets a new repository and no remotes are left over from
  // the row before.
  int made = 0;
  auto repo_with = [&](const std::vector<std::pair<std::string, std::string>>& remotes) {
    auto repo = home / ("repo" + std::to_string(++made));
    std::filesystem::create_directories(repo);
    test::git_ok(repo, {"init", "-q"});
    for (const auto& [name, url] : remotes) test::git_ok(repo, {"remote", "add", name, url});
    return repo.string();
  };
  // The same answer covers a folder without remotes, remotes of another organisation and addresses
  // that cannot be read as a repository.
  const std::string none = "No Azure DevOps remote matches the configured organization";
  // The remote named origin wins even when another that matches was added first; without it, "a"
  // is taken before "b". A bare organisation name matches both the dev.azure.com and the
  // visualstudio.com form, but not one with a collection in its path. Names are checked after
  // decoding, so "a%01b" fails for its control character.
  struct Case {
    std::vector<std::pair<std::string, std::string>> remotes;
    const char* organisation;
    std::string answer;
  } cases[] = {
      {{{"upstream", "https://dev.azure.com/myorg/Up/_git/up"}, {"origin", "https://dev.azure.com/myorg/Mine/_git/mine"}}, "myorg", "Mine/mine"},
      {{{"a", "https://dev.azure.com/myorg/A/_git/a"}, {"b", "https://dev.azure.com/myorg/B/_git/b"}}, "myorg", "A/a"},
      {{{"origin", "https://u@dev.azure.com/myorg/My%20Project/_git/my-repo.git"}}, "MyOrg", "My Project/my-repo"},
      {{{"origin", "git@ssh.dev.azure.com:v3/myorg/My%20Project/my-repo"}}, "myorg", "My Project/my-repo"},
      {{{"origin", "https://myorg.visualstudio.com/Project/_git/Repo"}}, "https://myorg.visualstudio.com", "Project/Repo"},
      {{{"origin", "https://myorg.visualstudio.com/Project/_git/Repo"}}, "myorg", "Project/Repo"},
      {{{"origin", "https://myorg.visualstudio.com/DefaultCollection/Project/_git/Repo"}}, "myorg", none},
      {{{"origin", "https://srv:8080/tfs/DefaultCollection/Project/_git/Repo"}}, "https://SRV:8080/tfs/defaultcollection", "Project/Repo"},
      {{{"origin", "ssh://git@ssh.dev.azure.com/v3/myorg/p/r"}}, "myorg", none},
      {{{"origin", "https://dev.azure.com/myorg/p/_git/.."}, {"x", "https://dev.azure.com/myorg/p/_git/a%01b"}}, "myorg", none},
      {{{"origin", "https://dev.azure.com/myorg/p/_git/a/b"}}, "myorg", none},
      {{{"origin", "https://dev.azure.com/other/p/_git/r"}}, "myorg", none},
      {{}, "myorg", none},
  };
  for (const auto& c : cases) {
    auto repo = repo_with(c.remotes);
    // GoogleTest evaluates the streamed text only when the comparison fails, so this second git
    // call runs just for a failing row, to show its remotes.
    EXPECT_EQ(outcome(azure_devops_repo_from_remotes(repo, c.organisation)), c.answer)
        << test::git_ok(repo, {"config", "--get-regexp", "^remote\\..*\\.url$"});
  }
  // A folder that does not exist is told apart from one without a matching remote, because git
  // could not be run in it at all.
  EXPECT_EQ(outcome(azure_devops_repo_from_remotes((home / "no-such-folder").string(), "myorg")), "Could not run git");
}

}  // namespace
}  // namespace orvex::azure_devops
