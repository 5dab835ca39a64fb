// The fifteen ClickUp commands. Each runs on the blocking pool; checks of
// identifiers and inputs come before the token is read, and the token is
// read before anything is sent. Failures are ClickUpError records.
#include <algorithm>

#include "clickup/clickup_attachments.h"
#include "clickup/clickup_client.h"
#include "clickup/clickup_records.h"
#include "clickup/clickup_try.h"
#include "commands/command.h"
#include "common/text.h"
#include "common/utf8.h"
#include "platform/app_paths.h"

namespace orvex::clickup {

namespace {

using namespace orvex::commands;
using Reply = ClickupResult<json::Value>;

// Counted in characters after trimming, so a comment of 10,000 characters passes and one of 10,001
// is refused, whatever its length in bytes.
constexpr std::size_t kLongestComment = 10'000;
// The only member names a caller may pass to create or update a task. The input goes to ClickUp as
// given, so this list alone decides which fields can be written.
constexpr std::string_view kTaskFields[] = {"assignees", "due_date", "due_date_time", "markdown_content", "name",
                                            "priority", "start_date", "start_date_time", "status"};

// The task input unchanged when it is an object of known task fields.
ClickupResult<json::Value> clickup_check_task_input(const json::Value& input) {
  // An array, string or null is refused here because the loop below needs an object's members. An
  // empty object passes, since it holds no unknown field.
  if (!input.is_object()) return clickup_invalid("The task input must be an object.");
  for (const auto& m : input.as_object().members()) {
    bool known = false;
    for (std::string_view field : kTaskFields) known = known || m.key == field;
    // The first unknown name refuses the whole input, so nothing is dropped silently and no part
    // of it is sent.
    if (!known) return clickup_invalid("Unknown task field " + m.key + ".");
  }
  // Only the names have been checked. A wrong type or value under a known name is left for ClickUp
  // to judge.
  return input;
}

// Builds the request body for a new comment, or "invalid" with a message for the user. The limits
// apply to the trimmed text, which is also what gets sent, so white space around a comment neither
// counts nor reaches ClickUp.
ClickupResult<json::Value> comment_body(const std::string& text) {
  std::string_view trimmed = trim_unicode_space(text);
  if (trimmed.empty()) return clickup_invalid("Write a comment first.");
  if (char_count(trimmed) > kLongestComment) return clickup_invalid("That comment is too long.");
  return json::Value(json::Object{{"comment_text", std::string(trimmed)}, {"notify_all", false}});
}

// Tries the given token on "/user" and stores it only once ClickUp has answered. A refused token
// or a failed request returns early and leaves the token already in the keyring as it was.
Reply set_token(const std::string& given) {
  std::string token(trim_unicode_space(given));
  // A control character (a line break above all) would end the header it
  // goes in and start another: no token holds one.
  bool control = std::any_of(token.begin(), token.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
  // Length is counted in bytes: 200 pass, 201 fail. An unfit token gets the same "auth" kind as a
  // refused one and no request is made. The cast above keeps bytes from 0x80 up from turning
  // negative where char is signed, which would make them count as control characters.
  if (token.empty() || token.size() > kLongestToken || control) return clickup_fail({ClickUpError::Kind::auth});
  json::Value me = CLICKUP_TRY(clickup_request(token, "GET", "/user"));
  CLICKUP_TRY_STATUS(clickup_store_token(token));
  // The token is stored by now, so an answer of an unexpected shape is no failure: it gives id 0
  // and an empty username.
  const json::Value* user = me.is_object() ? me.find("user") : nullptr;
  const json::Value* id = user && user->is_object() ? user->find("id") : nullptr;
  return json::Value(json::Object{{"id", json::Value::integer(clickup_json_i64(id).value_or(0))},
                                  {"username", clickup_text(user, "username")}});
}

// The shared path of the reading commands: check the identifier, read the token, send a GET for
// prefix + id + suffix, then let `shape` turn the answer into the record. With "/list/", "12" and
// "/task" the path is "/list/12/task". The id goes into the path unescaped, so the check has to
// come first.
Reply get(const std::string& id, const std::string& prefix, const std::string& suffix, const QueryPairs& query,
          json::Value (*shape)(const json::Value&)) {
  std::string checked = CLICKUP_TRY(clickup_check_id(id));
  std::string token = CLICKUP_TRY(clickup_connected_token());
  json::Value answer = CLICKUP_TRY(clickup_request(token, "GET", prefix + checked + suffix, query));
  return shape(answer);
}

// Makes two requests, the task and then its comments. The task is required; the comments may fail
// without losing the rest.
Reply task_details(const std::string& id) {
  std::string checked = CLICKUP_TRY(clickup_check_id(id));
  std::string token = CLICKUP_TRY(clickup_connected_token());
  json::Value task = CLICKUP_TRY(clickup_request(token, "GET", "/task/" + checked,
                                                 {{"include_markdown_description", "true"}, {"include_subtasks", "true"}}));
  auto comments = clickup_request(token, "GET", "/task/" + checked + "/comment");
  // A refused token is reported even though the task was read, because the user has to connect
  // again. Other comment failures go on as a null pointer, which the details record shows as
  // "commentsFailed".
  if (!comments.ok() && comments.error().kind == ClickUpError::Kind::auth) return clickup_fail(comments.error());
  return clickup_task_details_json(task, comments.ok() ? &comments.value() : nullptr);
}

// Shared by create (POST on a list) and update (PUT on a task), so `id` is a list's or a task's
// depending on the prefix. Both the id and the fields are checked before the keyring is touched,
// and the answer is shaped like a task that was read.
Reply write_task(const std::string& id, const json::Value& input, const char* method, const std::string& prefix,
                 const std::string& suffix) {
  std::string checked = CLICKUP_TRY(clickup_check_id(id));
  json::Value body = CLICKUP_TRY(clickup_check_task_input(input));
  std::string token = CLICKUP_TRY(clickup_connected_token());
  json::Value answer = CLICKUP_TRY(clickup_request(token, method, prefix + checked + suffix, {}, body));
  return clickup_task_from_json(answer);
}

// Turns a missing cache folder into a "server" error, so the attachment commands can pass it on
// like their other failures.
ClickupResult<std::filesystem::path> cache_root() {
  auto folder = platform::app_cache_folder();
  if (!folder.ok()) return clickup_fail(ClickUpError::server());
  return std::move(folder).value();
}

}  // namespace

// Looks at the keyring only and sends nothing. "connected" therefore means that a token is stored,
// not that ClickUp still accepts it.
ORVEX_COMMAND(clickup_status, blocking, params(), []() -> Reply {
  auto token = CLICKUP_TRY(clickup_read_token());
  return json::Value(json::Object{{"connected", token.has_value()}});
});

ORVEX_COMMAND(clickup_set_token, blocking, params(arg<std::string>("token")),
              [](std::string token) { return set_token(token); });

// Unlike the status command this asks ClickUp, so a token that has been revoked shows up here as
// an error.
ORVEX_COMMAND(clickup_me, blocking, params(), []() -> Reply {
  std::string token = CLICKUP_TRY(clickup_connected_token());
  json::Value me = CLICKUP_TRY(clickup_request(token, "GET", "/user"));
  return clickup_user_from_json(me.is_object() ? me.find("user") : nullptr);
});

ORVEX_COMMAND(clickup_disconnect, blocking, params(), []() -> ClickupResult<void> { return clickup_clear_token(); });

ORVEX_COMMAND(clickup_list, blocking, params(arg<std::string>("listId")),
              [](std::string id) { return get(id, "/list/", "", {}, clickup_list_from_json); });

ORVEX_COMMAND(clickup_list_members, blocking, params(arg<std::string>("listId")),
              [](std::string id) { return get(id, "/list/", "/member", {}, clickup_members_from_json); });

// The page number is unsigned, so a negative page cannot reach the query. The reply's "lastPage"
// tells the caller when to stop asking for the next one.
ORVEX_COMMAND(clickup_tasks, blocking,
              params(arg<std::string>("listId"), arg<std::uint32_t>("page"), arg<bool>("includeClosed")),
              [](std::string id, std::uint32_t page, bool include_closed) {
                return get(id, "/list/", "/task",
                           {{"page", std::to_string(page)},
                            {"include_closed", include_closed ? "true" : "false"},
                            {"subtasks", "false"},
                            {"order_by", "updated"},
                            {"reverse", "true"},
                            {"include_markdown_description", "true"}},
                           clickup_task_page_from_json);
              });

// The plain task without comments or subtasks, in a single request; the details command fetches
// those as well.
ORVEX_COMMAND(clickup_task, blocking, params(arg<std::string>("taskId")), [](std::string id) {
  return get(id, "/task/", "", {{"include_markdown_description", "true"}}, clickup_task_from_json);
});

ORVEX_COMMAND(clickup_task_details, blocking, params(arg<std::string>("taskId")),
              [](std::string id) { return task_details(id); });

ORVEX_COMMAND(clickup_create_task, blocking, params(arg<std::string>("listId"), arg<json::Value>("input")),
              [](std::string id, json::Value input) { return write_task(id, input, "POST", "/list/", "/task"); });

ORVEX_COMMAND(clickup_update_task, blocking, params(arg<std::string>("taskId"), arg<json::Value>("input")),
              [](std::string id, json::Value input) { return write_task(id, input, "PUT", "/task/", ""); });

// The text is checked before the token is read, so an empty comment is reported as such even when
// nothing is connected. ClickUp's answer is returned as it came, without shaping.
ORVEX_COMMAND(clickup_post_comment, blocking, params(arg<std::string>("taskId"), arg<std::string>("text")),
              [](std::string id, std::string text) -> Reply {
                std::string checked = CLICKUP_TRY(clickup_check_id(id));
                json::Value body = CLICKUP_TRY(comment_body(text));
                std::string token = CLICKUP_TRY(clickup_connected_token());
                return clickup_request(token, "POST", "/task/" + checked + "/comment", {}, body);
              });

ORVEX_COMMAND(clickup_upload_attachment, blocking,
              params(arg<std::string>("taskId"), arg<std::optional<std::string>>("path"),
                     arg<std::optional<std::string>>("data"), arg<std::string>("name"),
                     arg<std::optional<std::string>>("mime")),
              [](std::string id, std::optional<std::string> path, std::optional<std::string> data, std::string name,
                 std::optional<std::string> mime) { return clickup_upload_attachment(id, path, data, name, mime); });

// Fetches the attachment with the cache folder as its root and returns where the file lies, with
// its name and size. Both identifiers are checked before the token is read, each by its own rule.
ORVEX_COMMAND(clickup_download_attachment, blocking,
              params(arg<std::string>("taskId"), arg<std::string>("attachmentId")),
              [](std::string task_id, std::string attachment_id) -> Reply {
                std::filesystem::path root = CLICKUP_TRY(cache_root());
                std::string task = CLICKUP_TRY(clickup_check_id(task_id));
                std::string attachment = CLICKUP_TRY(clickup_check_attachment_id(attachment_id));
                std::string token = CLICKUP_TRY(clickup_connected_token());
                AttachmentFile file = CLICKUP_TRY(fetch_clickup_attachment(root, token, task, attachment));
                return json::Value(json::Object{{"path", file.path.string()}, {"name", file.name}, {"size", file.size}});
              });

// Fetches the attachment the same way as a download, then copies it to the place the user chose.
// The file that was fetched stays where it is.
ORVEX_COMMAND(clickup_save_attachment, blocking,
              params(arg<std::string>("taskId"), arg<std::string>("attachmentId"), arg<std::string>("destination")),
              [](std::string task_id, std::string attachment_id, std::string destination) -> ClickupResult<void> {
                std::filesystem::path root = CLICKUP_TRY(cache_root());
                std::string task = CLICKUP_TRY(clickup_check_id(task_id));
                std::string attachment = CLICKUP_TRY(clickup_check_attachment_id(attachment_id));
                // Checked before the token is read and the file fetched, so a refused destination
                // costs no transfer.
                std::filesystem::path target = CLICKUP_TRY(clickup_check_save_destination(destination));
                std::string token = CLICKUP_TRY(clickup_connected_token());
                AttachmentFile file = CLICKUP_TRY(fetch_clickup_attachment(root, token, task, attachment));
                std::error_code ec;
                // A file already at the destination is replaced. With the error code passed in, a
                // failed copy does not throw but becomes the "invalid" reply below.
                std::filesystem::copy_file(file.path, target, std::filesystem::copy_options::overwrite_existing, ec);
                if (ec) return clickup_invalid("Couldn't save the file there.");
                return {};
              });

}  // namespace orvex::clickup
