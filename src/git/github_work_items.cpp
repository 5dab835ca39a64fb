// Issues and pull requests of a GitHub repository: lists, one item, its
// details and conversation, comments and pull request actions.
#include <algorithm>

#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "common/unicode.h"
#include "git/gh_runner.h"
#include "git/github.h"
#include "json/codec.h"
#include "json/value.h"
#include "records/gh_views.h"
#include "records/github_thread.h"

namespace orvex::git {

namespace {

// Asks for the newest 40 comments only; totalCount tells how many there are in all. The selected
// fields are what records::github_thread_from_answer has to work with, so change both together.
constexpr std::string_view kIssueThreadQuery = R"(
query InboxIssueThread($owner: String!, $name: String!, $number: Int!) {
  repository(owner: $owner, name: $name) {
    issue(number: $number) {
      comments(last: 40) {
        totalCount
        nodes {
          id
          author {
            login
          }
          body
          createdAt
          url
          isMinimized
        }
      }
    }
  }
}
)";

// Each connection has its own cap: 40 commits, 40 comments, 40 reviews and 20 review threads with
// their first 8 comments, so at most 160 thread comments arrive. A thread's id is what a reply
// must name later. `originalLine` is asked for beside `line` because GitHub gives no current line
// once the code under a comment has changed.
constexpr std::string_view kPullRequestThreadQuery = R"(
query InboxPullRequestThread($owner: String!, $name: String!, $number: Int!) {
  repository(owner: $owner, name: $name) {
    pullRequest(number: $number) {
      reviewDecision
      baseRefName
      headRefName
      commits(last: 40) {
        totalCount
        nodes {
          commit {
            oid
            messageHeadline
            committedDate
            url
            author {
              name
              user {
                login
              }
            }
          }
        }
      }
      comments(last: 40) {
        totalCount
        nodes {
          id
          author {
            login
          }
          body
          createdAt
          url
          isMinimized
        }
      }
      reviews(last: 40) {
        totalCount
        nodes {
          id
          author {
            login
          }
          body
          state
          submittedAt
          url
        }
      }
      reviewThreads(last: 20) {
        totalCount
        nodes {
          id
          isResolved
          path
          comments(first: 8) {
            totalCount
            nodes {
              id
              author {
                login
              }
              body
              createdAt
              url
              path
              line
              originalLine
              isMinimized
            }
          }
        }
      }
    }
  }
}
)";

// Selects only the new comment's address, which post_review_reply takes as the proof that the
// reply was stored.
constexpr std::string_view kReviewReplyMutation = R"(
mutation InboxReviewReply($threadId: ID!, $body: String!) {
  addPullRequestReviewThreadReply(input: {
    pullRequestReviewThreadId: $threadId
    body: $body
  }) {
    comment {
      url
    }
  }
}
)";

// "pr" or "issue" after trimming, else "Unknown GitHub task kind".
Result<std::string> checked_kind(std::string_view kind) {
  // The result becomes a gh subcommand, as in "gh pr list" or "gh issue view", so no other word
  // may pass. Case counts: " pr " is accepted, "PR" is not.
  std::string k(trim_unicode_space(kind));
  if (k != "pr" && k != "issue") return make_error("Unknown GitHub task kind");
  return k;
}

// The issue constant is also the marker that run_without_missing_field looks for among the
// arguments, so the field list must be passed on unchanged as one argument.
std::string_view list_fields(const std::string& kind) {
  return kind == "issue" ? records::kGhIssueListFields : records::kGhPrListFields;
}

// gh 2.23 knows no stateReason for issues: asked once more without it.
Result<std::string> run_without_missing_field(const std::string& folder, std::vector<std::string> args,
                                              const std::string& kind) {
  auto answer = run_gh(folder, args, false);
  // Only this one complaint about an issue leads to a second call. Success, another error or a
  // pull request goes straight back to the caller.
  if (answer.ok() || kind != "issue" || answer.error().find("Unknown JSON field: \"stateReason\"") == std::string::npos)
    return answer;
  // The field list is found by its full value, not by its position, since "list" and "view" put it
  // at different places. The other arguments stay as they were, so the second call asks the same
  // question with one field less.
  for (auto& a : args)
    if (a == records::kGhIssueListFields) a = "number,title,url,state,createdAt,updatedAt,labels,assignees";
  return run_gh(folder, args, false);
}

