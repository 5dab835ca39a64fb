// The built executable as the control and app client, with no display and
// no session bus: its argument rules, its environment and address checks,
// and its handling of replies from a loopback server that answers as told.
#include "control_cli/control_cli.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "json/reader.h"
#include "json/writer.h"
#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::control_cli {
namespace {

// Answers every connection's line with the next canned reply, then closes.
class CannedServer {
 public:
  // Binds port 0, so the kernel picks a free port and getsockname reads it back for the endpoint.
  // The socket is already listening before the thread starts, so a client that connects at once
  // waits in the queue instead of being refused.
  CannedServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    // Passed by pointer because getsockname reads the buffer size from it and writes back the
    // length used.
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    endpoint_ = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    // Started in the constructor body, when every member exists. The mutex and the strings that
    // serve() uses are declared after thread_, so starting it in an initializer would let it run
    // before they are built.
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: shutdown makes the blocked accept fail, which ends serve(), then join waits
  // for it. The descriptor is closed last, so its number cannot be reused while the thread still
  // passes it to accept.
  ~CannedServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  // Needs no lock: the text is set before the thread starts and does not change afterwards.
  const std::string& endpoint() const { return endpoint_; }
  // The reply stays in place until the next call, so several connections in a row can get the same
  // one. Set it before starting the client that should receive it.
  void answer(std::string reply) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
  }
  // Returns a copy, without the newline. serve() stores the line before it sends the reply, so
  // once a client has received its answer this holds that client's request.
  std::string last_line() {
    std::lock_guard lock(mutex_);
    return line_;
  }

 private:
  // Handles one connection at a time, reading byte by byte up to a newline or the end of the
  // stream. It runs until accept fails, which the destructor brings about.
  void serve() {
    while (true) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string got;
      char ch;
      while (::read(c, &ch, 1) == 1 && ch != '\n') got.push_back(ch);
      std::string reply;
      {
        // The lock covers only the exchange of strings. Sending happens on the local copy, so a
        // slow client cannot hold up answer() or last_line().
        std::lock_guard lock(mutex_);
        line_ = got;
        reply = reply_;
      }
      ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }
  int fd_ = -1;
  std::string endpoint_;
  std::thread thread_;
  std::mutex mutex_;
  std::string reply_, line_;
};

class Client : public ::testing::Test {
 protected:
  // Runs the built program with args behind its path and returns its result after it ends. By
  // default no endpoint is given but a token is, so a test that omits both stops at the missing
  // connection unless an argument error comes first.
  test::ChildResult run(std::vector<std::string> args, std::optional<std::string> endpoint = std::nullopt,
                        std::optional<std::string> token = std::string("tok")) {
    args.insert(args.begin(), ORVEX_BINARY);
    test::ChildOptions options;
    options.env["DISPLAY"] = std::nullopt;
    options.env["WAYLAND_DISPLAY"] = std::nullopt;
    options.env["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;
    options.env["ORVEX_SSH_ASKPASS_ADDRESS"] = std::nullopt;
    // Both namespaces get the same endpoint and token, so the first argument alone decides which
    // pair the program uses.
    for (const char* var : {"ORVEX_CONTROL_ENDPOINT", "ORVEX_APP_ENDPOINT"}) options.env[var] = endpoint;
    for (const char* var : {"ORVEX_CONTROL_TOKEN", "ORVEX_APP_TOKEN"}) options.env[var] = token;
    return test::run_child(args, options);
  }
  // Builds the exact line expected for a failure, with error before ok because replies are printed
  // with sorted keys. The newline is a separate literal, since a raw string would keep the
  // backslash as text.
  static std::string error_line(const std::string& text) {
    return R"({"error":)" + quoted(text) + R"(,"ok":false})" "\n";
  }
  // Escapes only quotes and backslashes and passes other bytes through, which is enough for the
  // messages here. A text with control characters would need more escaping to be valid JSON.
  static std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    return out + "\"";
  }
  test::TempDir dir;
};

