// The ClickUp connection, reads, details and writes through the command
// bridge against a loopback server speaking ClickUp's v2 endpoints.
#include <gtest/gtest.h>

#include "clickup/clickup_client.h"
#include "clickup/clickup_records.h"
#include "clickup/clickup_fixture.h"
#include "json/reader.h"
#include "json/writer.h"

namespace orvex::clickup {
namespace {

// Runs ClickUp commands with JSON arguments and compares the JSON that comes back, through call
// for a result and fails for an error. A test sets canned replies by method and path, stores a
// token with connect when the command needs one, then looks at the recorded requests to see what
// was sent. A reply stays set until the same route is given another, so later steps can build on
// earlier ones. Tests that index the requests clear the record first with forget_requests. The
// custom field cases need no server and call the record function directly.
std::string text_of(const json::Value& v) { return json::to_text(v); }
json::Value parse(const std::string& text) { return json::parse(text).value(); }

class ClickupCommands : public test::ClickupFixture {};

TEST_F(ClickupCommands, TokenIsCheckedThenStoredOnlyAfterClickupAcceptsIt) {
  EXPECT_EQ(call("clickup_status"), R"({"connected":false})");
  EXPECT_EQ(fails("clickup_me"), R"({"kind":"notConnected"})");
  // The doubled backslashes leave \r\n as JSON escapes, so the command receives a real line break
  // inside the token. The padded 201-character token shows that trimming does not bring an
  // overlong token under the limit.
  for (const std::string& bad : {std::string("   "), std::string(201, 'k'), " " + std::string(201, 'k') + " ", std::string("pk_1\\r\\nX-Evil: 1")})
    EXPECT_EQ(fails("clickup_set_token", "{\"token\":\"" + bad + "\"}"), R"({"kind":"auth"})") << bad;
  EXPECT_EQ(request_count(), 0u);

  reply("GET /api/v2/user", 200, R"({"user":{"id":"77","username":"ada","email":"a@x"}})");
  // 200 characters is the longest token accepted. The surrounding spaces are trimmed before the
  // token goes into the header and into the store, so both must equal the bare text.
  std::string longest(200, 'k');
  EXPECT_EQ(call("clickup_set_token", "{\"token\":\" " + longest + " \"}"), R"({"id":77,"username":"ada"})");
  EXPECT_EQ(requests().back().header("Authorization"), longest);
  EXPECT_EQ(requests().back().header("Accept"), "application/json");
  EXPECT_EQ(stored_token(), longest);

  // A refused token leaves the stored one.
  reply("GET /api/v2/user", 401, R"({"err":"Token invalid"})");
  EXPECT_EQ(fails("clickup_set_token", R"({"token":"pk_new"})"), R"({"kind":"auth"})");
  EXPECT_EQ(stored_token(), longest);

  // The fields missing from this reply must come back with defaults: empty strings for the texts,
  // but null for profilePicture.
  reply("GET /api/v2/user", 200, R"({"user":{"id":5,"username":"ada"}})");
  EXPECT_EQ(call("clickup_me"),
            R"({"color":"","email":"","id":5,"initials":"","profilePicture":null,"username":"ada"})");

  // This writes to the store directly, past the checks of clickup_set_token. A stored token of
  // nothing but whitespace must count as no connection.
  connect("  \t ");
  EXPECT_EQ(call("clickup_status"), R"({"connected":false})");
  EXPECT_EQ(fails("clickup_me"), R"({"kind":"notConnected"})");
  EXPECT_EQ(call("clickup_disconnect"), "null");
  // Disconnecting again with nothing stored still succeeds, so callers need not check the status
  // first.
  EXPECT_EQ(call("clickup_disconnect"), "null");
  EXPECT_EQ(stored_token(), std::nullopt);
}

// Checks the mapping from HTTP outcome to error kind. The text in err reaches the user only from a
// 400 or 422 here, and only when it is a string that is not blank; the 409 case has a usable text
// and still gets the fixed message. A 200 whose body is empty or not JSON counts as a server
// error.
TEST_F(ClickupCommands, OutcomesMapToErrorKinds) {
  connect();
  struct Case {
    int status;
    std::string body;
    std::string error;
  } cases[] = {
      {400, R"({"err":"bad"})", R"({"kind":"invalid","message":"bad"})"},
      {422, R"({"err":"  "})", R"({"kind":"invalid","message":"ClickUp rejected the request."})"},
      {400, R"({"err":12})", R"({"kind":"invalid","message":"ClickUp rejected the request."})"},
      {400, "<html>no</html>", R"({"kind":"invalid","message":"ClickUp rejected the request."})"},
      {409, R"({"err":"x"})", R"({"kind":"invalid","message":"ClickUp rejected the request."})"},
      {403, "{}", R"({"kind":"forbidden"})"},
      {404, "{}", R"({"kind":"notFound"})"},
      {502, "{}", R"({"kind":"server"})"},
      {429, "{}", R"({"kind":"rateLimited","retryAfterSeconds":60})"},
      {200, "", R"({"kind":"server"})"},
      {200, "<html><body>Hi</body></html>", R"({"kind":"server"})"},
  };
  for (const Case& c : cases) {
    reply("GET /api/v2/list/901", c.status, c.body);
    EXPECT_EQ(fails("clickup_list", R"({"listId":"901"})"), c.error) << c.status << " " << c.body;
  }
  reply("GET /api/v2/list/901", 429, "{}",
        {{"X-RateLimit-Reset", std::to_string(clickup_now_seconds() + 30)}});
  // With a reset time 30 seconds ahead, the wait is the difference to the current time. 29 is
  // allowed too because the clock may tick between setting the reply and reading it. Without the
  // header the wait was 60 in the table above.
  auto limited = parse(fails("clickup_list", R"({"listId":"901"})"));
  EXPECT_GE(limited["retryAfterSeconds"].as_uint(), 29u);
  EXPECT_LE(limited["retryAfterSeconds"].as_uint(), 30u);

  // Redirects are followed without the token, five at most.
  for (int i = 0; i < 6; ++i)
    reply("GET /api/v2/r" + std::to_string(i), 302, "", {{"Location", "/api/v2/r" + std::to_string(i + 1)}});
  reply("GET /api/v2/list/r6", 200, R"({"id":"r6"})");
  // The target is an absolute URL on the same origin, and the second request must still carry no
  // Authorization header: the token is dropped on a redirect even when the host does not change.
  reply("GET /api/v2/list/r4", 302, "", {{"Location", https.origin() + "/api/v2/list/r5"}});
  reply("GET /api/v2/list/r5", 200, R"({"id":"r5","name":"Five"})");
  forget_requests();
  EXPECT_EQ(parse(call("clickup_list", R"({"listId":"r4"})"))["name"].as_string(), "Five");
  ASSERT_EQ(request_count(), 2u);
  EXPECT_EQ(requests()[0].header("Authorization"), "pk_1");
  EXPECT_EQ(requests()[1].header("Authorization"), "");
  // The hop from loop to r0 is the first and r3 to r4 the fifth. r4 answers with another redirect,
  // so the command gives up with a network error. Following the chain to its end would give
  // notFound instead, as /api/v2/r6 has no reply set.
  reply("GET /api/v2/list/loop", 302, "", {{"Location", "/api/v2/r0"}});
  EXPECT_EQ(fails("clickup_list", R"({"listId":"loop"})"), R"({"kind":"network"})");

  // No reply at all.
  test::write_file(data() / "tracker-endpoints.json", R"({"clickupApi":"https://127.0.0.1:1/api/v2"})");
  // The endpoints file was rewritten after earlier calls had used the old root, so the new address
  // must be picked up without a restart.
  EXPECT_EQ(fails("clickup_list", R"({"listId":"901"})"), R"({"kind":"network"})");
}

TEST_F(ClickupCommands, IdsAreCheckedBeforeTheTokenIsRead) {
  // Not connected: a bad id still reads as a bad id.
  const std::string bad_id = R"({"kind":"invalid","message":"That isn't a ClickUp ID."})";
  // These cover the empty ID, one character over the limit of 40, a slash that would change the
  // request path, a leading space that must not be trimmed away, and a letter outside ASCII.
  for (std::string id : {std::string(""), std::string(41, 'a'), std::string("a/b"), std::string(" a"), std::string("é")}) {
    std::string quoted = json::to_text(json::Value(id));
    EXPECT_EQ(fails("clickup_list", "{\"listId\":" + quoted + "}"), bad_id) << id;
    EXPECT_EQ(fails("clickup_task_details", "{\"taskId\":" + quoted + "}"), bad_id) << id;
    // The input is wrong as well, an array here and an empty text in the next call, yet the ID
    // error must win. This fixes the order: ID first, then the other input, then the token.
    EXPECT_EQ(fails("clickup_update_task", "{\"taskId\":" + quoted + ",\"input\":[]}"), bad_id) << id;
    EXPECT_EQ(fails("clickup_post_comment", "{\"taskId\":" + quoted + ",\"text\":\"\"}"), bad_id) << id;
  }
  // 40 characters is the longest ID accepted and underscores are allowed, so this call gets past
  // the ID check and stops at the missing token.
  EXPECT_EQ(fails("clickup_list", "{\"listId\":\"" + std::string(40, '_') + "\"}"), R"({"kind":"notConnected"})");
  EXPECT_EQ(request_count(), 0u);
}

TEST_F(ClickupCommands, ListsAndTasksAreReshapedWithDefaults) {
  connect();
  // Wrongly typed values turn into defaults instead of failing the whole list. An orderindex may
  // be a number or a numeric string with spaces, so " 7 " gives 7 and -1 is kept, while 2.5 gives
  // 0. The string "junk" still yields a status entry, made of defaults, so the array keeps its
  // length.
  reply("GET /api/v2/list/901",
        200, R"({"id":"901","name":"Sprint","permission_level":5,"statuses":[
          {"status":"done","type":"closed","color":"#0f0","orderindex":"3"},
          {"status":"open","orderindex":" 7 "},{"status":"x","orderindex":2.5},{"orderindex":-1},"junk"]})");
  EXPECT_EQ(call("clickup_list", R"({"listId":"901"})"),
            R"({"id":"901","name":"Sprint","permissionLevel":null,"statuses":[)"
            R"({"color":"#0f0","orderindex":3,"status":"done","type":"closed"},)"
            R"({"color":"","orderindex":7,"status":"open","type":""},{"color":"","orderindex":0,"status":"x","type":""},)"
            R"({"color":"","orderindex":-1,"status":"","type":""},{"color":"","orderindex":0,"status":"","type":""}]})");
  reply("GET /api/v2/list/901/member", 200, R"({"members":[{"id":1,"username":"a"},"b",{"id":"3"}]})");
  auto members = parse(call("clickup_list_members", R"({"listId":"901"})"));
  ASSERT_EQ(members.as_array().size(), 3u);
  // The bare string "b" keeps its place as a member with ID 0 instead of being dropped.
  EXPECT_EQ(members[1]["id"].as_uint(), 0u);
  EXPECT_EQ(members[2]["id"].as_uint(), 3u);