// Accepts 1 to 255 ASCII letters, digits, '-', '=' and '_'. "PRRT_abc1" passes; an empty text or
// "PRRT abc" does not.
bool is_thread_id(std::string_view id) {
  if (id.empty() || id.size() > 255) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '=' ||
           c == '_';
  });
}

std::string missing_comment_address() { return "GitHub did not return a comment URL"; }

// Answers inside a review thread through GraphQL and returns the new comment's address. The id is
// checked first, so a malformed one creates no file and starts no gh.
Result<std::string> post_review_reply(const std::string& folder, std::string_view body, const std::string& thread) {
  if (!is_thread_id(thread)) return make_error("Invalid review thread");
  auto file = TRY(GhBodyFile::create("orvex-comment-", body));
  // With -f gh sends the value as plain text, while -F with a leading '@' reads it from the named
  // file. That keeps the body off the command line, and the file must exist until gh has finished.
  auto answer = TRY(run_gh(folder,
                           {"api", "graphql", "-f", "query=" + std::string(kReviewReplyMutation), "-f",
                            "threadId=" + thread, "-F", "body=@" + file.path()},
                           false));
  auto value = TRY(json::from_json<json::Value>(answer));
  if (!value.is_object()) return make_error(missing_comment_address());
  const auto& root = value.as_object();
  // GraphQL reports failures inside the answer, so these are looked at before the data. The first
  // error's message is returned if it has any text; otherwise the missing address below decides.
  if (const auto* errors = root.find("errors"); errors && errors->is_array() && !errors->as_array().empty()) {
    const auto& first = errors->as_array().front();
    if (first.is_object()) {
      if (const auto* message = first.as_object().find("message"); message && message->is_string()) {
        std::string text(trim_unicode_space(message->as_string()));
        if (!text.empty()) return make_error(std::move(text));
      }
    }
  }
  // Steps down data, addPullRequestReviewThreadReply, comment, url. The pointer turns null at the
  // first step that is absent or not an object and stays null, so an answer with "data": null ends
  // in an empty address and not in a bad access.
  const json::Value* at = root.find("data");
  for (std::string_view key : {"addPullRequestReviewThreadReply", "comment", "url"})
    at = at && at->is_object() ? at->as_object().find(key) : nullptr;
  std::string url = at && at->is_string() ? std::string(trim_unicode_space(at->as_string())) : std::string();
  // Only a web address counts as success, because callers hand the result on as a link.
  if (url.starts_with("http://") || url.starts_with("https://")) return url;
  return make_error(missing_comment_address());
}

// Maps one action word of the caller to a gh pr subcommand and an optional flag.
struct PrAction {
  std::string_view name;
  std::string_view verb;
  std::string_view flag;  // after the repository; may be empty
};
// Three actions share the verb "merge" and differ by flag, because gh pr merge needs to be told
// the method when nobody can answer its prompt. Going back to draft is "ready" with --undo; gh has
// no verb of its own for it.
constexpr PrAction kPrActions[] = {
    {"merge", "merge", "--merge"}, {"squash", "merge", "--squash"}, {"rebase", "merge", "--rebase"},
    {"ready", "ready", ""},        {"draft", "ready", "--undo"},    {"close", "close", ""},
    {"reopen", "reopen", ""},
};

}  // namespace