TEST_F(Client, HelpAndArgumentRules) {
  // Request IDs have different rules per namespace: app refuses a.b here, while the control
  // request in the reply test below sends the same ID. Length counts too, as 129 characters are
  // refused for control.
  struct Case {
    std::vector<std::string> args;
    std::string out;  // the whole line, or the start of the help text
    int code;
  } cases[] = {
      {{"control"}, "Orvex local control \xe2\x80\x94 supervise this orchestration run from the lead agent.\n", 0},
      {{"control", "-h"}, "Orvex local control", 0},
      {{"app", "help"}, "Orvex app access \xe2\x80\x94 use in a thread enabled by /operator.\n", 0},
      {{"app", "models.list", "--json", "{}", "help"}, "Orvex app access", 0},
      {{"control", "get", "--json", "{}", "-h"}, "Orvex local control", 0},
      // An option's value is never taken for help.
      {{"control", "get", "--json", "--help"}, "{\"error\":\"Invalid JSON: ", 1},
      {{"control", "get", "--json"}, error_line("Missing value for --json. Run control --help for the argument list."), 1},
      {{"app", "models.list", "--bogus"},
       error_line("Missing value for --bogus. Run control --help for the argument list."), 1},
      {{"control", "get", "--bogus", "1"}, error_line("Unknown option: --bogus. Supported: --json, --input, --request-id."), 1},
      {{"control", "get", "x"}, error_line("Unexpected argument: x. Pass the JSON object as --json '<JSON>'."), 1},
      {{"control", "get", "-"}, error_line("Unexpected argument: -. Pass the JSON object as --json '<JSON>'."), 1},
      {{"control", "GET"}, "{\"error\":\"Unknown action: GET. Use one of: list, delegate, get, steer, message, retry, "
                           "cancel, wait, review, finish, respond, answer. Run control --help.\",\"ok\":false}\n", 1},
      {{"control", "get", "--json", "{}", "--json", "{}"}, error_line("Supply only one input"), 1},
      {{"control", "get", "--json", "[]"}, error_line("Input must be a JSON object"), 1},
      {{"control", "get", "--request-id", ""}, error_line("Invalid request ID"), 1},
      {{"control", "get", "--request-id", std::string(129, 'r')}, error_line("Invalid request ID"), 1},
      {{"app", "models.list", "--request-id", "a.b"},
       error_line("App request IDs may contain only letters, digits, - and _"), 1},
      {{"app", "models.list", "--input", (dir / "none").string()},
       error_line("No such file or directory (os error 2)"), 1},
  };
  for (const Case& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.exit_code, c.code) << c.args.back();
    // Compares only as many bytes as the case gives, so help texts and parser messages can be
    // pinned by their beginning.
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.args.back();
    // A failure case that ends in a newline is a complete line, so nothing may follow it. Help
    // cases exit with 0 and stay prefix checks even where they end in a newline.
    if (c.code == 1 && c.out.ends_with("\n")) EXPECT_EQ(r.out, c.out);
  }
  // The parser's own wording in the middle is left open; only the start and the hint at the end
  // are fixed. The hint's quotes are escaped because it stands inside a JSON string.
  auto bad = run({"control", "get", "--json", "{"});
  EXPECT_EQ(bad.out.rfind("{\"error\":\"Invalid JSON: ", 0), 0u) << bad.out;
  EXPECT_NE(bad.out.find(". Pass one JSON object, e.g. --json '{\\\"taskId\\\":\\\"...\\\"}'.\",\"ok\":false}"),
            std::string::npos)
      << bad.out;
  // The program's path stands in the usage line.
  EXPECT_NE(run({"app"}).out.find("Usage: " + std::string(ORVEX_BINARY) + " app ACTION [--json JSON | --input FILE|-] [--request-id ID]"),
            std::string::npos);
}

TEST_F(Client, TheUnknownAppActionListsAllFifty) {
  auto r = run({"app", "foo"});
  EXPECT_EQ(r.exit_code, 1);
  auto reply = json::parse(r.out).value();
  std::string text = reply["error"].as_string();
  std::string prefix = "Unknown action: foo. Use one of: ", suffix = ". Run app --help.";
  ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
  ASSERT_TRUE(text.ends_with(suffix)) << text;
  // Cuts out what lies between prefix and suffix. The two assertions above make sure both are
  // present, so the length is measured from the right places.
  std::string list = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  std::string expected;
  // Joins the names with a separator before each one except the first, which is recognised by the
  // still empty string.
  for (std::string_view a : app_actions()) expected += (expected.empty() ? "" : ", ") + std::string(a);
  EXPECT_EQ(list, expected);
  // The comparison above shows only that the message and app_actions() agree. The count and the
  // two end entries also catch a change made to the list itself.
  EXPECT_EQ(app_actions().size(), 50u);
  EXPECT_EQ(app_actions().front(), "session_manager.list");
  EXPECT_EQ(app_actions().back(), "chat.card");
}