  // The two tasks differ on purpose. In t1 markdown_description is present but null, so the result
  // is null; in t2 the key is absent, and only then does description take its place. A priority is
  // read from an object's id, so the plain 5 gives null. Tags without a string name are dropped,
  // and a numeric list ID gives an empty listId.
  reply("GET /api/v2/list/901/task", 200, R"({"tasks":[
     {"id":"t1","priority":{"id":"2"},"markdown_description":null,"description":"plain","date_updated":"1700000000000",
      "due_date":" 42 ","status":"open","tags":[{"name":"a"},{"name":1},{},"b"],"custom_id":"","list":{"id":9}},
     {"id":"t2","priority":5,"description":"plain","custom_id":7}]})");
  forget_requests();
  auto page = parse(call("clickup_tasks", R"({"listId":"901","page":12,"includeClosed":false})"));
  EXPECT_EQ(requests().back().query,
            "page=12&include_closed=false&subtasks=false&order_by=updated&reverse=true&include_markdown_description=true");
  // The reply says nothing about further pages. A page with tasks therefore counts as not the
  // last, and the empty page further down counts as the last.
  EXPECT_FALSE(page["lastPage"].as_bool());
  const json::Value& t1 = page["tasks"][0];
  EXPECT_EQ(t1["priority"].as_uint(), 2u);
  EXPECT_TRUE(t1["markdownDescription"].is_null());
  EXPECT_EQ(t1["dateUpdated"].as_uint(), 1700000000000u);
  EXPECT_EQ(t1["dueDate"].as_uint(), 42u);
  EXPECT_EQ(text_of(t1["status"]), R"({"color":"","status":"","type":""})");
  EXPECT_EQ(text_of(t1["tags"]), R"(["a"])");
  EXPECT_EQ(t1["customId"].as_string(), "");
  EXPECT_EQ(t1["listId"].as_string(), "");
  const json::Value& t2 = page["tasks"][1];
  EXPECT_TRUE(t2["priority"].is_null());
  EXPECT_EQ(t2["markdownDescription"].as_string(), "plain");
  EXPECT_TRUE(t2["customId"].is_null());
  EXPECT_EQ(t2["dateUpdated"].as_uint(), 0u);

  reply("GET /api/v2/list/901/task", 200, R"({"tasks":[]})");
  EXPECT_TRUE(parse(call("clickup_tasks", R"({"listId":"901","page":0,"includeClosed":true})"))["lastPage"].as_bool());
  EXPECT_EQ(requests().back().query.substr(0, 26), "page=0&include_closed=true");
  // The body is valid JSON but not an object. It yields a task full of defaults, unlike a body
  // that is not JSON, which is an error.
  reply("GET /api/v2/task/t9", 200, "[1]");
  EXPECT_EQ(parse(call("clickup_task", R"({"taskId":"t9"})"))["dateUpdated"].as_uint(), 0u);
  EXPECT_EQ(requests().back().query, "include_markdown_description=true");
}