// Turns gh's JSON array into work items. Issues and pull requests share one row type, and the rows
// do not say which kind or repository they belong to, so both are stamped on from the arguments.
Result<std::vector<records::GithubWorkItem>> parse_github_work_items(std::string_view printed, std::string_view kind,
                                                                     std::string_view repo) {
  auto rows = TRY(json::from_json<std::vector<records::GhIssueRow>>(printed));
  std::vector<records::GithubWorkItem> items;
  items.reserve(rows.size());
  for (auto& row : rows) {
    records::GithubWorkItem item;
    item.kind = std::string(kind);
    item.number = row.number;
    item.title = std::move(row.title);
    item.url = std::move(row.url);
    // gh prints states in capitals, such as "OPEN"; callers get "open".
    item.state = unicode_lower(row.state);
    item.state_reason = unicode_lower(row.state_reason);
    item.created_at = std::move(row.created_at);
    item.updated_at = std::move(row.updated_at);
    for (auto& label : row.labels) item.labels.push_back({std::move(label.name), std::move(label.color)});
    // The login is used twice, for itself and for the avatar address, so it is copied here while
    // the label parts are moved.
    for (auto& person : row.assignees)
      item.assignees.push_back({person.login, records::github_avatar_url(person.login)});
    item.draft = row.is_draft;
    item.repo = std::string(repo);
    items.push_back(std::move(item));
  }
  return items;
}

// Checks kind and repository before gh starts, then builds one argument list for both kinds. The
// items carry the parsed repository text, not the text the caller typed.
Result<std::vector<records::GithubWorkItem>> github_list_work_items(const std::string& folder, std::string_view repo,
                                                                    std::string_view kind, bool assigned_to_me,
                                                                    std::string_view state, std::string_view search,
                                                                    std::optional<std::uint32_t> limit) {
  auto k = TRY(checked_kind(kind));
  auto r = TRY(parse_github_repo(repo));
  // Only "all", in any case and with spaces around it, widens the list. Everything else, an empty
  // text or "closed" included, means open items.
  std::string st = ascii_lower(trim_unicode_space(state)) == "all" ? "all" : "open";
  // No limit gives 40, 0 becomes 1 and 500 becomes 100.
  std::uint32_t n = std::clamp<std::uint32_t>(limit.value_or(40), 1, 100);
  std::vector<std::string> args = {k, "list", "--state", st, "--limit", std::to_string(n), "--repo", r.text(),
                                   "--json", std::string(list_fields(k))};
  // gh itself replaces "@me" with the signed-in account, so no login has to be looked up first.
  if (assigned_to_me) args.insert(args.end(), {"--assignee", "@me"});
  std::string query(trim_unicode_space(search));
  // An empty search is left out altogether, so gh does its plain listing.
  if (!query.empty()) args.insert(args.end(), {"--search", query});
  auto answer = TRY(run_without_missing_field(folder, std::move(args), k));
  return parse_github_work_items(answer, k, r.text());
}

// Reads one item with the same fields as the list, so an item refreshed alone has the same shape
// as one from github_list_work_items.
Result<records::GithubWorkItem> github_read_work_item(const std::string& folder, std::string_view repo,
                                                      std::string_view kind, std::int64_t number) {
  auto k = TRY(checked_kind(kind));
  if (number <= 0) return make_error("GitHub task number must be positive");
  auto r = TRY(parse_github_repo(repo));
  auto answer = TRY(run_without_missing_field(
      folder, {k, "view", std::to_string(number), "--repo", r.text(), "--json", std::string(list_fields(k))}, k));
  // "gh view" prints a single object where "gh list" prints an array. The brackets make it an
  // array of one, so the same parser serves both.
  auto items = TRY(parse_github_work_items("[" + answer + "]", k, r.text()));
  // Keeps front() off an empty vector: if gh printed nothing, the text above is "[]", which parses
  // well and gives no items.
  if (items.empty()) return make_error("GitHub did not return a work item");
  return std::move(items.front());
}

