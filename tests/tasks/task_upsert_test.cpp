/*
 * Tests saving a task, mostly by handing a TaskUpsert to tasks_store_upsert and in one test by
 * sending JSON to the tasks_upsert command. A test saves, then compares the returned record with
 * what cli reads from the database and with the signals collected since take_signals was last
 * called. Stored times are overwritten through SQL between saves, so that a kept time can be told
 * from a new one. The tests cover the order of the checks, normalisation, time stamps, the focus
 * history, left out against null fields, and failed writes.
 */
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>

#include "support/planning_fixture.h"
#include "tasks/tasks_store.h"

namespace orvex::tasks {
namespace {

using session_store::testing::NJ;

// Sets four fields and leaves the rest at the struct's defaults, so a test shows just the fields
// it is about.
TaskUpsert task(const std::string& id, TaskStatus status = TaskStatus::todo) {
  TaskUpsert u;
  u.id = id;
  u.title = "Task " + id;
  u.body = "";
  u.status = status;
  return u;
}

// The store is already open when a test body starts, so the tasks table exists even before the
// first save and cli can count its rows.
class TaskUpsertTest : public test::PlanningStoreTest {
 protected:
  void SetUp() override {
    PlanningStoreTest::SetUp();
    open();
  }
  // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  // After a failed save the test goes on with an empty record.
  TaskRecord save(const TaskUpsert& u) {
    auto saved = tasks_store_upsert(*store_, u);
    EXPECT_TRUE(saved.ok()) << saved.error();
    return saved.ok() ? saved.value() : TaskRecord{};
  }
  // The stored update time, set back so that a later save shows whether it moves.
  void age(const std::string& id) { cli("UPDATE tasks SET updated_at = 5 WHERE id = '" + id + "';"); }
  // The output ends in a newline, at which stoll stops reading.
  std::int64_t updated_at(const std::string& id) { return std::stoll(cli("SELECT updated_at FROM tasks WHERE id = '" + id + "';")); }
};

// A case breaks one or two fields of a valid task. With two broken fields, the message tells which
// check came first.
TEST_F(TaskUpsertTest, ValidationRunsInOrderAndChangesNothing) {
  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to a plain function pointer.
    void (*change)(TaskUpsert&);
    const char* message;
  };
  // In the body case, 500,000 CRs and 500,001 LFs make 1,000,001 bytes as sent. The CR LF pair in
  // the middle would become a single LF, giving 1,000,000, so the refusal shows that the limit
  // applies before line endings are normalised.
  const Case cases[] = {
      {"id with a dot", [](TaskUpsert& u) { u.id = "a.b"; }, "Invalid task id"},
      {"id before body",
       [](TaskUpsert& u) {
         // The blank makes the id invalid and the body is one byte over the limit; the id is
         // reported.
         u.id = "x y";
         u.body = std::string(1000001, 'b');
       },
       "Invalid task id"},
      {"body of 1,000,001 bytes", [](TaskUpsert& u) { u.body = std::string(500000, '\r') + std::string(500001, '\n'); },
       "Task is too large"},
      {"session id with a blank inside", [](TaskUpsert& u) { u.source_session_id = " a b "; }, "Invalid session id"},
      {"focus date", [](TaskUpsert& u) { u.focus_date = "2025-3-01"; }, "Invalid task focus date"},
      {"today", [](TaskUpsert& u) { u.today = "tomorrow"; }, "Invalid task today"},
      {"focus history", [](TaskUpsert& u) { u.focus_days = {"2025-03-01", "2025-3-01"}; }, "Invalid task focus history"},
      {"empty focus day", [](TaskUpsert& u) { u.focus_days = {" "}; }, "Invalid task focus history"},
      {"order", [](TaskUpsert& u) { u.sort_order = std::numeric_limits<double>::quiet_NaN(); }, "Invalid task order"},
      {"infinite order", [](TaskUpsert& u) { u.sort_order = std::numeric_limits<double>::infinity(); },
       "Invalid task order"},
      {"block id of 513 bytes", [](TaskUpsert& u) { u.source_block_id = std::string(513, 'b'); },
       "Invalid task source block id"},
      {"block id with a tab", [](TaskUpsert& u) { u.source_block_id = "a\tb"; }, "Invalid task source block id"},
      {"101 subtasks",
       [](TaskUpsert& u) {
         // The list is optional, so it has to exist before anything is pushed. The ids s0 to s100
         // differ, so dropping repeats could not bring the count down to 100.
         u.subtasks.emplace();
         for (int i = 0; i < 101; ++i) u.subtasks->push_back({"s" + std::to_string(i), "S", TaskStatus::todo});
       },
       "A task can have at most 100 subtasks"},
      {"subtask id", [](TaskUpsert& u) { u.subtasks = std::vector<Subtask>{{"s 1", "S", TaskStatus::todo}}; },
       "Invalid subtask id"},
      {"blank project", [](TaskUpsert& u) { u.project_cwd = "  "; }, "Invalid task project path"},
      {"project with a control character", [](TaskUpsert& u) { u.project_cwd = "/p\x7f"; },
       "Invalid task project path"},
      {"project of 4097 bytes", [](TaskUpsert& u) { u.project_cwd = "/" + std::string(4096, 'p'); },
       "Invalid task project path"},
      // Earlier checks win over later ones.
      {"focus date before project", [](TaskUpsert& u) { u.focus_date = "x", u.project_cwd = ""; },
       "Invalid task focus date"},
      {"order before subtasks",
       [](TaskUpsert& u) {
         // Both the order and the subtask id are invalid here, and the order is reported.
         u.sort_order = std::numeric_limits<double>::infinity();
         u.subtasks = std::vector<Subtask>{{"a.b", "S", TaskStatus::todo}};
       },
       "Invalid task order"},
  };
  for (const Case& c : cases) {
    // A fresh task for each case, so that one case's damage does not reach the next.
    TaskUpsert u = task("t");
    c.change(u);
    auto saved = tasks_store_upsert(*store_, u);
    // Stops at a case that was wrongly accepted, since there would be no error to read.
    ASSERT_FALSE(saved.ok()) << c.name;
    EXPECT_EQ(saved.error(), c.message) << c.name;
  }
  // Checked once after the loop: a single stored row or signal from one of the refused saves would
  // show here.
  EXPECT_EQ(cli("SELECT count(*) FROM tasks;"), "0\n");
  EXPECT_TRUE(take_signals().empty());