TEST(ClickupRecords, CustomFieldsRenderAsDisplayText) {
  // The options differ in form: one has a label and a numeric orderindex, the other a name and an
  // orderindex given as a string. Both must resolve. A drop_down value matches by ID ("B") or by
  // position (1), and "9" matches neither, so no entry results. Labels come out as "Alpha, Beta"
  // although the value lists B first.
  const std::string options =
      R"("type_config":{"options":[{"id":"A","label":"Alpha","orderindex":0,"color":"#111"},
                                   {"id":"B","name":"Beta","orderindex":"1","color":"#222"}]})";
  struct Case {
    std::string field;
    std::optional<std::string> text;
    std::optional<std::string> color = std::nullopt;
  } cases[] = {
      {R"({"type":"checkbox","value":true})", "Yes"},
      {R"({"type":"checkbox","value":"true"})", "Yes"},
      {R"({"type":"checkbox","value":false})", std::nullopt},
      {R"({"type":"number","value":2.0})", "2.0"},
      {R"({"type":"number","value":7})", "7"},
      {R"({"type":"currency","value":1e16})", "1e16"},
      {R"({"type":"number","value":1.5e-7})", "1.5e-7"},
      {R"({"type":"date","value":"1700000000000"})", "1700000000000"},
      {R"({"type":"text","value":"   "})", std::nullopt},
      {R"({"type":"text","value":" a "})", " a "},
      {R"({"type":"users","value":[{"username":"x"},{"username":2},{"username":"y"}]})", "x, y"},
      {R"({"type":"labels","value":["B","A"],)" + options + "}", "Alpha, Beta"},
      {R"({"type":"drop_down","value":"B",)" + options + "}", "Beta", "#222"},
      {R"({"type":"drop_down","value":1,)" + options + "}", "Beta", "#222"},
      {R"({"type":"drop_down","value":"9",)" + options + "}", std::nullopt},
      {R"({"type":"formula","value":"1"})", std::nullopt},
      {R"({"type":"text","value":null})", std::nullopt},
  };
  for (const Case& c : cases) {
    auto entry = clickup_custom_field(parse(c.field));
    // A case without text expects no entry at all, not an entry with empty text. A case without
    // color expects an entry whose color is null, as for labels, whose options do have colors.
    ASSERT_EQ(entry.has_value(), c.text.has_value()) << c.field;
    if (!entry) continue;
    EXPECT_EQ((*entry)["text"].as_string(), *c.text) << c.field;
    if (c.color) EXPECT_EQ((*entry)["color"].as_string(), *c.color) << c.field;
    else EXPECT_TRUE((*entry)["color"].is_null()) << c.field;
  }
}