TEST_F(Client, InputsAreCappedAt256KiBWhicheverWayTheyCome) {
  // The wrapper takes 8 bytes, 6 before the filler and 2 after it. For 262144 that leaves 262136
  // x's, so the whole object is exactly at the cap. A size below 8 would wrap around.
  auto object_of = [](std::size_t size) { return "{\"a\":\"" + std::string(size - 8, 'x') + "\"}"; };
  std::string fits = object_of(262144), over = object_of(262145);
  ASSERT_EQ(fits.size(), 262144u);
  // Serves as the sign of success: with no endpoint set, an accepted input gets as far as the
  // connection check and stops there, so no server is needed.
  const std::string no_connection = error_line("No Orvex app connection. Start this agent turn in Orvex.");
  const std::string too_big = error_line("Input exceeds 256 KiB");
  std::ofstream(dir / "fits.json") << fits;
  std::ofstream(dir / "over.json") << over;
  // The byte 0xff never occurs in UTF-8, so this file fails on its encoding although it is far
  // below the size cap.
  std::ofstream(dir / "bad.json") << "{\"a\":\"\xff\"}";
  // One argument of a new program holds at most 128 KiB on this system, so
  // the --json cap is checked in this process.
  for (const auto& [text, expected] : {std::pair{fits, no_connection}, std::pair{over, too_big}}) {
    test::EnvGuard guard;
    // This call runs in the test process and sees its environment, so an endpoint inherited from
    // the caller would change the expected message.
    guard.unset("ORVEX_APP_ENDPOINT");
    ::testing::internal::CaptureStdout();
    // The in-process entry takes the arguments without program path and namespace; the namespace
    // is passed separately.
    EXPECT_EQ(control_cli_run({"models.list", "--json", text}, "app"), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);
  }
  EXPECT_EQ(run({"app", "models.list", "--input", (dir / "fits.json").string()}).out, no_connection);
  EXPECT_EQ(run({"app", "models.list", "--input", (dir / "over.json").string()}).out, too_big);
  EXPECT_EQ(run({"app", "models.list", "--input", (dir / "bad.json").string()}).out,
            error_line("stream did not contain valid UTF-8"));
  for (const char* file : {"fits.json", "over.json"}) {
    // Standard input, redirected by a shell from the file.
    test::ChildOptions options;
    options.env["ORVEX_APP_ENDPOINT"] = std::nullopt;
    // After the -c script, sh assigns the next arguments to $0 and $1, here the program and the
    // file. Passing them this way keeps spaces in either path from splitting, and exec puts the
    // program in the shell's place.
    auto r = test::run_child({"/bin/sh", "-c", "exec \"$0\" app models.list --input - < \"$1\"", ORVEX_BINARY,
                              (dir / file).string()},
                             options);
    EXPECT_EQ(r.out, std::string(file) == "fits.json" ? no_connection : too_big);
  }
}

TEST_F(Client, EnvironmentAndAddressChecksComeBeforeAnyConnection) {
  struct Case {
    std::string ns;
    std::optional<std::string> endpoint, token;
    std::string out;
  } cases[] = {
      {"app", std::nullopt, "tok", error_line("No Orvex app connection. Start this agent turn in Orvex.")},
      {"control", std::nullopt, "tok",
       error_line("No Orvex connection. Confirm the Orchestrator proposal in Orvex first.")},
      {"app", std::string("\xff"), "tok", error_line("No Orvex app connection. Start this agent turn in Orvex.")},
      {"app", "127.0.0.1:1", std::nullopt, error_line("No Orvex session credential. Start the agent from Orvex.")},
      {"app", "localhost:1", "tok", error_line("Invalid Orvex endpoint")},
      {"app", " 127.0.0.1:1", "tok", error_line("Invalid Orvex endpoint")},
      {"app", "127.0.0.1", "tok", error_line("Invalid Orvex endpoint")},
      {"app", "10.0.0.1:1", "tok", error_line("Orvex control only connects to localhost")},
      {"control", "[fe80::1]:1", "tok", error_line("Orvex control only connects to localhost")},
      {"app", "127.1.2.3:1", "tok",
       error_line("Cannot connect to Orvex at 127.1.2.3:1: Connection refused (os error 111). The app may have "
                  "restarted, or this agent's sandbox may be blocking localhost.")},
  };
  for (const Case& c : cases) {
    // Each namespace gets an action of its own, because an unknown action would end the run before
    // the checks under test.
    auto r = run({c.ns, c.ns == "app" ? "models.list" : "list"}, c.endpoint, c.token);
    EXPECT_EQ(r.out, c.out) << c.endpoint.value_or("(unset)");
    EXPECT_EQ(r.exit_code, 1);
  }
  // Only the start is compared, as the reason that follows depends on whether the machine has IPv6
  // loopback.
  auto v6 = run({"control", "list"}, std::string("[::1]:1"));
  EXPECT_EQ(v6.out.rfind("{\"error\":\"Cannot connect to Orvex at [::1]:1: ", 0), 0u) << v6.out;
}

