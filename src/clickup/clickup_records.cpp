/*
 * Turns ClickUp's JSON answers into the smaller records the commands return. Reading is lenient: a
 * missing member or one of the wrong type becomes an empty string, null, 0, false or an empty
 * list, or its entry is left out, and no error is raised. The functions build on each other: a
 * page of tasks and the task details both go through the single-task conversion, which in turn
 * converts the custom fields one by one. Nothing here sends a request or keeps state between
 * calls.
 */
#include "clickup/clickup_records.h"

#include <cstdint>
#include <string_view>

#include "clickup/clickup_client.h"
#include "common/text.h"
#include "common/utf8.h"
#include "json/format.h"

namespace orvex::clickup {

namespace {

// Accepts a null node and a node that is no object, so lookups can be nested, as in
// member(member(x, "a"), "b"), without a check at each step. The result points into `node` and
// lives no longer than it does.
const json::Value* member(const json::Value* node, std::string_view key) {
  return node && node->is_object() ? node->find(key) : nullptr;
}

json::Value int_or_null(std::optional<std::int64_t> v) { return v ? json::Value::integer(*v) : json::Value(); }

// A missing status still gives an object with three empty strings, so readers need not test for
// null.
json::Value status_of(const json::Value* status) {
  return json::Object{{"status", clickup_text(status, "status")},
                      {"type", clickup_text(status, "type")},
                      {"color", clickup_text(status, "color")}};
}

// Reads the priority from an object's "id" or from a bare number: {"id": "2"} gives 2 and a plain
// 3 gives 3. Values outside 1 to 4 give null, as does a task without a priority.
json::Value priority_of(const json::Value& task) {
  const json::Value* p = member(&task, "priority");
  if (!p || p->is_null()) return {};
  auto n = clickup_json_i64(member(p, "id"));
  // Reached when the priority is no object or has no usable "id"; an object yields no number here
  // either and ends as null.
  if (!n) n = clickup_json_i64(p);
  if (n && *n >= 1 && *n <= 4) return json::Value::integer(*n);
  return {};
}

// A number in its JSON text form: integers as digits, other numbers in the
// shortest form that reads back ("2.0", "2.5", "1e16").
std::string number_text(const json::Value& v) {
  // Integers are written directly because a double holds them exactly only up to 2^53, and a
  // larger one could change its last digits.
  if (v.kind() == json::Kind::Int) return std::to_string(v.as_int());
  if (v.kind() == json::Kind::UInt) return std::to_string(v.as_uint());
  std::string out;
  json::append_float(out, v.as_float());
  return out;
}

// The first option matching a drop-down value, by id or by orderindex.
const json::Value* find_dropdown_option(const json::Array& options, const json::Value& value) {
  auto whole_number_of_text = [](const std::string& text) -> std::optional<std::int64_t> {
    // Strictly digits with one optional sign; no white space.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())) ||
        std::isspace(static_cast<unsigned char>(text.back())))
      return std::nullopt;
    // Wrapped as a JSON string so the shared integer rule can parse it. That rule allows white
    // space around the number, which is why it was ruled out above: "3" and "+3" give 3, while "
    // 3" gives nothing.
    json::Value as_text(text);
    return clickup_json_i64(&as_text);
  };
  for (const json::Value& option : options) {
    auto index = clickup_json_i64(member(&option, "orderindex"));
    if (value.is_string()) {
      const json::Value* id = member(&option, "id");
      // An option's id is compared before its index, and options are tried in list order. The
      // returned pointer refers into `options`.
      if (id && id->is_string() && id->as_string() == value.as_string()) return &option;
      if (whole_number_of_text(value.as_string()) == index) return &option;
    } else if (value.is_number()) {
      std::optional<std::int64_t> n = value.is_integer() ? clickup_json_i64(&value) : std::nullopt;
      if (n == index) return &option;
    }
  }
  return nullptr;
}

// Joins the names of the chosen labels in the order of the field's options, not in the order they
// were picked: with options A, B, C and the values C, A the text is "A, C". Values that match no
// option are ignored.
std::string labels_text(const json::Array& options, const json::Array& values) {
  std::string out;
  for (const json::Value& option : options) {
    const json::Value* id = member(&option, "id");
    if (!id) continue;
    bool chosen = false;
    // Compares whole JSON values, so an id need not be a string to match.
    for (const json::Value& v : values) chosen = chosen || v == *id;
    if (!chosen) continue;
    // "name" is used only when "label" is absent. The option is known to be an object here, since
    // its "id" was found.
    const json::Value* label = option.find("label") ? option.find("label") : option.find("name");
    if (!label || !label->is_string()) continue;
    if (!out.empty()) out += ", ";
    out += label->as_string();
  }
  return out;
}

}  // namespace