// Fetches what the list items leave out, such as the body text, the author and the branch names.
// Like the other readers it refuses a bad kind, number or repository before gh runs.
Result<records::WorkItemDetails> github_read_work_item_details(const std::string& folder, std::string_view repo,
                                                               std::string_view kind, std::int64_t number) {
  auto k = TRY(checked_kind(kind));
  if (number <= 0) return make_error("Invalid GitHub item number");
  auto r = TRY(parse_github_repo(repo));
  auto fields = k == "issue" ? records::kGhIssueDetailsFields : records::kGhPrDetailsFields;
  auto answer =
      TRY(run_gh(folder, {k, "view", std::to_string(number), "--repo", r.text(), "--json", std::string(fields)}, false));
  auto row = TRY(json::from_json<records::GhWorkItemDetailsRow>(answer));
  records::WorkItemDetails details;
  details.body = std::move(row.body);
  // The author may be absent from the answer; the name then stays empty instead of failing the
  // call.
  if (row.author) details.author = row.author->login;
  details.author_avatar_url = records::github_avatar_url(details.author);
  details.base_ref_name = std::move(row.base_ref_name);
  details.head_ref_name = std::move(row.head_ref_name);
  // A pull request without a review decision gives an empty text.
  details.review_decision = row.review_decision.value_or("");
  return details;
}

// The conversation comes through GraphQL, since one query brings comments, reviews and review
// threads together. The kind picks the query and also tells the parser which shape to expect.
Result<records::GithubWorkItemThread> github_read_work_item_thread(const std::string& folder, std::string_view repo,
                                                                   std::string_view kind, std::int64_t number) {
  auto k = TRY(checked_kind(kind));
  if (number <= 0) return make_error("Invalid GitHub item number");
  auto r = TRY(parse_github_repo(repo));
  auto document = k == "issue" ? kIssueThreadQuery : kPullRequestThreadQuery;
  // -F turns the number into a JSON integer, which the query's Int! demands. Owner and name use -f
  // so they stay strings: with -F a repository called "123" would arrive as a number and be
  // refused as String!.
  auto answer = TRY(run_gh(folder,
                           {"api", "graphql", "-f", "query=" + std::string(document), "-f", "owner=" + r.owner, "-f",
                            "name=" + r.name, "-F", "number=" + std::to_string(number)},
                           false));
  return records::github_thread_from_answer(answer, k);
}

// Posts a plain comment when in_reply_to is blank, otherwise a reply in that review thread. Either
// way the result is the new comment's address.
Result<std::string> github_post_work_item_comment(const std::string& folder, std::string_view repo,
                                                  std::string_view kind, std::int64_t number, std::string_view body,
                                                  std::string_view in_reply_to) {
  auto k = TRY(checked_kind(kind));
  if (number <= 0) return make_error("Invalid GitHub item number");
  std::string text(trim_unicode_space(body));
  // Checked after trimming, so a body of spaces only never reaches gh.
  if (text.empty()) return make_error("Comment cannot be empty");
  auto r = TRY(parse_github_repo(repo));
  std::string thread(trim_unicode_space(in_reply_to));
  // The thread id alone tells GitHub where the reply belongs, so number and repository are checked
  // above but not passed on.
  if (!thread.empty()) return post_review_reply(folder, text, thread);
  auto file = TRY(GhBodyFile::create("orvex-comment-", text));
  auto answer = TRY(run_gh(
      folder, {k, "comment", std::to_string(number), "--repo", r.text(), "--body-file", file.path()}, false));
  // Without an address in the output, gh's own words become the error; the fixed text is kept for
  // output that is empty.
  if (auto address = first_web_address_line(answer, true)) return *address;
  if (answer.empty()) return make_error(missing_comment_address());
  return make_error(std::move(answer));
}

