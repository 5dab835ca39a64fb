/*
 * Sends named commands through dispatch and pins the exact JSON text, and sometimes the thread, of
 * the answer that comes back. A test either goes through the program's handler with invoke or
 * fills a local Registry with small commands and goes through run. Both paths end in the responder
 * of a Call, whose promise carries the callback from whichever thread makes it to the waiting test
 * thread. Tests that depend on home or data folders build a HomeEnv before anything else, because
 * environment variables belong to the whole process and have to be put back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "commands/registry.h"
#include "records/clickup_error.h"
#include "support/temp_dir.h"

namespace orvex::commands {
namespace {

using namespace std::chrono_literals;

// What the page got: resolved or rejected, the JSON text, and the thread.
struct Answer {
  // Starts as a failure with empty text, so the Answer that wait() returns after a time-out cannot
  // pass for a success.
  bool ok = false;
  std::string json;
  std::thread::id thread;
};

// One Call takes one answer. The members are initialised from top to bottom, and both the future
// and the responder are made from the promise, so the promise has to stay first.
struct Call {
  // Shared with the responder, so an answer that arrives after wait() has given up and the Call is
  // gone still writes to a live promise.
  std::shared_ptr<std::promise<Answer>> promise = std::make_shared<std::promise<Answer>>();
  std::future<Answer> future = promise->get_future();
  framework::Responder responder{[p = promise](bool ok, std::string json) {
    // The thread id is read inside the callback, which makes it the answering thread and not the
    // waiting one. A second answer would make set_value throw std::future_error instead of
    // replacing the first.
    p->set_value(Answer{ok, std::move(json), std::this_thread::get_id()});
  }};

  // Call this once only: get() empties the future, which may not be waited on again. The
  // ten-second limit turns a lost answer into a test failure instead of a hang.
  Answer wait() {
    if (future.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << "no answer";
      return {};
    }
    return future.get();
  }
  // Polls without taking the value, so wait() can still follow.
  bool answered_now() { return future.wait_for(0s) == std::future_status::ready; }
};

// Builds a call from the window labelled "main" with a body that has no keys unless one is given.
// Fields not set here keep the defaults of InvokeRequest, and tests that need others change the
// returned request.
framework::InvokeRequest request(std::string name, std::string body = "{}") {
  framework::InvokeRequest r;
  r.command = std::move(name);
  r.window_label = "main";
  r.body = std::move(body);
  return r;
}

// Runs a call through the program's handler, as the framework does.
Answer invoke(std::string name, std::string body = "{}", const framework::StateRegistry* states = nullptr) {
  Call call;
  handle_invoke(nullptr, states, request(std::move(name), std::move(body)), call.responder);
  return call.wait();
}

// Runs a call on a registry of test commands.
Answer run(const Registry& registry, framework::InvokeRequest req, const framework::StateRegistry* states = nullptr) {
  Call call;
  // A false result is recorded but does not end the helper, so wait() still runs and adds its own
  // failure if no answer arrives.
  EXPECT_TRUE(registry.dispatch(CommandCall{nullptr, states, std::move(req), call.responder}));
  return call.wait();
}

// Remembers one variable when built and puts it back when destroyed, even when an ASSERT leaves
// the test early.
class ScopedEnv {
 public:
  explicit ScopedEnv(const char* name) : name_(name) {
    // The text is copied because a later setenv may invalidate the pointer from getenv. A null
    // result leaves old_ empty, which keeps "not set" apart from "set to an empty string".
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~ScopedEnv() {
    // A variable that did not exist before is removed, not restored as an empty string.
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  void set(const std::string& v) { setenv(name_, v.c_str(), 1); }
  void unset() { unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive this object; the string literals used here
  // do.
  const char* name_;
  std::optional<std::string> old_;
};

// Starts a test with none of the variables that could name a home or data folder, so the result
// depends only on what the test then sets.
struct HomeEnv {
  ScopedEnv userprofile{"USERPROFILE"}, home{"HOME"}, drive{"HOMEDRIVE"}, path{"HOMEPATH"},
      xdg{"XDG_DATA_HOME"};
  HomeEnv() {
    // The members have already saved the old values when this body runs, so clearing them here
    // loses nothing.
    userprofile.unset();
    home.unset();
    drive.unset();
    path.unset();
    xdg.unset();
  }
};

TEST(Dispatcher, NamesMatchExactlyAndEverythingElseIsNotFound) {
  const std::string long37(37, 'a');
  // Among these are real names changed in case, by a trailing space, by one character more or
  // fewer, or with a hyphen for the underscore. None may be matched loosely.
  const std::string near_misses[] = {"", "abcdef", long37, "Home_dir", "home_dir ", "home_di", "home_dirs",
                                     "home-dir", "perf_ping_mai", "perf_ping_mainn", "perf_ping_maiN",
                                     std::string(34, 'x'), std::string(35, 'x')};
  for (const std::string& name : near_misses) {
    Answer a = invoke(name);
    EXPECT_FALSE(a.ok) << name;
    // The name is repeated unchanged in the message; the empty name gives "Command  not found"
    // with two spaces.
    EXPECT_EQ(a.json, json_io::quoted("Command " + name + " not found")) << name;
  }
  EXPECT_EQ(Registry::program().find("home_dir")->name, "home_dir");
  // The view is nine bytes long: the eight of home_dir and a NUL. A comparison that stopped at the
  // NUL would wrongly find the command.
  EXPECT_EQ(Registry::program().find(std::string_view("home_dir\0", 9)), nullptr);
}

TEST(Dispatcher, HomeDirResolvesWithForwardSlashesOrTilde) {
  HomeEnv env;
  env.home.set("/home/someone");
  Answer a = invoke("home_dir");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.json, "\"/home/someone\"");

  // HOME is still set here, so this shows both that USERPROFILE comes first and that its
  // backslashes are turned into forward slashes.
  env.userprofile.set("C:\\Users\\someone");
  EXPECT_EQ(invoke("home_dir").json, "\"C:/Users/someone\"");

  env.userprofile.unset();
  env.home.unset();
  // A blank drive makes the drive and path pair unusable although the path is set. With no source
  // left, the command still resolves, with "~" instead of an error.
  env.drive.set("  ");
  env.path.set("\\Users\\x");
  a = invoke("home_dir");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.json, "\"~\"");
  // Extra arguments change nothing.
  env.home.set("/h");
  EXPECT_EQ(invoke("home_dir", R"({"x":1,"home":"/elsewhere"})").json, "\"/h\"");
}

TEST(Dispatcher, CommandCodeHelperDirectoryIsMadeOnceAndReplied) {
  HomeEnv env;
  test::TempDir tmp;
  // Points the data folder into the temporary directory, so the real one is not touched.
  env.xdg.set(tmp.path().string());
  Answer first = invoke("command_code_helper_directory");
  ASSERT_TRUE(first.ok) << first.json;
  const std::string dir = (tmp.path() / "com.orvex.desktop" / "command-code-helper").string();
  EXPECT_EQ(first.json, json_io::quoted(dir));
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  // The folder exists by now, and a second call must accept it and give the same path.
  EXPECT_EQ(invoke("command_code_helper_directory").json, first.json);

  // A file where the folder should be cannot become the folder.
  std::filesystem::remove(dir);
  // The plain remove above works because the helper folder is still empty; a regular file then
  // takes over its exact path.
  test::write_file(dir, "x");
  Answer blocked = invoke("command_code_helper_directory");
  EXPECT_FALSE(blocked.ok);
  EXPECT_EQ(blocked.json, "\"Could not create Orvex's Command Code helper folder.\"");

  // HomeEnv has cleared the home variables too, so no base folder can be worked out. This has its
  // own message, different from a folder that is known but cannot be made.
  env.xdg.unset();
  Answer nowhere = invoke("command_code_helper_directory");
  EXPECT_FALSE(nowhere.ok);
  EXPECT_EQ(nowhere.json, "\"Could not locate Orvex's app data folder.\"");
}

TEST(Dispatcher, SyncIsAnsweredDuringTheDispatchAndAsyncOnAWorker) {
  Call sync_call;
  // The handler is called directly because invoke() waits, which would hide whether the answer was
  // there when the handler returned.
  handle_invoke(nullptr, nullptr, request("perf_ping_main"), sync_call.responder);
  ASSERT_TRUE(sync_call.answered_now());
  Answer s = sync_call.wait();
  EXPECT_TRUE(s.ok);
  // A command without a result answers with JSON null, not with empty text.
  EXPECT_EQ(s.json, "null");
  EXPECT_EQ(s.thread, std::this_thread::get_id());

  Answer a = invoke("perf_ping_pool");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.json, "null");
  // The test thread is blocked in wait() meanwhile, so the answer has to come from another thread.
  EXPECT_NE(a.thread, std::this_thread::get_id());
}

TEST(Dispatcher, CallsLabelledAsBrowserTabsAreRefusedBeforeAnyLookup) {
  HomeEnv env;
  env.home.set("/home/someone");
  struct Case {
    std::string label;
    std::string command;
    bool ok;
    std::string json;
  };
  const std::string refused = json_io::quoted("Browser tab pages cannot call commands");
  // A label is refused when it begins with "orvex-browser-", whatever follows: nothing, a letter,
  // or 4294967296, one more than an unsigned 32-bit number holds. Without the final hyphen, or
  // with other text in front, the label counts as an ordinary window.
  const Case cases[] = {
      {"orvex-browser-7", "home_dir", false, refused},
      {"orvex-browser-", "home_dir", false, refused},
      {"orvex-browser-x", "home_dir", false, refused},
      {"orvex-browser-4294967296", "browser_close", false, refused},
      {"orvex-browser-1", "no_such_command", false, refused},  // refused, not "not found"
      {"main", "home_dir", true, "\"/home/someone\""},
      {"orvex-browser", "home_dir", true, "\"/home/someone\""},
      {"workspace-orvex-browser-1", "home_dir", true, "\"/home/someone\""},
  };
  for (const Case& c : cases) {
    Call call;
    framework::InvokeRequest r = request(c.command);
    // Replaces the "main" that request() filled in; the label is what decides between refusal and
    // lookup.
    r.window_label = c.label;
    handle_invoke(nullptr, nullptr, std::move(r), call.responder);
    Answer a = call.wait();
    EXPECT_EQ(a.ok, c.ok) << c.label << " " << c.command;
    EXPECT_EQ(a.json, c.json) << c.label << " " << c.command;
  }
}

struct Counter {
  std::atomic<int> calls{0};
};

TEST(Dispatcher, ArgumentsAreReadInOrderWithTheExactMessages) {
  Registry registry;
  // Counts runs of the command body. The lambda holds a share of it, so the test can read the
  // count while the registry owns the command.
  auto ran = std::make_shared<std::atomic<int>>(0);
  // The params entries stand in the same order as the lambda's parameters. They are also decoded
  // in that order, which decides the argument an error names.
  registry.add(make_command("test_args_cmd", sync,
                            params(arg<std::string>("name"), arg<std::optional<std::uint16_t>>("cols"),
                                   arg<bool>("flag"), arg<std::optional<std::vector<std::string>>>("paths")),
                            [ran](std::string name, std::optional<std::uint16_t> cols, bool flag,
                                  std::optional<std::vector<std::string>> paths) -> Result<std::string> {
                              ++*ran;
                              // Puts every decoded value into one string, so a row checks them
                              // together: cols 80, flag false and two paths give "a|80|false|2". A
                              // missing optional and a null one both show as "absent".
                              return name + "|" + (cols ? std::to_string(*cols) : "absent") + "|" +
                                     (flag ? "true" : "false") + "|" +
                                     (paths ? std::to_string(paths->size()) : "absent");
                            }));
  const std::string head = "invalid args `";
  struct Case {
    std::string body;
    bool ok;
    std::string json;
  };
  // Numbers are not converted to fit: 70000 is above the u16 maximum of 65535, and 12.0 is refused
  // although it is whole. An optional argument may be missing or null, but a present value of the
  // wrong type is still an error.
  const Case cases[] = {
      {R"({"name":"a","flag":true})", true, "\"a|absent|true|absent\""},
      {R"({"name":"a","cols":null,"flag":false,"paths":null})", true, "\"a|absent|false|absent\""},
      {R"({"name":"a","cols":80,"flag":false,"paths":["x","y"],"extra":{"deep":[1]}})", true, "\"a|80|false|2\""},
      {R"({"flag":true})", false,
       "\"invalid args `name` for command `test_args_cmd`: command test_args_cmd missing required key name\""},
      {R"({"name":null,"flag":true})", false,
       "\"invalid args `name` for command `test_args_cmd`: invalid type: null, expected a string\""},
      {R"({"name":"a","cols":70000,"flag":true})", false,
       "\"invalid args `cols` for command `test_args_cmd`: invalid value: integer `70000`, expected u16\""},
      {R"({"name":"a","cols":12.0,"flag":true})", false,
       "\"invalid args `cols` for command `test_args_cmd`: invalid type: floating point `12.0`, expected u16\""},
      {R"({"name":"a","flag":"true"})", false,
       "\"invalid args `flag` for command `test_args_cmd`: invalid type: string \\\"true\\\", expected a boolean\""},
      // Only the first faulty argument is reported.
      {R"({"name":5,"cols":-1})", false,
       "\"invalid args `name` for command `test_args_cmd`: invalid type: integer `5`, expected a string\""},
      {R"({"name":"a","flag":true,"paths":["x",1]})", false,
       "\"invalid args `paths` for command `test_args_cmd`: invalid type: integer `1`, expected a string\""},
      // A body that is not an object has no keys.
      {R"(["a",1,true])", false,
       "\"invalid args `name` for command `test_args_cmd`: command test_args_cmd missing required key name\""},
      // A key given twice is refused under the argument that holds it, at any depth.
      {R"({"name":"a","flag":true,"name":"b"})", false,
       "\"invalid args `name` for command `test_args_cmd`: duplicate field `name`\""},
      {R"({"name":"a","flag":true,"paths":[],"extra":{"x":1},"cols":{"n":1,"n":2}})", false,
       "\"invalid args `cols` for command `test_args_cmd`: duplicate field `n`\""},
      // ... but a repeat inside a member no argument reads changes nothing.
      {R"({"name":"a","flag":true,"extra":{"deep":[{"k":1,"k":2}]}})", true, "\"a|absent|true|absent\""},
  };
  int successes = 0;
  for (const Case& c : cases) {
    Answer a = run(registry, request("test_args_cmd", c.body));
    EXPECT_EQ(a.ok, c.ok) << c.body;
    EXPECT_EQ(a.json, c.json) << c.body;
    // Adds one for a row that should succeed. Four rows do, so the body must have run four times;
    // a larger count would mean it ran despite a decoding error.
    successes += c.ok;
  }
  EXPECT_EQ(ran->load(), successes);

  framework::InvokeRequest bytes = request("test_args_cmd", "\x01\x02");
  // A bytes body has no keys to look up, so the first argument fails with a message of its own,
  // and the unchanged count below shows that the body did not run.
  bytes.body_kind = framework::BodyKind::Bytes;
  Answer b = run(registry, bytes);
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.json,
            "\"invalid args `name` for command `test_args_cmd`: command test_args_cmd expected a value for key name "
            "but the IPC call used a bytes payload\"");
  EXPECT_EQ(ran->load(), successes);
}

// The type itself is the key under which state is managed and found. Its full name, anonymous
// namespace included, is part of a message expected further down, so renaming or moving it changes
// that text.
struct Host {
  std::string greeting = "hello";
};

TEST(Dispatcher, ManagedStateAndTheCallingWindow) {
  Registry registry;
  registry.add(make_command("test_state_cmd", sync, params(state<Host>("host"), arg<std::string>("who")),
                            [](Host& host, std::string who) { return host.greeting + " " + who; }));
  // webview_window() refuses a caller that is not a webview window, while window() in the next
  // command accepts it and lets the body see the flag.
  registry.add(make_command("test_window_cmd", sync, params(webview_window()),
                            [](CallingWindow w) { return w.label; }));
  registry.add(make_command("test_any_window", sync, params(window()),
                            [](CallingWindow w) { return w.is_webview_window; }));

  // The state is read before the JSON argument, so its message comes first.
  Answer missing = run(registry, request("test_state_cmd", "{}"));
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.json,
            "\"state not managed for field `host` on command `test_state_cmd`. You must call `.manage()` before "
            "using this command\"");

  // The earlier call passed no state registry at all; this one holds a Host, and the same command
  // now reaches its body.
  framework::StateRegistry states;
  states.manage(std::make_shared<Host>());
  EXPECT_EQ(run(registry, request("test_state_cmd", R"({"who":"you"})"), &states).json, "\"hello you\"");

  EXPECT_EQ(run(registry, request("test_window_cmd")).json, "\"main\"");
  framework::InvokeRequest bare = request("test_window_cmd");
  bare.from_webview_window = false;
  Answer a = run(registry, bare);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.json, "\"current webview is not a WebviewWindow\"");
  // run takes its request by value, so bare still has the cleared flag and only the command name
  // needs to change.
  bare.command = "test_any_window";
  EXPECT_EQ(run(registry, bare).json, "false");
}

TEST(Dispatcher, BlockingCommandsRunOnThePoolAndReportPanics) {
  Registry registry;
  registry.add(make_command("test_blocking_cmd", blocking, params(arg<std::string>("mode")),
                            [](std::string mode) -> Result<std::string> {
                              // The thread checks return errors instead of using test macros, so
                              // running in the wrong place shows up in the compared answer. The
                              // work must be on the blocking pool and not on an async worker.
                              if (background_work::Runtime::on_async_worker()) return make_error("on a worker");
                              if (!background_work::BlockingPool::on_blocking_worker())
                                return make_error("not on the pool");
                              if (mode == "throw") throw std::runtime_error("the \"row\" is gone");
                              if (mode == "fail") return make_error("Session store is locked");
                              return std::string("pool");
                            }));
  registry.add(make_command("test_blocking_state", blocking, params(state<Host>("host")),
                            [](Host& host) { return host.greeting; }));
  // std::to_string turns the bool into 1 or 0, so the expected ":1" says that the body ran on a
  // blocking worker.
  registry.add(make_command("test_git_read_cmd", git_read, params(arg<std::string>("cwd")),
                            [](std::string cwd) { return cwd + ":" + std::to_string(
                                                           background_work::BlockingPool::on_blocking_worker()); }));

  EXPECT_EQ(run(registry, request("test_blocking_cmd", R"({"mode":"ok"})")).json, "\"pool\"");
  // An error the body returns reaches the page unchanged; only an exception gets the "task ...
  // panicked" text.
  Answer failed = run(registry, request("test_blocking_cmd", R"({"mode":"fail"})"));
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.json, "\"Session store is locked\"");

  // A command that names its failure puts it before the runner's text only.
  registry.add(make_command("test_blocking_named", blocking, params(arg<std::string>("mode")),
                            [](std::string mode) -> Status {
                              if (mode == "throw") throw std::runtime_error("pipe");
                              if (mode == "fail") return make_error("Harness input is already closed");
                              return ok_status();
                            },
                            JobFailurePrefix{"Harness write task failed: "}));
  EXPECT_EQ(run(registry, request("test_blocking_named", R"({"mode":"ok"})")).json, "null");
  EXPECT_EQ(run(registry, request("test_blocking_named", R"({"mode":"fail"})")).json,
            "\"Harness input is already closed\"");
  Answer named = run(registry, request("test_blocking_named", R"({"mode":"throw"})"));
  EXPECT_FALSE(named.ok);
  // A pattern is needed because the task number varies between runs. The quotes around pipe belong
  // to the runner's text, so each has a backslash before it in the JSON.
  EXPECT_TRUE(std::regex_match(named.json, std::regex(R"("Harness write task failed: task \d+ panicked with message \\"pipe\\"")")))
      << named.json;

  Answer panic = run(registry, request("test_blocking_cmd", R"({"mode":"throw"})"));
  EXPECT_FALSE(panic.ok);
  // Quotes inside the exception text are escaped twice: once by the runner, giving \"row\", and
  // again as JSON, giving \\\"row\\\".
  EXPECT_TRUE(std::regex_match(panic.json, std::regex(R"("task \d+ panicked with message \\"the \\\\\\"row\\\\\\" is gone\\"")")))
      << panic.json;
  // The next call runs normally.
  EXPECT_EQ(run(registry, request("test_blocking_cmd", R"({"mode":"ok"})")).json, "\"pool\"");

  // Managed state of a blocking command is looked up inside the work.
  Answer no_state = run(registry, request("test_blocking_state"));
  EXPECT_FALSE(no_state.ok);
  EXPECT_TRUE(std::regex_match(
      no_state.json,
      std::regex(R"("task \d+ panicked with message \\"state\(\) called before manage\(\) for orvex::commands::\(anonymous namespace\)::Host\\"")")))
      << no_state.json;
  framework::StateRegistry states;
  states.manage(std::make_shared<Host>());
  EXPECT_EQ(run(registry, request("test_blocking_state"), &states).json, "\"hello\"");

  EXPECT_EQ(run(registry, request("test_git_read_cmd", R"({"cwd":"/repo"})")).json, "\"/repo:1\"");
  // A decoding failure answers at once and takes no permit.
  Answer bad = run(registry, request("test_git_read_cmd", R"({"cwd":7})"));
  EXPECT_EQ(bad.json,
            "\"invalid args `cwd` for command `test_git_read_cmd`: invalid type: integer `7`, expected a string\"");
  // All permits are free again, which also shows that the successful /repo call gave its permit
  // back.
  EXPECT_EQ(background_work::git_read_gate()->available(), background_work::kGitReadPermits);
}

TEST(Dispatcher, AsyncBodiesMayAwaitAndRecordErrorsAreWrittenAsObjects) {
  Registry registry;
  registry.add(make_command("test_async_await", async, params(arg<std::uint32_t>("n")),
                            [](std::uint32_t n) -> asio::awaitable<Result<std::uint64_t>> {
                              // The async body suspends here while the blocking pool does the
                              // work. n is captured by value for that job and widened before
                              // doubling, so a large 32-bit input cannot wrap.
                              auto doubled = co_await background_work::run_blocking_work(
                                  [n]() -> Result<std::uint64_t> { return std::uint64_t{n} * 2; });
                              co_return doubled;
                            }));
  // The error type here is a JSON value, so a failure is written as that object and not as a
  // quoted string.
  registry.add(make_command("test_record_error", async, params(arg<bool>("fail")),
                            [](bool fail) -> RecordResult<std::string, json::Value> {
                              if (fail) return RecordResult<std::string, json::Value>::failure(
                                  json::Value(json::Object{{"kind", "notConnected"}}));
                              return std::string("ok");
                            }));
  // The byte 0xff cannot occur in UTF-8, so the body succeeds but its result cannot be written as
  // JSON. The call must then be rejected with a message.
  registry.add(make_command("test_unwritable", sync, params(),
                            [] { return std::filesystem::path(std::string("bad\xff")); }));

  Answer a = run(registry, request("test_async_await", R"({"n":21})"));
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.json, "42");
  Answer e = run(registry, request("test_record_error", R"({"fail":true})"));
  EXPECT_FALSE(e.ok);
  EXPECT_EQ(e.json, R"({"kind":"notConnected"})");
  EXPECT_EQ(run(registry, request("test_record_error", R"({"fail":false})")).json, "\"ok\"");
  // Argument failures stay strings for these commands too.
  EXPECT_EQ(run(registry, request("test_record_error", "{}")).json,
            "\"invalid args `fail` for command `test_record_error`: command test_record_error missing required key "
            "fail\"");
  // The ClickUp commands' failures are their error record, keys in order.
  registry.add(make_command("clickup_test_cmd", blocking, params(arg<std::string>("listId")),
                            [](std::string id) -> RecordResult<std::string, records::ClickUpError> {
                              if (id == "none") return RecordResult<std::string, records::ClickUpError>::failure(
                                  records::ClickUpError::not_connected());
                              if (id == "slow") return RecordResult<std::string, records::ClickUpError>::failure(
                                  records::ClickUpError::rate_limited(5));
                              // The exception text "worker broke" must not reach the page: the
                              // answer below is just the record with kind "server".
                              if (id == "panic") throw std::runtime_error("worker broke");
                              return id;
                            }));
  EXPECT_EQ(run(registry, request("clickup_test_cmd", R"({"listId":"none"})")).json, R"({"kind":"notConnected"})");
  EXPECT_EQ(run(registry, request("clickup_test_cmd", R"({"listId":"slow"})")).json,
            R"({"kind":"rateLimited","retryAfterSeconds":5})");
  EXPECT_EQ(run(registry, request("clickup_test_cmd", R"({"listId":"l1"})")).json, "\"l1\"");
  // Work that ended abnormally answers the record's own failure.
  Answer broke = run(registry, request("clickup_test_cmd", R"({"listId":"panic"})"));
  EXPECT_FALSE(broke.ok);
  EXPECT_EQ(broke.json, R"({"kind":"server"})");

  Answer w = run(registry, request("test_unwritable"));
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.json, "\"path contains invalid UTF-8 characters\"");
}

TEST(Dispatcher, ManyAsyncCallsAreAllAnsweredOnce) {
  Registry registry;
  registry.add(make_command("test_async_echo", async, params(arg<std::uint64_t>("n")),
                            [](std::uint64_t n) {
                              // Sleeps between 0 and 600 microseconds, so later calls can overtake
                              // earlier ones: 6 sleeps 600 and 7 not at all.
                              std::this_thread::sleep_for(std::chrono::microseconds(n % 7 * 100));
                              return n;
                            }));
  // unique_ptr keeps a Call at one address while the vector grows.
  std::vector<std::unique_ptr<Call>> calls;
  // All 200 calls are dispatched before the first wait, so they can overlap on the workers.
  for (int i = 0; i < 200; ++i) {
    calls.push_back(std::make_unique<Call>());
    EXPECT_TRUE(registry.dispatch(CommandCall{
        nullptr, nullptr, request("test_async_echo", "{\"n\":" + std::to_string(i) + "}"), calls.back()->responder}));
  }
  // Call i must get back its own number, which would expose an answer delivered to another call's
  // responder.
  for (int i = 0; i < 200; ++i) EXPECT_EQ(calls[i]->wait().json, std::to_string(i));
}

}  // namespace
}  // namespace orvex::commands