TEST_F(ClickupCommands, DetailsFoldTheTaskAndItsComments) {
  connect();
  // The odd values each test one rule. Only attachments with an http or https URL stay, with the
  // scheme matched in any case and the spaces trimmed. A link may name t1 at either end, and the
  // other end is reported. For dependencies, t1 depending on t2 gives waitingOn t2, t3 depending
  // on t1 gives blocking t3, and the x and y pair does not involve t1, so it is dropped.
  reply("GET /api/v2/task/t1", 200, R"({"id":"t1","points":3,"parent":"","time_estimate":"3600000",
      "attachments":[{"id":"a1","title":"Spec","url":" HTTPS://x/a ","thumbnail_medium":null,"thumbnail_small":"https://x/s"},
                     {"id":"a2","url":"/relative"},{"id":"a3","url":"ftp://x"}],
      "watchers":[{"id":2,"username":"b"},{"id":1,"username":"a"}],"creator":"odd",
      "linked_tasks":[{"task_id":"t1","link_id":"t7"},{"task_id":"t8","link_id":"t1"},{"task_id":"","link_id":""}],
      "dependencies":[{"task_id":"t1","depends_on":"t2"},{"task_id":"t3","depends_on":"t1"},{"task_id":"x","depends_on":"y"}],
      "checklists":[{"name":"C","items":[{"name":"i","resolved":"true"}]}],"subtasks":[{"id":"s","status":"open"}]})");
  struct Case {
    int status;
    bool failed;
  } cases[] = {{200, false}, {404, true}, {429, true}, {500, true}};
  // Failing comments must not cost the user the task: 404, 429 and 500 set commentsFailed and
  // leave the list empty. Both requests are made in every case.
  for (const Case& c : cases) {
    reply("GET /api/v2/task/t1/comment", c.status, R"({"comments":[{"id":"c","comment_text":"hi","date":"5"}]})");
    forget_requests();
    auto details = parse(call("clickup_task_details", R"({"taskId":"t1"})"));
    EXPECT_EQ(details["commentsFailed"].as_bool(), c.failed) << c.status;
    EXPECT_EQ(details["comments"].as_array().size(), c.failed ? 0u : 1u);
    ASSERT_EQ(request_count(), 2u);
    EXPECT_EQ(requests()[0].query, "include_markdown_description=true&include_subtasks=true");
    EXPECT_EQ(requests()[1].path, "/api/v2/task/t1/comment");
    if (c.failed) continue;
    // The thumbnail is null although thumbnail_small has a URL, because thumbnail_medium is
    // present and null.
    EXPECT_EQ(text_of(details["attachments"]),
              R"([{"date":null,"extension":"","id":"a1","size":null,"thumbnail":null,"title":"Spec","url":"HTTPS://x/a"}])");
    EXPECT_EQ(text_of(details["points"]), "3.0");
    EXPECT_EQ(details["parentId"].as_string(), "");
    EXPECT_EQ(details["timeEstimate"].as_uint(), 3600000u);
    EXPECT_EQ(text_of(details["linkedTaskIds"]), R"(["t7","t8"])");
    EXPECT_EQ(text_of(details["dependencies"]), R"([{"id":"t2","kind":"waitingOn"},{"id":"t3","kind":"blocking"}])");
    EXPECT_EQ(details["creator"]["id"].as_uint(), 0u);
    EXPECT_EQ(details["watchers"][0]["username"].as_string(), "b");
    // Only a real boolean counts as resolved here, so the string "true" gives false, while a
    // checkbox custom field accepts that string.
    EXPECT_FALSE(details["checklists"][0]["items"][0]["resolved"].as_bool());
    EXPECT_EQ(details["subtasks"][0]["status"].as_string(), "");
    // Members come out in ascending key order.
    EXPECT_EQ(details.as_object().members().front().key, "attachments");
    EXPECT_EQ(text_of(details["comments"][0]["date"]), "5");
  }
  // A 401 is the exception among comment failures: the token itself is refused, so the whole
  // command fails with auth.
  reply("GET /api/v2/task/t1/comment", 401, "{}");
  EXPECT_EQ(fails("clickup_task_details", R"({"taskId":"t1"})"), R"({"kind":"auth"})");
  reply("GET /api/v2/task/t1", 404, "{}");
  forget_requests();
  EXPECT_EQ(fails("clickup_task_details", R"({"taskId":"t1"})"), R"({"kind":"notFound"})");
  // The task is asked for first, and its failure ends the command before the comments are
  // requested.
  EXPECT_EQ(request_count(), 1u);
}