// Reduces a custom field to a line of display text, chosen by the field's type. Returns nothing
// for a type not handled here, a value that doesn't fit its type or a text that comes out blank;
// the task conversion then leaves the field out.
std::optional<json::Value> clickup_custom_field(const json::Value& field) {
  const json::Value* value = member(&field, "value");
  if (!value || value->is_null()) return std::nullopt;
  const json::Value* options_node = member(member(&field, "type_config"), "options");
  const json::Array* options = options_node && options_node->is_array() ? &options_node->as_array() : nullptr;
  const json::Value* type_node = member(&field, "type");
  std::string type = type_node && type_node->is_string() ? type_node->as_string() : "";
  std::string text;
  // Stays null except for a drop-down, the one type whose option brings a colour.
  json::Value color;
  if (type == "url" || type == "text" || type == "email" || type == "phone" || type == "short_text") {
    if (!value->is_string()) return std::nullopt;
    text = value->as_string();
  } else if (type == "date") {
    // Goes through a number so both forms end alike: the integer 42 and the string " 42 " both
    // give "42". The date is not formatted here.
    auto n = clickup_json_i64(value);
    if (!n) return std::nullopt;
    text = std::to_string(*n);
  } else if (type == "users") {
    if (!value->is_array()) return std::nullopt;
    for (const json::Value& user : value->as_array()) {
      const json::Value* name = member(&user, "username");
      // A user without a username is skipped, and the separator is added only after a first name,
      // so no stray comma appears.
      if (!name || !name->is_string()) continue;
      if (!text.empty()) text += ", ";
      text += name->as_string();
    }
  } else if (type == "labels") {
    if (!value->is_array() || !options) return std::nullopt;
    text = labels_text(*options, value->as_array());
  } else if (type == "drop_down") {
    // Without the options the stored value is just an id or an index, which would mean nothing to
    // a reader, so the field is dropped.
    if (!(value->is_number() || value->is_string()) || !options) return std::nullopt;
    const json::Value* option = find_dropdown_option(*options, *value);
    if (!option) return std::nullopt;
    text = clickup_text(option, "name");
    color = clickup_text_or_null(option, "color");
  } else if (type == "emoji" || type == "number" || type == "currency" || type == "manual_progress") {
    // A number that arrives as a string keeps its spelling: "2.50" stays "2.50", while the JSON
    // number 2.5 is written as "2.5".
    if (value->is_number()) text = number_text(*value);
    else if (value->is_string()) text = value->as_string();
    else return std::nullopt;
  } else if (type == "checkbox") {
    // Only a ticked box gives an entry. The string must be exactly "true", so "True" or "1" counts
    // as not ticked.
    if (!((value->is_bool() && value->as_bool()) || (value->is_string() && value->as_string() == "true")))
      return std::nullopt;
    text = "Yes";
  } else {
    return std::nullopt;
  }
  // Catches what the branches let through, such as a user list without usernames or labels that
  // match no option. Only the test trims; the text is returned with its own white space.
  if (trim_unicode_space(text).empty()) return std::nullopt;
  return json::Value(json::Object{{"id", clickup_text(&field, "id")},
                                  {"name", clickup_text(&field, "name")},
                                  {"type", type},
                                  {"text", text},
                                  {"color", color}});
}

json::Value clickup_list_from_json(const json::Value& list) {
  json::Array statuses;
  if (const json::Value* s = member(&list, "statuses"); s && s->is_array())
    for (const json::Value& status : s->as_array()) {
      json::Value entry = status_of(&status);
      // Only a list's statuses carry an order, so it is added here and not in the shared status
      // conversion, which tasks use too. A missing one becomes 0.
      entry.as_object().set("orderindex", json::Value::integer(clickup_json_i64(member(&status, "orderindex")).value_or(0)));
      statuses.push_back(std::move(entry));
    }
  return json::Object{{"id", clickup_text(&list, "id")},
                      {"name", clickup_text(&list, "name")},
                      {"statuses", std::move(statuses)},
                      {"permissionLevel", clickup_text_or_null(&list, "permission_level")}};
}

json::Value clickup_members_from_json(const json::Value& answer) {
  return clickup_users_from_json(member(&answer, "members"));
}