TEST_F(Client, RepliesArePrintedSortedWithTheRetryHintWhereItHelps) {
  CannedServer server;
  // Only a true boolean in ok gives exit code 0, so the string "true" still fails. An object that
  // failed gets the retry fields unless retryable is the boolean false; the string "no" does not
  // stop them. A requestId from the server is kept, while retryWith still names the ID that was
  // sent. An array is sorted inside but gets no fields added.
  struct Case {
    std::string reply;
    std::string out;  // with {id} for the request id
    int code;
  } cases[] = {
      {"{\"result\":{\"b\":1,\"a\":{\"d\":1,\"c\":2}},\"ok\":true}\n", R"({"ok":true,"result":{"a":{"c":2,"d":1},"b":1}})", 0},
      {"{\"ok\":\"true\"}\n", R"({"ok":"true","requestId":"r-1","retryWith":"--request-id r-1"})", 1},
      {"{\"ok\":false,\"error\":\"x\"}\n", R"({"error":"x","ok":false,"requestId":"r-1","retryWith":"--request-id r-1"})", 1},
      {"{\"ok\":false,\"error\":\"x\",\"requestId\":\"mine\"}\n",
       R"({"error":"x","ok":false,"requestId":"mine","retryWith":"--request-id r-1"})", 1},
      {"{\"error\":\"x\",\"ok\":false,\"retryable\":false}\n", R"({"error":"x","ok":false,"retryable":false})", 1},
      {"{\"error\":\"x\",\"ok\":false,\"retryable\":\"no\"}",
       R"({"error":"x","ok":false,"requestId":"r-1","retryWith":"--request-id r-1","retryable":"no"})", 1},
      {"[1,{\"b\":1,\"a\":2}]\n", R"([1,{"a":2,"b":1}])", 1},
      {"not json\n",
       R"({"error":"Orvex returned an invalid response","ok":false,"requestId":"r-1","retryWith":"--request-id r-1"})", 1},
      {"", R"({"error":"Orvex returned an invalid response","ok":false,"requestId":"r-1","retryWith":"--request-id r-1"})", 1},
  };
  for (const Case& c : cases) {
    // Set before the child starts. run() returns only after that child has ended, so one server
    // can serve the cases in turn without mixing their replies.
    server.answer(c.reply);
    auto r = run({"app", "models.list", "--request-id", "r-1"}, server.endpoint());
    EXPECT_EQ(r.out, c.out + "\n") << c.reply;
    EXPECT_EQ(r.exit_code, c.code) << c.reply;
  }
  // The request line: sorted keys, the action as given, the token unchanged.
  server.answer("{\"ok\":true}\n");
  auto r = run({"control", "get", "--json", "{\"taskId\":\"t\"}", "--request-id", "a.b"}, server.endpoint());
  EXPECT_EQ(r.out, "{\"ok\":true}\n");
  EXPECT_EQ(server.last_line(),
            R"({"action":"get","input":{"taskId":"t"},"namespace":"control","requestId":"a.b","token":"tok"})");
  // With neither --json nor --request-id the program fills in both: an empty object as input and a
  // generated ID of 36 characters.
  run({"app", "models.list"}, server.endpoint());
  auto sent = json::parse(server.last_line()).value();
  EXPECT_EQ(sent["requestId"].as_string().size(), 36u);
  EXPECT_EQ(json::to_text(sent["input"]), "{}");
}

