// Command argument records' array lengths and presence, the checkpoint files'
// folder rule, saved subtask lists, remote machine routes and the phone's
// application list with its fallback.
#include <gtest/gtest.h>

#include "records/activity_records.h"
#include "records/checkpoint_records.h"
#include "records/composer_records.h"
#include "records/interactive_start.h"
#include "records/phone_share_records.h"
#include "records/provider_records.h"
#include "records/reminder_records.h"
#include "records/remote_machines_file.h"
#include "records/session_records.h"
#include "records/task_records.h"
#include "record_rows.h"
#include "support/temp_dir.h"

namespace orvex::records {
namespace {

using testing::expect_rows;
using testing::written;

TEST(ArgumentRecords, ArrayLengthsOfSessionComposerAndStartArguments) {
  EXPECT_TRUE(json::from_json<SessionUpsert>(R"([false,"s1","/p","claude","m",null,"auto","T",null,null,null])").ok());
  expect_rows<QuickLaunch>({
      {"tree", R"(["p",false,null,"/p","claude"])", "err invalid length 13, expected struct QuickLaunch with 14 elements"},
      {"tree", R"(["p",false])", "err invalid length 3, expected struct QuickLaunch with 14 elements"},
      {"tree", R"({"prompt":"p","cwd":"/p","harness":"claude","attachments":null,"reveal":false})",
       "err invalid type: null, expected a sequence"},
  });
  expect_rows<PickerKind>({
      {"tree", R"("branches")", "err unknown variant `branches`, expected one of `workspace`, `base`, `branch`"},
      {"tree", R"({"base":null})", R"(ok "base")"},
  });
  expect_rows<StartInput>({
      {"tree", R"(["s","n",false,"/p","",null,"m",null])", "err invalid length 9, expected struct StartInput with 14 elements"},
  });
  expect_rows<HarnessAccount>({
      {"tree", R"(["codex","a","b"])", "err invalid length 3, expected fewer elements in array"},
      {"tree", R"(["codex","a"])", R"(ok {"provider":"codex","id":"a"})"},
  });
}

TEST(ArgumentRecords, TasksRemindersAndActivity) {
  expect_rows<Subtask>({
      {"tree", R"(["s","Step","review"])", R"(ok {"id":"s","title":"Step","status":"review"})"},
      {"tree", R"(["s","Step"])", "err invalid length 2, expected struct Subtask with 3 elements"},
      {"tree", R"(["s","Step","todo","x"])", "err invalid length 4, expected fewer elements in array"},
  });
  expect_rows<TaskUpsert>({
      {"tree", R"(["t","T",""])", "err invalid length 3, expected struct TaskUpsert with 14 elements"},
  });
  EXPECT_TRUE(read_saved_subtasks("[]").empty());
  EXPECT_EQ(read_saved_subtasks(R"([{"id":"a","title":"A","status":"todo"},["b","B","completed"]])").size(), 2u);
  EXPECT_TRUE(read_saved_subtasks(R"([{"id":"a","title":"A","status":"todo"},{"id":"b","title":"B"}])").empty());
  EXPECT_TRUE(read_saved_subtasks("not json").empty());

  expect_rows<ActivityEventInput>({
      {"tree", R"(["prompt","b","s","claude","m","/c"])", "err invalid length 8, expected struct ActivityEventInput with 11 elements"},
  });
  expect_rows<DeliveryPreferences>({
      {"tree", "[true]", "err invalid length 1, expected struct DeliveryPreferences with 3 elements"},
      {"tree", "[true,false]", R"(ok {"notificationsEnabled":true,"sound":false,"projectRules":{}})"},
  });
}

TEST(ArgumentRecords, CheckpointFilesRecordTheirOwnFolder) {
  expect_rows<Manifest>({
      {"text", R"(["/p",{}])",
       R"(ok {"cwd":"/p","files":{},"touched":[],"tracked":[],"prepared":[],"after":{},"stats":{},"diverged":[]})"},
      {"text", R"(["/p"])", "err invalid length 1, expected struct Manifest with 8 elements at line 1 column 6"},
      {"text", R"({"cwd":"/p","files":{"a":{"skipped":null},"b":"missing"},"touched":["b","a","b","B"]})",
       R"(ok {"cwd":"/p","files":{"a":"skipped","b":"missing"},"touched":["B","a","b"],"tracked":[],"prepared":[],"after":{},"stats":{},"diverged":[]})"},
  });
  expect_rows<SavedTurn>({
      {"text", R"({"cwd":"/p","repo":"/p","turn":null})", "err invalid type: null, expected struct RecordedTurn at line 1 column 35"},
  });

  EXPECT_TRUE(records_folder("/home/u/p", "/home/u/p"));
  EXPECT_TRUE(records_folder("/home/u//p", "/home/u/p"));
  EXPECT_FALSE(records_folder("/home/u/p2", "/home/u/p"));
  EXPECT_FALSE(records_folder("/home/u", "/home/u/p"));

  test::TempDir dir;
  ASSERT_TRUE(write_manifest(dir.path(), Manifest{"/home/u/p", {}, {}, {}, {}, {}, {}, {}}).ok());
  auto same = read_manifest_for(dir.path(), "/home/u/p");
  ASSERT_TRUE(same.ok() && same->has_value());
  auto other = read_manifest_for(dir.path(), "/home/u/q");
  ASSERT_TRUE(other.ok());
  EXPECT_FALSE(other->has_value());
}

TEST(ArgumentRecords, RemoteMachineRoutes) {
  expect_rows<StoredMachine>({
      {"text", R"(["m","n","e","v","t"])",
       R"(ok {"id":"m","name":"n","endpoint":"e","environmentId":"v","token":"t","ssh":null})"},
      {"text", R"(["m","n","e","v"])", "err invalid length 4, expected struct StoredMachine with 6 elements at line 1 column 17"},
  });
  expect_rows<SshTarget>({
      {"tree", R"(["h",2222])", "err invalid length 2, expected struct SshTarget with 3 elements"},
      {"tree", R"(["h",null,2222])", R"(ok {"target":"h","port":null,"remotePort":2222})"},
  });
  test::TempDir dir;
  auto file = dir / "remote-machines.json";
  auto none = RemoteMachinesFile::read(file);
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_TRUE(none->machines.empty());
  test::write_file(file, R"([{"id":"m"}])");
  EXPECT_EQ(RemoteMachinesFile::read(file).error(), "Remote connection store is invalid");
}

TEST(PhoneApps, TargetsAndTheDefaultList) {
  expect_rows<Shortcut>({
      {"text", R"({"id":"a","name":"A","kind":"self"})", R"(ok {"id":"a","name":"A","kind":"self"})"},
      {"text", R"({"id":"a","name":"A","kind":"store","package":"p"})", "err missing field `exe` at line 1 column 50"},
      {"text", R"({"id":"a","name":"A"})", "err missing field `kind` at line 1 column 21"},
      {"text", R"({"id":"a","name":"A","kind":"exe"})", "err unknown variant `exe`, expected one of `self`, `store`, `path` at line 1 column 34"},
      {"text", R"({"id":"a","name":"A","kind":2,"path":"/bin/x"})", R"(ok {"id":"a","name":"A","kind":"path","path":"/bin/x"})"},
      {"tree", R"({"id":"a","name":"A","kind":2,"path":"/bin/x"})", R"(ok {"id":"a","name":"A","kind":"path","path":"/bin/x"})"},
      {"text", R"({"id":"a","name":"A","kind":3})", "err invalid value: integer `3`, expected variant index 0 <= i < 3 at line 1 column 30"},
      {"text", R"({"id":"a","name":"A","kind":"self","kind":"path"})", "err duplicate field `kind` at line 1 column 41"},
      {"text", R"({"id":"a","name":"A","kind":"store","package":"p","exe":"x.exe","path":"/x"})",
       R"(ok {"id":"a","name":"A","kind":"store","package":"p","exe":"x.exe"})"},
      {"text", R"(["a","A","self"])", "err invalid type: sequence, expected struct Shortcut at line 1 column 0"},
  });

  test::TempDir dir;
  auto file = dir / "phone-apps.json";
  Shortcut fallback{"self", "Orvex", Shortcut::Target::myself, "", "", ""};
  EXPECT_EQ(written(load_phone_apps(file, {fallback})), R"([{"id":"self","name":"Orvex","kind":"self"}])");
  test::write_file(file, R"([{"id":"n","name":"N","kind":"path","path":"/bin/n"}])");
  EXPECT_EQ(written(load_phone_apps(file, {fallback})), R"([{"id":"n","name":"N","kind":"path","path":"/bin/n"}])");
  const std::string bad = R"([{"id":"n","name":"N","kind":"path","path":"/bin/n"},["x"]])";
  test::write_file(file, bad);
  EXPECT_EQ(written(load_phone_apps(file, {fallback})), R"([{"id":"self","name":"Orvex","kind":"self"}])");
  EXPECT_EQ(test::read_file(file), bad);
  EXPECT_EQ(test::read_file(dir / "phone-apps.json.bad"), bad);

  auto minimal = dir / "phone-minimal.json";
  test::write_file(minimal, "{}");
  EXPECT_EQ(written(load_minimal_saved(minimal)), R"({"apps":[],"active":null})");
  test::write_file(minimal, R"({"apps":{}})");
  EXPECT_EQ(written(load_minimal_saved(minimal)), R"({"apps":[],"active":null})");
  EXPECT_EQ(test::read_file(dir / "phone-minimal.json.bad"), R"({"apps":{}})");
}

}  // namespace
}  // namespace orvex::records