// Gives the full set of keys even when `task` is no object: `t` is then null and the lookups fall
// back to their defaults.
json::Value clickup_task_from_json(const json::Value& task) {
  const json::Value* t = task.is_object() ? &task : nullptr;
  const json::Value* description = member(t, "markdown_description");
  // The plain description is used only when the Markdown member is absent. One that is present but
  // null gives a null description, whatever the plain one holds.
  if (!t || !t->find("markdown_description")) description = member(t, "description");
  json::Array tags;
  if (const json::Value* list = member(t, "tags"); list && list->is_array())
    for (const json::Value& tag : list->as_array())
      if (const json::Value* name = member(&tag, "name"); name && name->is_string()) tags.push_back(name->as_string());
  json::Array fields;
  if (const json::Value* list = member(t, "custom_fields"); list && list->is_array())
    for (const json::Value& field : list->as_array())
      if (auto entry = clickup_custom_field(field)) fields.push_back(std::move(*entry));
  const json::Value* assignees = member(t, "assignees");
  // The missing dates differ: "dateUpdated" becomes 0 and so is a number in each record, while the
  // start, due, created and closed dates become null.
  return json::Object{
      {"id", clickup_text(t, "id")},
      {"name", clickup_text(t, "name")},
      {"markdownDescription", description && description->is_string() ? json::Value(description->as_string()) : json::Value()},
      {"status", status_of(member(t, "status"))},
      {"priority", priority_of(task)},
      {"assignees", clickup_users_from_json(assignees)},
      {"startDate", int_or_null(clickup_json_i64(member(t, "start_date")))},
      {"dueDate", int_or_null(clickup_json_i64(member(t, "due_date")))},
      {"dateUpdated", json::Value::integer(clickup_json_i64(member(t, "date_updated")).value_or(0))},
      {"dateCreated", int_or_null(clickup_json_i64(member(t, "date_created")))},
      {"dateClosed", int_or_null(clickup_json_i64(member(t, "date_closed")))},
      {"customId", clickup_text_or_null(t, "custom_id")},
      {"tags", std::move(tags)},
      {"customFields", std::move(fields)},
      {"url", clickup_text(t, "url")},
      {"listId", clickup_text(member(t, "list"), "id")},
  };
}

json::Value clickup_task_page_from_json(const json::Value& answer) {
  json::Array tasks;
  if (const json::Value* list = member(&answer, "tasks"); list && list->is_array())
    for (const json::Value& task : list->as_array()) tasks.push_back(clickup_task_from_json(task));
  const json::Value* last = member(&answer, "last_page");
  // Without a "last_page" flag an empty page counts as the last: a page of 30 tasks gives false,
  // and the empty one after it gives true. Must be worked out before `tasks` is moved into the
  // result below.
  bool last_page = last && last->is_bool() ? last->as_bool() : tasks.empty();
  return json::Object{{"tasks", std::move(tasks)}, {"lastPage", last_page}};
}

std::optional<std::string> clickup_json_http_url(const json::Value* value) {
  if (!value || !value->is_string()) return std::nullopt;
  std::string_view text = trim_unicode_space(value->as_string());
  if (text.empty()) return std::nullopt;
  std::string lower = ascii_lower(text.substr(0, 8));
  if (lower.rfind("https://", 0) != 0 && lower.rfind("http://", 0) != 0) return std::nullopt;
  return std::string(text);
}

namespace {

json::Value url_or_null(const json::Value* value) {
  auto url = clickup_json_http_url(value);
  return url ? json::Value(*url) : json::Value();
}

// Lets the loops below run over a missing or mistyped list as if it were empty. The shared empty
// array is static because a reference is returned; otherwise the result refers into `node`, which
// must outlive the loop.
const json::Array& array_of(const json::Value* node, std::string_view key) {
  static const json::Array empty;
  const json::Value* v = member(node, key);
  return v && v->is_array() ? v->as_array() : empty;
}

}  // namespace