// The clients run in the executable itself: the loader never maps the
// desktop program's library, GTK or WebKit for them (its own trace of the
// files it loads shows it).
TEST_F(Client, ClientModesLoadNeitherTheDesktopLibraryNorGtkNorWebKit) {
  CannedServer server;
  server.answer("{\"ok\":true}\n");
  const std::vector<std::vector<std::string>> calls = {
      {"app", "models.list"}, {"control", "get", "--json", "{\"taskId\":\"t\"}"}, {"app"}, {"control", "--help"}};
  for (const auto& call : calls) {
    // env sets LD_DEBUG only for the program it then starts, so the trace covers the executable
    // and not env itself. The loader writes it to standard error, apart from the reply.
    std::vector<std::string> args = {"/usr/bin/env", "LD_DEBUG=files", ORVEX_BINARY};
    args.insert(args.end(), call.begin(), call.end());
    test::ChildOptions options;
    options.env["ORVEX_APP_ENDPOINT"] = options.env["ORVEX_CONTROL_ENDPOINT"] = server.endpoint();
    options.env["ORVEX_APP_TOKEN"] = options.env["ORVEX_CONTROL_TOKEN"] = "tok";
    auto r = test::run_child(args, options);
    SCOPED_TRACE(call.front() + (call.size() > 1 ? " " + call[1] : ""));
    // Guards the checks below: without a trace every library would count as absent and the test
    // would pass while proving nothing.
    EXPECT_NE(r.err.find("file=libc.so.6"), std::string::npos) << "no loader trace";
    for (const char* library : {"liborvex-desktop", "libgtk-3", "libwebkit2gtk", "libjavascriptcoregtk"})
      EXPECT_EQ(r.err.find(library), std::string::npos) << library;
  }
}

// Without its library beside it the executable still runs its clients, and
// the desktop role fails with the reason instead of starting half-way.
TEST_F(Client, TheDesktopRoleNamesAMissingLibrary) {
  // Only the executable is copied, so the folder beside it holds no library. The desktop error
  // must name the path in this folder, not the one in the build tree.
  std::filesystem::path copy = dir / "orvex";
  std::filesystem::copy_file(ORVEX_BINARY, copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  test::ChildOptions options;
  // Without an endpoint the client ends with a known message, which is enough to show that it ran
  // without the library.
  options.env["ORVEX_APP_ENDPOINT"] = options.env["ORVEX_SSH_ASKPASS_ADDRESS"] = std::nullopt;
  auto client = test::run_child({copy.string(), "app", "models.list"}, options);
  EXPECT_EQ(client.out, error_line("No Orvex app connection. Start this agent turn in Orvex."));
  // No arguments selects the desktop role. The loader's own reason after the path is not compared.
  auto desktop = test::run_child({copy.string()}, options);
  EXPECT_EQ(desktop.exit_code, 1);
  EXPECT_NE(desktop.err.find("Orvex could not load its desktop program (" + (dir / "liborvex-desktop.so").string() + "): "),
            std::string::npos)
      << desktop.err;
}

TEST(ShellQuote, PathsAsAShellShowsThem) {
  // A single quote cannot stand inside single quotes, so it's becomes 'it'\''s': close, escaped
  // quote, reopen. A byte outside the plain set, such as those of é, causes quoting but is kept.
  // Drive-letter paths use double quotes, and only when needed; a quote inside them is dropped, so
  // C:\a"b c gives "C:\ab c".
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"/usr/bin/orvex", "/usr/bin/orvex"},
      {"/opt/Orvex-1.2_x/bin:a", "/opt/Orvex-1.2_x/bin:a"},
      {"/home/u/My Apps/orvex", "'/home/u/My Apps/orvex'"},
      {"/home/u/it's/orvex", "'/home/u/it'\\''s/orvex'"},
      {"/home/u/caf\xc3\xa9/orvex", "'/home/u/caf\xc3\xa9/orvex'"},
      {"C:\\Program Files\\Orvex\\orvex.exe", "\"C:\\Program Files\\Orvex\\orvex.exe\""},
      {"C:\\a\"b c", "\"C:\\ab c\""},
      {"C:\\Orvex\\orvex.exe", "C:\\Orvex\\orvex.exe"},
  };
  for (const Case& c : cases) EXPECT_EQ(shell_quote(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace orvex::control_cli