// Runs one action on a pull request and returns the item as GitHub shows it afterwards.
Result<records::GithubWorkItem> github_pull_request_action(const std::string& folder, std::string_view repo,
                                                           std::int64_t number, std::string_view action) {
  if (number <= 0) return make_error("GitHub pull request number must be positive");
  auto r = TRY(parse_github_repo(repo));
  std::string_view wanted = trim_unicode_space(action);
  // The caller's word is only compared with the table. What reaches the command line is the
  // table's own verb and flag, so an unknown action stops here.
  const PrAction* chosen = nullptr;
  for (const auto& a : kPrActions)
    if (a.name == wanted) chosen = &a;
  if (!chosen) return make_error("Unknown GitHub pull request action");
  std::vector<std::string> args = {"pr", std::string(chosen->verb), std::to_string(number), "--repo", r.text()};
  // An empty flag must not be added, since gh would take it as an extra, empty argument.
  if (!chosen->flag.empty()) args.emplace_back(chosen->flag);
  // The printed text is not needed, but TRY is: on a failed action it returns gh's error before
  // the item is read again.
  TRY(run_gh(folder, args, true));
  // Read anew instead of guessed from the action, so state and draft mark are GitHub's own: after
  // "close" the item says "closed".
  return github_read_work_item(folder, repo, "pr", number);
}

namespace {
using namespace commands;

// The limit may be left out and then becomes 40 in github_list_work_items. The strings are held by
// the lambda, so the views made from them stay valid for the whole call.
ORVEX_COMMAND(git_github_work_items, blocking,
              params(arg<std::string>("cwd"), arg<std::string>("repo"), arg<std::string>("kind"),
                     arg<bool>("assignedToMe"), arg<std::string>("state"), arg<std::string>("search"),
                     arg<std::optional<std::uint32_t>>("limit")),
              [](std::string cwd, std::string repo, std::string kind, bool mine, std::string state,
                 std::string search, std::optional<std::uint32_t> limit) {
                return github_list_work_items(expand_home_path(cwd), repo, kind, mine, state, search, limit);
              });

ORVEX_COMMAND(git_github_work_item, blocking,
              params(arg<std::string>("cwd"), arg<std::string>("repo"), arg<std::string>("kind"),
                     arg<std::int64_t>("number")),
              [](std::string cwd, std::string repo, std::string kind, std::int64_t number) {
                return github_read_work_item(expand_home_path(cwd), repo, kind, number);
              });

// Kept apart from the item command, so a caller can show lists and single items without loading
// their body text.
ORVEX_COMMAND(git_github_work_item_details, blocking,
              params(arg<std::string>("cwd"), arg<std::string>("repo"), arg<std::string>("kind"),
                     arg<std::int64_t>("number")),
              [](std::string cwd, std::string repo, std::string kind, std::int64_t number) {
                return github_read_work_item_details(expand_home_path(cwd), repo, kind, number);
              });

ORVEX_COMMAND(git_github_work_item_thread, blocking,
              params(arg<std::string>("cwd"), arg<std::string>("repo"), arg<std::string>("kind"),
                     arg<std::int64_t>("number")),
              [](std::string cwd, std::string repo, std::string kind, std::int64_t number) {
                return github_read_work_item_thread(expand_home_path(cwd), repo, kind, number);
              });

// inReplyTo is a plain string and not an optional: an empty one means an ordinary comment.
ORVEX_COMMAND(git_github_work_item_comment, blocking,
              params(arg<std::string>("cwd"), arg<std::string>("repo"), arg<std::string>("kind"),
                     arg<std::int64_t>("number"), arg<std::string>("body"), arg<std::string>("inReplyTo")),
              [](std::string cwd, std::string repo, std::string kind, std::int64_t number, std::string body,
                 std::string reply) {
                return github_post_work_item_comment(expand_home_path(cwd), repo, kind, number, body, reply);
              });

// Takes no kind, because the actions in kPrActions exist for pull requests only.
ORVEX_COMMAND(git_github_pr_action, blocking,
              params(arg<std::string>("cwd"), arg<std::string>("repo"), arg<std::int64_t>("number"),
                     arg<std::string>("action")),
              [](std::string cwd, std::string repo, std::int64_t number, std::string action) {
                return github_pull_request_action(expand_home_path(cwd), repo, number, action);
              });

}  // namespace

}  // namespace orvex::git