// Builds the detail record from the task's answer and the comments' answer. `comments` is null
// when the comments couldn't be read, which keeps that case apart from a task without any.
json::Value clickup_task_details_json(const json::Value& task, const json::Value* comments) {
  const json::Value* t = &task;
  // Links and dependencies name both of their ends, so the task's own id is needed to tell which
  // end is the other task.
  std::string own = clickup_text(t, "id");
  json::Array attachments;
  for (const json::Value& a : array_of(t, "attachments")) {
    auto url = clickup_json_http_url(member(&a, "url"));
    // An attachment without a web address is left out, whereas a subtask below is kept with a null
    // "url".
    if (!url) continue;
    // The small thumbnail is used only when the medium one is absent; a medium one that is null
    // gives no thumbnail.
    const json::Value* thumb = a.is_object() && a.find("thumbnail_medium") ? a.find("thumbnail_medium") : member(&a, "thumbnail_small");
    attachments.push_back(json::Object{{"id", clickup_text(&a, "id")},
                                       {"title", clickup_text(&a, "title")},
                                       {"url", *url},
                                       {"thumbnail", url_or_null(thumb)},
                                       {"extension", clickup_text(&a, "extension")},
                                       {"size", int_or_null(clickup_json_i64(member(&a, "size")))},
                                       {"date", int_or_null(clickup_json_i64(member(&a, "date")))}});
  }
  json::Array checklists;
  for (const json::Value& c : array_of(t, "checklists")) {
    json::Array items;
    for (const json::Value& item : array_of(&c, "items")) {
      // Only a JSON true counts as resolved; a missing member, a number or a string gives false.
      const json::Value* resolved = member(&item, "resolved");
      items.push_back(json::Object{{"id", clickup_text(&item, "id")},
                                   {"name", clickup_text(&item, "name")},
                                   {"resolved", resolved && resolved->is_bool() && resolved->as_bool()}});
    }
    checklists.push_back(json::Object{{"id", clickup_text(&c, "id")}, {"name", clickup_text(&c, "name")}, {"items", std::move(items)}});
  }
  json::Array subtasks;
  for (const json::Value& s : array_of(t, "subtasks")) {
    const json::Value* status = member(&s, "status");
    subtasks.push_back(json::Object{{"id", clickup_text(&s, "id")},
                                    {"name", clickup_text(&s, "name")},
                                    {"status", clickup_text(status, "status")},
                                    {"color", clickup_text(status, "color")},
                                    {"url", url_or_null(member(&s, "url"))}});
  }
  json::Array linked;
  for (const json::Value& l : array_of(t, "linked_tasks")) {
    std::string task_id = clickup_text(&l, "task_id");
    // The task may stand on either side of a link. For own id "a1", both {task_id "a1", link_id
    // "b2"} and {task_id "b2", link_id "a1"} give "b2".
    std::string other = task_id != own ? task_id : clickup_text(&l, "link_id");
    if (!other.empty()) linked.push_back(other);
  }
  json::Array dependencies;
  for (const json::Value& d : array_of(t, "dependencies")) {
    std::string task_id = clickup_text(&d, "task_id");
    std::string depends_on = clickup_text(&d, "depends_on");
    // The side the task stands on gives the direction: for own id "a1", {task_id "a1", depends_on
    // "b2"} makes it wait on "b2", and {task_id "c3", depends_on "a1"} means it blocks "c3". An
    // entry that names the task on neither side is skipped.
    if (task_id == own && !depends_on.empty())
      dependencies.push_back(json::Object{{"id", depends_on}, {"kind", "waitingOn"}});
    else if (depends_on == own && !task_id.empty())
      dependencies.push_back(json::Object{{"id", task_id}, {"kind", "blocking"}});
  }
  const json::Value* creator = member(t, "creator");
  const json::Value* points = member(t, "points");
  const json::Value* parent = member(t, "parent");
  json::Array comment_list;
  // A null `comments` gives an empty list here, so "commentsFailed" below is what tells a failed
  // read from no comments.
  for (const json::Value& c : array_of(comments, "comments")) {
    comment_list.push_back(json::Object{{"id", clickup_text(&c, "id")},
                                        {"text", clickup_text(&c, "comment_text")},
                                        {"user", clickup_user_from_json(member(&c, "user"))},
                                        {"date", int_or_null(clickup_json_i64(member(&c, "date")))}});
  }
  // A missing creator becomes null, not a user record filled with defaults. "points" is kept as a
  // floating-point number, so fractions such as 0.5 survive, unlike the time values, which must be
  // whole numbers.
  return json::Object{
      {"task", clickup_task_from_json(task)},
      {"attachments", std::move(attachments)},
      {"checklists", std::move(checklists)},
      {"subtasks", std::move(subtasks)},
      {"linkedTaskIds", std::move(linked)},
      {"dependencies", std::move(dependencies)},
      {"creator", creator && !creator->is_null() ? clickup_user_from_json(creator) : json::Value()},
      {"watchers", clickup_users_from_json(member(t, "watchers"))},
      {"timeEstimate", int_or_null(clickup_json_i64(member(t, "time_estimate")))},
      {"timeSpent", int_or_null(clickup_json_i64(member(t, "time_spent")))},
      {"points", points && points->is_number() ? json::Value(points->as_double()) : json::Value()},
      {"parentId", parent && parent->is_string() ? json::Value(parent->as_string()) : json::Value()},
      {"commentsFailed", comments == nullptr},
      {"comments", std::move(comment_list)},
  };
}

}  // namespace orvex::clickup