  // The limits themselves pass.
  TaskUpsert edge = task("edge");
  edge.body = std::string(1000000, 'b');
  edge.source_block_id = std::string(512, 'b');
  // Blanks alone count as no session id, while " a b " above is refused for the blank that remains
  // inside after trimming.
  edge.source_session_id = "   ";
  edge.subtasks.emplace();
  for (int i = 0; i < 100; ++i) edge.subtasks->push_back({"s" + std::to_string(i), "S", TaskStatus::todo});
  TaskRecord stored = save(edge);
  EXPECT_EQ(stored.subtasks.size(), 100u);
  EXPECT_FALSE(stored.source_session_id.has_value());
  EXPECT_EQ(take_signals(), (std::vector<std::string>{"tasks.changed"}));
}

// Compares the returned record and the stored JSON text, so a value cleaned up in just one of the
// two would be noticed.
TEST_F(TaskUpsertTest, TextsTagsAndSubtasksAreNormalised) {
  TaskUpsert u = task("t");
  u.title = "   ";
  // CR LF and a lone CR both become LF. The blanks at the ends stay, unlike those of titles.
  u.body = "  a\r\nb\rc  ";
  // " #Big  Idea " loses its ends and the '#', goes to lower case and gets one '-' for the two
  // blanks. That makes "big-idea" a repeat, and "##" has nothing left, so two tags remain.
  u.tags = {" #Big  Idea ", "big-idea", "##", "Café"};
  u.subtasks = std::vector<Subtask>{{"a", "  First  ", TaskStatus::draft},
                                    {"b", "Second", TaskStatus::deferred},
                                    {"a", "Repeat", TaskStatus::review},
                                    {"c", "   ", TaskStatus::todo},
                                    {"d", "Fourth", TaskStatus::blocked}};
  TaskRecord r = save(u);
  EXPECT_EQ(r.title, "Untitled task");
  EXPECT_EQ(r.body, "  a\nb\nc  ");
  EXPECT_EQ(r.tags, (std::vector<std::string>{"big-idea", "café"}));
  EXPECT_EQ(r.subtasks, (std::vector<Subtask>{{"a", "First", TaskStatus::todo},
                                              {"b", "Second", TaskStatus::todo},
                                              {"d", "Fourth", TaskStatus::blocked}}));
  // The command line output puts '|' between the two columns.
  EXPECT_EQ(cli("SELECT tags_json, subtasks_json FROM tasks;"),
            "[\"big-idea\",\"café\"]|[{\"id\":\"a\",\"title\":\"First\",\"status\":\"todo\"},"
            "{\"id\":\"b\",\"title\":\"Second\",\"status\":\"todo\"},"
            "{\"id\":\"d\",\"title\":\"Fourth\",\"status\":\"blocked\"}]\n");

  TaskUpsert many = task("many");
  // With the tag added below there are 26, of which the first 20 stay: tag0 to tag19.
  for (int i = 0; i < 25; ++i) many.tags.push_back("tag" + std::to_string(i));
  many.tags.push_back(std::string(47, 'a') + " b");  // after the cut a trailing '-' goes
  // 250 characters: the cut falls before the y, and the blank in front of it does not stay at the
  // end.
  many.title = std::string(199, 'x') + " y" + std::string(49, 'z');
  TaskRecord kept = save(many);
  EXPECT_EQ(kept.tags.size(), 20u);
  EXPECT_EQ(kept.tags.back(), "tag19");
  EXPECT_EQ(kept.title, std::string(199, 'x'));
  // Called directly, because the long tag above falls beyond the twentieth. 47 letters and "-b"
  // make 49 characters; cut to 48 they end in '-', which is removed, leaving 47. The 60 letters
  // are cut to 48.
  EXPECT_EQ(normalize_task_tags({std::string(47, 'a') + " b", std::string(60, 'q')}),
            (std::vector<std::string>{std::string(47, 'a'), std::string(48, 'q')}));

  // Subtasks left out keep the stored ones; an empty list clears them.
  TaskUpsert again = u;
  // An empty optional means left out, which differs from an optional holding an empty list.
  again.subtasks.reset();
  EXPECT_EQ(save(again).subtasks.size(), 3u);
  again.subtasks = std::vector<Subtask>{};
  EXPECT_TRUE(save(again).subtasks.empty());
  EXPECT_TRUE(save(task("fresh")).subtasks.empty());
}

// Body changes move the update time, while a new sort order is stored without moving it.
TEST_F(TaskUpsertTest, TimesMoveOnlyWithContent) {
  TaskUpsert u = task("t");
  u.sort_order = 1.5;
  save(u);
  // Without this the next save could fall in the same millisecond, and a moved time would look
  // unchanged.
  age("t");
  save(u);
  EXPECT_EQ(updated_at("t"), 5) << "same content";
  u.sort_order = 7;
  EXPECT_EQ(save(u).sort_order, 7.0);
  EXPECT_EQ(updated_at("t"), 5) << "order only";
  u.body = "new";
  save(u);
  EXPECT_GT(updated_at("t"), 5) << "body";

  // Completion is stamped once and removed when the task leaves it.
  u.status = TaskStatus::completed;
  TaskRecord done = save(u);
  ASSERT_TRUE(done.completed_at.has_value());
  // 42 is no time a save would stamp now, so getting it back proves that the first stamp was kept.
  cli("UPDATE tasks SET completed_at = 42;");
  EXPECT_EQ(save(u).completed_at, 42);
  u.status = TaskStatus::review;
  EXPECT_FALSE(save(u).completed_at.has_value());

  // Archiving keeps its first time; un-archiving removes it and moves the update.
  u.archived = true;
  ASSERT_TRUE(save(u).archived_at.has_value());
  // Both times are replaced, so one further save shows that a task still archived keeps its
  // archive time and its update time.
  cli("UPDATE tasks SET archived_at = 77, updated_at = 5;");
  EXPECT_EQ(save(u).archived_at, 77);
  EXPECT_EQ(updated_at("t"), 5);
  u.archived = false;
  TaskRecord back = save(u);
  EXPECT_FALSE(back.archived_at.has_value());
  EXPECT_GT(back.updated_at, 5);
}

// The local day of a time, as the system's date tool gives it under the TZ set.
std::string date_tool_day(std::int64_t ms) {
  // date takes seconds, so 1740794400000 becomes @1740794400. The child process inherits TZ from
  // this one.
  std::string cmd = "date -d @" + std::to_string(ms / 1000) + " +%F";
  FILE* pipe = popen(cmd.c_str(), "r");
  char buf[32] = {};
  // An empty day matches no expected date, so a failing tool fails the test.
  if (!pipe || !fgets(buf, sizeof buf, pipe)) return "";
  pclose(pipe);
  std::string day(buf);
  while (!day.empty() && day.back() == '\n') day.pop_back();
  return day;
}

// Sets TZ for one test; the C library reads it again when the test ends.
struct FixedTimeZone {
  // Members are destroyed in reverse order: env goes first and puts TZ back, then this calls
  // tzset. Declared after env, it would read the test's zone again.
  struct Reload {
    ~Reload() { tzset(); }
  } reload;
  test::EnvGuard env;
  explicit FixedTimeZone(const char* tz) {
    env.set("TZ", tz);
    tzset();
  }
};

TEST_F(TaskUpsertTest, FocusHistory) {
  // A fixed five hours behind UTC with no daylight saving, so the expected days do not depend on
  // the machine.
  FixedTimeZone tz("EST5");
  // Stores the starting row and gives back the same upsert, so that the next save of it is an
  // update with a stored focus date to compare against.
  auto existing = [&](const std::string& id, TaskStatus status, std::optional<std::string> focus) {
    TaskUpsert u = task(id, status);
    u.focus_date = focus;
    save(u);
    return u;
  };
  // Takes the upsert by value, so the caller's copy stays as first saved.
  auto days = [&](TaskUpsert u, TaskStatus status, std::optional<std::string> focus, const char* today) {
    u.status = status;
    u.focus_date = focus;
    u.today = today;
    return save(u).focus_days;
  };
  using Days = std::vector<std::string>;
  // A planned day that passed enters the history when an active task moves on.
  auto a = existing("a", TaskStatus::in_progress, "2025-03-01");
  EXPECT_EQ(days(a, TaskStatus::in_progress, "2025-03-04", "2025-03-03"), Days{"2025-03-01"});
  auto b = existing("b", TaskStatus::todo, "2025-03-01");
  EXPECT_EQ(days(b, TaskStatus::todo, "2025-03-04", "2025-03-03"), Days{});
  // Today's focus moved to another day counts today; cleared, it does not.
  auto c = existing("c", TaskStatus::blocked, "2025-03-03");
  EXPECT_EQ(days(c, TaskStatus::blocked, "2025-03-05", "2025-03-03"), Days{"2025-03-03"});
  auto d = existing("d", TaskStatus::blocked, "2025-03-03");
  EXPECT_EQ(days(d, TaskStatus::blocked, std::nullopt, "2025-03-03"), Days{});
  // A task planned for the first time counts its local creation day, when earlier.
  auto e = existing("e", TaskStatus::todo, std::nullopt);
  const std::int64_t created = 1740794400000;  // 2025-03-01 02:00 UTC, still 2025-02-28 at UTC-5
  // Saving stamps the current time, so the creation time has to be set through SQL.
  cli("UPDATE tasks SET created_at = " + std::to_string(created) + " WHERE id = 'e';");
  ASSERT_EQ(date_tool_day(created), "2025-02-28");
  // The local creation day, 28 February, lies before today, 3 March, so it is added. In the next
  // case today is 28 February itself and nothing is added.
  EXPECT_EQ(days(e, TaskStatus::review, "2025-03-04", "2025-03-03"), Days{date_tool_day(created)});
  auto f = existing("f", TaskStatus::todo, std::nullopt);
  cli("UPDATE tasks SET created_at = " + std::to_string(created) + " WHERE id = 'f';");
  EXPECT_EQ(days(f, TaskStatus::review, "2025-03-04", "2025-02-28"), Days{}) << "created on that same day";

  // The history is the union with what is stored, sorted.
  TaskUpsert g = task("g");
  g.focus_days = {"2025-01-02", "2025-01-01"};
  save(g);
  g.focus_days = {"2025-01-03"};
  EXPECT_EQ(save(g).focus_days, (Days{"2025-01-01", "2025-01-02", "2025-01-03"}));
  // A new task keeps exactly the days given.
  TaskUpsert h = task("h", TaskStatus::in_progress);
  // The focus day lies before today, but there is no stored row it could have moved on from, so it
  // is not added.
  h.focus_date = "2025-03-05";
  h.today = "2025-03-06";
  h.focus_days = {"2025-03-02"};
  EXPECT_EQ(save(h).focus_days, Days{"2025-03-02"});
}

TEST_F(TaskUpsertTest, AnUpdateKeepsWhatTheCallerLeftOutAndClearsWhatItSentAsNull) {
  // Fills the optional fields, so that the two updates below have something to keep or to clear.
  auto first = call("tasks_upsert",
                    R"({"task":{"id":"t","title":"T","body":"","status":"todo","tags":["a"],"projectCwd":"/p",)"
                    R"("sourceSessionId":"s1","sourceBlockId":"b1","focusDate":"2025-03-01","sortOrder":2,)"
                    R"("archived":true}})");
  ASSERT_TRUE(first.ok) << first.json;
  auto partial = call("tasks_upsert", R"({"task":{"id":"t","title":"T2","body":"","status":"todo"}})");
  ASSERT_TRUE(partial.ok) << partial.json;
  auto kept = NJ::parse(partial.json);
  EXPECT_EQ(kept["title"], "T2");
  EXPECT_EQ(kept["tags"], NJ{"a"});
  EXPECT_EQ(kept["projectCwd"], "/p");
  EXPECT_EQ(kept["sourceSessionId"], "s1");
  EXPECT_EQ(kept["sourceBlockId"], "b1");
  EXPECT_EQ(kept["focusDate"], "2025-03-01");
  EXPECT_EQ(kept["sortOrder"], 2.0);
  EXPECT_TRUE(kept.contains("archivedAt"));

  // Tags are cleared with an empty list and the archive time with false; the other fields take
  // null.
  auto cleared = call("tasks_upsert",
                      R"({"task":{"id":"t","title":"T2","body":"","status":"todo","tags":[],"projectCwd":null,)"
                      R"("sourceSessionId":null,"sourceBlockId":null,"focusDate":null,"sortOrder":null,)"
                      R"("archived":false}})");
  ASSERT_TRUE(cleared.ok) << cleared.json;
  auto none = NJ::parse(cleared.json);
  EXPECT_EQ(none["tags"], NJ::array());
  // A cleared field is missing from the answer, not present as null.
  for (const char* key : {"projectCwd", "sourceSessionId", "sourceBlockId", "focusDate", "sortOrder", "archivedAt"}) {
    EXPECT_FALSE(none.contains(key)) << key;
  }
  // A new task is as the caller sent it.
  auto fresh = NJ::parse(call("tasks_upsert", R"({"task":{"id":"n","title":"N","body":"","status":"todo"}})").json);
  EXPECT_FALSE(fresh.contains("archivedAt"));
  EXPECT_EQ(fresh["tags"], NJ::array());
  // One signal for each of the four saves so far: first, partial, cleared and fresh.
  EXPECT_EQ(take_signals().size(), 4u);
  // Null is not accepted for tags, and the refused save sends no signal.
  auto wrong = call("tasks_upsert", R"({"task":{"id":"n","title":"N","body":"","status":"todo","tags":null}})");
  EXPECT_FALSE(wrong.ok);
  EXPECT_TRUE(take_signals().empty());
}

TEST_F(TaskUpsertTest, AFailedWriteLeavesTheRowAsItWasAndSignalsNothing) {
  TaskUpsert u = task("t");
  u.tags = {"kept"};
  save(u);
  // Removes the signal of the first save, so the check at the end sees those of the failed ones
  // alone.
  take_signals();
  // RAISE(ABORT) makes SQLite fail the statement with the given text, which has to come back as
  // the error. The triggers are created after the first save so that it can succeed.
  cli("CREATE TRIGGER refuse BEFORE UPDATE ON tasks BEGIN SELECT RAISE(ABORT, 'the disk said no'); END;"
      "CREATE TRIGGER refuse_new BEFORE INSERT ON tasks WHEN NEW.id = 'new' BEGIN SELECT RAISE(ABORT, 'no room'); END;");
  u.title = "Changed";
  u.tags = {"other"};
  auto failed = tasks_store_upsert(*store_, u);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "the disk said no");
  auto refused = tasks_store_upsert(*store_, task("new"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "no room");
  // Title and tags are both the old ones, and there is no row for "new".
  EXPECT_EQ(cli("SELECT id, title, tags_json FROM tasks;"), "t|Task t|[\"kept\"]\n");
  EXPECT_TRUE(take_signals().empty());
  // The writer is free again and the connection outside any transaction.
  auto writer = store_->lock_writer();
  // A lock still held or a transaction left open by a failed save would block or spoil later
  // writes.
  ASSERT_TRUE(writer.ok());
  EXPECT_FALSE((*writer)->in_transaction());
}

}  // namespace
}  // namespace orvex::tasks