TEST_F(ClickupCommands, WritesCheckTheirInputAndSendItCompact) {
  auto invalid = [](const std::string& m) { return R"({"kind":"invalid","message":")" + m + "\"}"; };
  // zeta stands first in the text, yet title is the field reported. That fits the ascending key
  // order in which the body is sent below.
  EXPECT_EQ(fails("clickup_create_task", R"({"listId":"901","input":{"zeta":1,"title":"x"}})"),
            invalid("Unknown task field title."));
  EXPECT_EQ(fails("clickup_create_task", R"({"listId":"901","input":{"Name":"x"}})"), invalid("Unknown task field Name."));
  for (const char* input : {"[]", "\"x\"", "3", "null"})
    EXPECT_EQ(fails("clickup_update_task", std::string(R"({"taskId":"t1","input":)") + input + "}"),
              invalid("The task input must be an object."));
  // An empty object is valid input, so this call fails only for want of a token. Once connected,
  // the same input is sent as {}.
  EXPECT_EQ(fails("clickup_update_task", R"({"taskId":"t1","input":{}})"), R"({"kind":"notConnected"})");
  EXPECT_EQ(request_count(), 0u);

  connect();
  reply("POST /api/v2/list/901/task", 200, R"({"id":"new","name":"N","list":{"id":"901"}})");
  auto created = parse(call("clickup_create_task",
                            R"({"listId":"901","input":{"status":"open","name":"N","assignees":[1],"due_date":null}})"));
  EXPECT_EQ(created["listId"].as_string(), "901");
  // The explicit null for due_date must be sent and not dropped, and the keys go out sorted
  // whatever order the caller used.
  EXPECT_EQ(requests().back().body, R"({"assignees":[1],"due_date":null,"name":"N","status":"open"})");
  EXPECT_EQ(requests().back().header("Content-Type"), "application/json");
  reply("PUT /api/v2/task/t1", 200, R"({"id":"t1"})");
  call("clickup_update_task", R"({"taskId":"t1","input":{}})");
  EXPECT_EQ(requests().back().method, "PUT");
  EXPECT_EQ(requests().back().body, "{}");

  reply("POST /api/v2/task/t1/comment", 200, R"({"id":"c1","date":1})");
  EXPECT_EQ(call("clickup_post_comment", R"({"taskId":"t1","text":"  hi  "})"), R"({"date":1,"id":"c1"})");
  EXPECT_EQ(requests().back().body, R"({"comment_text":"hi","notify_all":false})");
  // Each of these 10,000 characters takes four bytes in UTF-8 and two units in UTF-16, so the text
  // is 20,000 UTF-16 units long. It goes through with two trailing spaces, as length is measured
  // after trimming, and one more letter makes it too long.
  std::string astral;
  for (int i = 0; i < 10000; ++i) astral += "\xF0\x9F\x98\x80";
  call("clickup_post_comment", R"({"taskId":"t1","text":")" + astral + "  \"}");
  forget_requests();
  EXPECT_EQ(fails("clickup_post_comment", R"({"taskId":"t1","text":")" + astral + "a\"}"), invalid("That comment is too long."));
  // No-break spaces count as blank along with line breaks, so nothing is left after trimming.
  EXPECT_EQ(fails("clickup_post_comment", R"({"taskId":"t1","text":"\u00a0\n\r\n\u00a0"})"), invalid("Write a comment first."));
  EXPECT_EQ(request_count(), 0u);
}

}  // namespace
}  // namespace orvex::clickup
