// SSH set-up against a real OpenSSH server started by each test on
// loopback: the askpass round trip through this test binary (which is the
// askpass helper when ssh runs it), the ssh runner and shell detection, the
// port forwards and their map, the set-up jobs and the whole connect flow
// with a host package from a loopback HTTPS release, and the POSIX install
// script in a real sh.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "app_services/context.h"
#include "json/reader.h"
#include "remote/remote_connections.h"
#include "remote/remote_machines.h"
#include "remote_ssh/askpass.h"
#include "remote_ssh/install_scripts.h"
#include "remote_ssh/ssh_jobs.h"
#include "remote_ssh/ssh_runner.h"
#include "remote_ssh/ssh_tunnel.h"
#include "support/child_process.h"
#include "support/command_invoke.h"
#include "support/env_guard.h"
#include "support/host_package.h"
#include "support/http_loopback.h"
#include "support/loopback.h"
#include "support/secret_service_session.h"
#include "support/sshd.h"
#include "support/temp_dir.h"

namespace orvex::remote_ssh {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits (at most `limit`) until the condition holds; whether it did.
bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
  // The steady clock keeps a change of the wall clock from stretching or cutting the wait. The
  // condition is tested before the deadline, so one that is already true returns at once, and one
  // that turns true during the last sleep still counts.
  auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A snapshot that fails counts as no question, so callers can poll this without handling errors.
// It returns a copy, which stays readable after the job has dropped the question.
std::optional<records::SshPrompt> pending_prompt(SshSetupJob& job) {
  auto status = remote_ssh_job_snapshot(job);
  return status.ok() ? status->prompt : std::nullopt;
}

// --- askpass -----------------------------------------------------------------------------

struct AskpassRun {
  int exit_code;
  std::string out, err;
  // Stays empty when no question reached the job, which is how the refused exchanges are told from
  // the answered ones.
  std::optional<records::SshPrompt> asked;
};

// Runs the real program as ssh would run its askpass helper; `answer` (when
// given) answers the question that reaches the job.
AskpassRun run_askpass(const std::vector<std::string>& args, std::optional<std::string> answer,
                       std::map<std::string, std::optional<std::string>> env = {}) {
  auto job = std::make_shared<SshSetupJob>("job");
  auto server = askpass_server_start(job).value();
  test::ChildOptions options;
  // These are the values a working helper needs. The overrides from `env` are applied after them,
  // so a test can replace one of them and leave the rest valid.
  options.env = {{"ORVEX_SSH_ASKPASS_ADDRESS", server.address()}, {"ORVEX_SSH_ASKPASS_SECRET", server.secret},
                 {"SSH_ASKPASS_PROMPT", std::nullopt}};
  for (auto& [k, v] : env) options.env[k] = v;
  std::optional<records::SshPrompt> asked;
  // Ends the answerer's loop in runs where no question arrives. Without it the join below would
  // hang.
  std::atomic<bool> finished{false};
  // run_child blocks until the helper exits, and the helper waits for its answer, so the answer
  // has to come from a second thread.
  std::thread answerer([&] {
    while (!finished) {
      if (auto prompt = pending_prompt(*job)) {
        // Stored before the answer goes out and read by the main thread after the join, so it
        // needs no lock.
        asked = prompt;
        // A run without an answer stands for a user who cancels: the job is cancelled, and the
        // helper must then fail instead of waiting on.
        if (answer) (void)remote_ssh_job_answer(*job, prompt->id, *answer);
        else remote_ssh_job_cancel(*job);
        return;
      }
      std::this_thread::sleep_for(5ms);
    }
  });
  std::vector<std::string> argv = {ORVEX_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = test::run_child(argv, options);
  // Order matters here: the flag lets the answerer leave its loop, the join makes `asked` final,
  // and the server is stopped once nobody uses the job's question any more.
  finished = true;
  answerer.join();
  server.request_stop();
  return {r.exit_code, r.out, r.err, asked};
}

TEST(Askpass, RoundTrips) {
  // One helper run: its arguments, the answer given, the value of SSH_ASKPASS_PROMPT (empty leaves
  // the default in place), then the expected exit code, output and kind of question.
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> answer;
    std::string kind;
    int code;
    std::string out;
    bool confirm;
  };
  const std::string host_key = "Are you sure you want to continue connecting (yes/no/[fingerprint])? ";
  // A refusal is printed and also gives exit code 1, while "yes" gives 0. The host key text makes
  // a yes/no question by its wording, "Allow? " by the variable. An empty password is a real
  // answer and comes out as a bare newline, unlike a cancelled question, which prints nothing.
  // Quotes and backslashes must pass through unchanged.
  const std::vector<Case> cases = {
      {{host_key}, "no", "", 1, "no\n", true},
      {{host_key}, "yes", "", 0, "yes\n", true},
      {{"root@h's password: "}, "", "", 0, "\n", false},
      {{"Enter passphrase: "}, "say \"hi\" \\ now", "", 0, "say \"hi\" \\ now\n", false},
      {{"Allow? "}, "yes", "confirm", 0, "yes\n", true},
      {{}, "pw", "", 0, "pw\n", false},
      {{"root@h's password: "}, std::nullopt, "", 1, "", false},  // cancelled: no answer
  };
  for (const auto& c : cases) {
    std::map<std::string, std::optional<std::string>> env;
    if (!c.kind.empty()) env["SSH_ASKPASS_PROMPT"] = c.kind;
    AskpassRun r = run_askpass(c.args, c.answer, env);
    std::string shown = c.args.empty() ? "(no argument)" : c.args[0];
    EXPECT_EQ(r.exit_code, c.code) << shown;
    EXPECT_EQ(r.out, c.out) << shown;
    EXPECT_EQ(r.err, "") << shown;
    // Fatal, because the next lines read the question through the optional.
    ASSERT_TRUE(r.asked) << shown;
    // Run without an argument, the helper still asks, with a fixed text in place of the prompt.
    EXPECT_EQ(r.asked->message, c.args.empty() ? "SSH authentication" : c.args[0]);
    EXPECT_EQ(r.asked->confirm, c.confirm) << shown;
  }
}

// An answer "x" stands ready in these runs, so a question that did get through would show up in
// `asked` and as exit code 0.
TEST(Askpass, RefusedExchanges) {
  // Another host's address: no connection is tried.
  AskpassRun away = run_askpass({"pw?"}, "x", {{"ORVEX_SSH_ASKPASS_ADDRESS", "192.0.2.1:9"}});
  EXPECT_EQ(away.exit_code, 1);
  EXPECT_FALSE(away.asked);
  // A wrong secret never reaches the job and gets no reply.
  AskpassRun wrong = run_askpass({"pw?"}, "x", {{"ORVEX_SSH_ASKPASS_SECRET", std::string(64, '0')}});
  EXPECT_EQ(wrong.exit_code, 1);
  EXPECT_EQ(wrong.out, "");
  EXPECT_FALSE(wrong.asked);
  // One address without a host and port form, two without a port (the second in brackets, so its
  // colons belong to the host), and one whose port 99999 is above 65535.
  for (const char* address : {"nonsense", "127.0.0.1", "[::1]", "127.0.0.1:99999"}) {
    AskpassRun bad = run_askpass({"pw?"}, "x", {{"ORVEX_SSH_ASKPASS_ADDRESS", address}});
    EXPECT_EQ(bad.exit_code, 1) << address;
    EXPECT_FALSE(bad.asked) << address;
  }
}

TEST(Askpass, LineLimit) {
  // The limit counts the newline: 16383 letters and the newline make 16384 bytes and pass, one
  // letter more makes 16385 and is refused.
  for (auto [length, accepted] : {std::pair<std::size_t, bool>{16383, true}, {16384, false}}) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Writing from a thread lets the reader drain the socket while the line is sent, so a line
    // larger than the socket buffer cannot block the test. The copy of `length` is needed because
    // a structured binding cannot be captured directly before C++20.
    std::thread writer([&, length = length] {
      std::string line(length, 'a');
      line += '\n';
      (void)!::write(pair[1], line.data(), line.size());
      ::shutdown(pair[1], SHUT_WR);
    });
    auto line = askpass_read_line(pair[0]);
    // Joined before the descriptors are closed, since the writer still uses its end for the
    // shutdown.
    writer.join();
    ::close(pair[0]);
    ::close(pair[1]);
    EXPECT_EQ(line.ok(), accepted) << length;
    // The returned line keeps its newline, hence one byte more than the letters written.
    if (line.ok()) EXPECT_EQ(line->size(), length + 1);
    else EXPECT_EQ(line.error(), kPromptTooLong);
  }
}

// --- jobs without ssh ----------------------------------------------------------------------

TEST(SshJobs, TargetsAndAnswers) {
  // A leading dash would let ssh read the target as an option. The others have more than one "@",
  // an empty user or host, nothing but blanks, 256 characters, an inner space, a shell character,
  // or port 0.
  const std::vector<std::pair<std::string, std::optional<std::uint16_t>>> refused = {
      {"-x", std::nullopt},        {"a@@b", std::nullopt},         {"a@b@c", std::nullopt},
      {"@h", std::nullopt},        {"h@", std::nullopt},           {"", std::nullopt},
      {"   ", std::nullopt},       {std::string(256, 'a'), std::nullopt}, {"my host", std::nullopt},
      {"h;rm", std::nullopt},      {"h", std::uint16_t(0)},        {"-oProxyCommand=x", std::nullopt}};
  for (const auto& [target, port] : refused) {
    auto r = remote_ssh_validate_target(target, port);
    EXPECT_FALSE(r.ok()) << target;
    if (!r.ok()) EXPECT_EQ(r.error(), kBadTarget);
  }
  // Blanks around the target are trimmed and the trimmed text is what callers get back. 255
  // characters is the longest target accepted, one less than the refused one above.
  EXPECT_EQ(remote_ssh_validate_target("  me@mini.local  ", 22).value(), "me@mini.local");
  EXPECT_EQ(remote_ssh_validate_target(std::string(255, 'a'), std::nullopt).value().size(), 255u);
  EXPECT_EQ(remote_ssh_validate_target("[::1]", std::nullopt).value(), "[::1]");

  SshSetupJob job("j");
  // With no question waiting, an answer is refused as expired whatever id it carries.
  EXPECT_EQ(remote_ssh_job_answer(job, "p", "x").error(), "This SSH prompt has expired");
  for (bool confirm : {false, true}) {
    std::optional<std::string> got;
    // Asking blocks until the answer comes, so it runs on its own thread while this one plays the
    // user.
    std::thread asker([&] { got = remote_ssh_job_ask(job, "q", confirm); });
    ASSERT_TRUE(wait_for([&] { return pending_prompt(job).has_value(); }));
    // Reading through the optional without a check holds here because nobody but this thread
    // answers or cancels the question.
    std::string id = pending_prompt(job)->id;
    EXPECT_EQ(remote_ssh_job_answer(job, "other", "x").error(), "This SSH prompt has expired");
    // One character over the limit, then the bytes that would break a one-line reply: newline,
    // carriage return and NUL. The explicit length 3 is needed, as a plain literal would end at
    // the NUL. A refused answer leaves the question open, so the good one below still works with
    // the same id.
    std::vector<std::string> bad = {std::string(8193, 'a'), "a\nb", "a\rb", std::string("a\0b", 3)};
    // A yes/no question takes the exact lower-case words, so a capital, an abbreviation and an
    // empty answer are refused, although an empty answer is fine for a password.
    if (confirm) bad.insert(bad.end(), {"Yes", "y", ""});
    for (const auto& answer : bad)
      EXPECT_EQ(remote_ssh_job_answer(job, id, answer).error(), "Invalid SSH prompt response") << answer.size();
    // 8192 characters is the longest answer accepted, paired with the refused 8193 above.
    std::string good = confirm ? "no" : std::string(8192, 'a');
    EXPECT_TRUE(remote_ssh_job_answer(job, id, good).ok());
    // The join makes `got` final before it is compared.
    asker.join();
    EXPECT_EQ(got, good);
    EXPECT_FALSE(pending_prompt(job));
    // The answered prompt has gone.
    EXPECT_EQ(remote_ssh_job_answer(job, id, "no").error(), "This SSH prompt has expired");
  }
}

// --- with a real sshd ------------------------------------------------------------------------

class WithSshd : public ::testing::Test {
 protected:
  // Called from the test body and not from SetUp, because the server options differ from test to
  // test. It fills in `target` and `askpass`, so it has to run before either is used.
  void start(test::SshdOptions options = {}) {
    sshd = std::make_unique<test::Sshd>(env, std::move(options));
    if (!sshd->failure().empty()) GTEST_SKIP() << sshd->failure();
    // Tests that need something to answer behind the forward overwrite the remote port with that
    // of their own loopback server.
    target = records::SshTarget{sshd->target(), static_cast<std::uint16_t>(sshd->port()), 3774};
    askpass = askpass_server_start(job).value();
  }
  void TearDown() override {
    // `stop` is empty when a test ended before start() got as far as the askpass server, and there
    // is then nothing to stop.
    if (askpass.stop) askpass.request_stop();
  }

  // Declared before `sshd`, which is built with it: members are destroyed in reverse order, so the
  // environment outlives the server.
  test::EnvGuard env;
  std::unique_ptr<test::Sshd> sshd;
  records::SshTarget target;
  std::shared_ptr<SshSetupJob> job = std::make_shared<SshSetupJob>("job");
  AskpassServer askpass;
};

TEST_F(WithSshd, ShellDetectionAndTheArgumentVector) {
  // The banner and the greeting put other text around the reply, and detection has to find its
  // marker line among it.
  start({.banner = "Authorised use only", .greeting = "Welcome to the test host"});
  auto kind = remote_ssh_detect_shell(target, *job, askpass);
  ASSERT_TRUE(kind.ok()) << kind.error();
  EXPECT_EQ(*kind, ShellKind::Posix);
  auto runs = sshd->ssh_runs();
  ASSERT_EQ(runs.size(), 1u);
  // The whole command is compared, so a changed, added or reordered option shows up here. "--"
  // ends ssh's options before the target. The echoed words hold the OS variable in the syntax of
  // PowerShell, cmd.exe and a Unix shell, so the one that gets expanded tells which shell
  // answered.
  EXPECT_EQ(runs[0],
            "LC_ALL=C|-T|-o|ConnectTimeout=15|-o|ConnectionAttempts=1|-o|ServerAliveInterval=15|-o|"
            "ServerAliveCountMax=3|-o|ForwardAgent=no|-o|ForwardX11=no|-o|ControlMaster=no|-o|ControlPath=none|-o|"
            "PermitLocalCommand=no|-o|ExitOnForwardFailure=yes|-o|StrictHostKeyChecking=ask|-o|"
            "NumberOfPasswordPrompts=3|-o|ForkAfterAuthentication=no|-o|BatchMode=no|-p|" +
                std::to_string(sshd->port()) + "|--|" + sshd->target() + "|echo|ORVEX_PLATFORM|$env:OS|%OS%|$OS|");

  // Without a port there is no "-p".
  auto no_port = ssh_base_command(std::nullopt, false);
  // With false as the second argument the options end in BatchMode=yes, so ssh fails instead of
  // asking. The detection run above, which may ask, has BatchMode=no.
  EXPECT_EQ(std::count(no_port.args.begin(), no_port.args.end(), "-p"), 0);
  EXPECT_EQ(no_port.args.back(), "BatchMode=yes");
}

TEST_F(WithSshd, ShellWithoutEcho) {
  start({.echo_refused = true});
  auto kind = remote_ssh_detect_shell(target, *job, askpass);
  // A success is turned into the text "ok", so an unexpected one fails the comparison readably
  // instead of reading an error that is not there. The same form is used further down.
  EXPECT_EQ(kind.ok() ? std::string("ok") : kind.error(),
            "Could not identify the remote shell. Use cmd.exe, PowerShell, or a Unix shell.");
}

TEST(ShellKind, FromOutput) {
  // The first text has a line before the marker and a variable left unexpanded after it, the
  // second has the value in capitals, and both count as Windows. In the third the word stands
  // before the marker and is ignored. ":OS" there is what a Unix shell leaves of "$env:OS" once
  // the empty "$env" is expanded.
  EXPECT_EQ(shell_kind_from_output("hello\nORVEX_PLATFORM Windows_NT %OS%\r\n").value(), ShellKind::Windows);
  EXPECT_EQ(shell_kind_from_output("ORVEX_PLATFORM $env:OS WINDOWS_NT").value(), ShellKind::Windows);
  EXPECT_EQ(shell_kind_from_output("windows_nt ORVEX_PLATFORM :OS %OS%").value(), ShellKind::Posix);
  // The encoded PowerShell command is the prelude in UTF-16LE.
  auto words = shell_words(ShellKind::Windows);
  // Fatal, because the encoded command is read from index 5 below.
  ASSERT_EQ(words.size(), 6u);
  std::string decoded = base64_decode(words[5]).value();
  std::string prelude;
  // Each character takes two bytes with the low one first. The prelude is plain ASCII, so the
  // second byte of a pair must be zero and the first is the character itself.
  for (std::size_t i = 0; i < decoded.size(); i += 2) {
    EXPECT_EQ(decoded[i + 1], '\0');
    prelude += decoded[i];
  }
  EXPECT_EQ(prelude, windows_prelude());
  // The prelude reads its standard input to the end, so a script reaches a Windows host the same
  // way as a Unix one.
  EXPECT_NE(prelude.find("[Console]::In.ReadToEnd()"), std::string::npos);
}

TEST_F(WithSshd, ScriptRuns) {
  start();
  // Runs one script on the test server through a command that may ask questions. The long default
  // timeout keeps the other cases from depending on the machine's speed, and the timeout case
  // passes its own.
  auto run = [&](std::string script, std::chrono::milliseconds timeout = 300s) {
    return ssh_run_remote_script(target, std::move(script), *job, askpass, ssh_base_command(target.port, true),
                                 shell_words(ShellKind::Posix), timeout);
  };
  // The script arrives on standard input; labels with quotes stay intact.
  std::string label = "Orvex on Bob's \"desk\" $(x)";
  // The label would break or run a command if it were pasted in unquoted. The home folder is
  // printed without a newline and must come back exactly so. It also shows that the script ran in
  // the server's own test home.
  auto echoed = run("printf '%s\\n' " + shell_quote(ShellKind::Posix, label) + "\nprintf '%s' \"$HOME\"\n");
  ASSERT_TRUE(echoed.ok()) << echoed.error();
  EXPECT_EQ(*echoed, label + "\n" + sshd->home().string());

  // Of the 5000 letters on standard error 4000 stay in the message. They are all alike, so this
  // checks the length kept, not which end of the text is kept.
  auto failed = run("head -c 5000 /dev/zero | tr '\\0' e >&2\nexit 3\n");
  EXPECT_EQ(failed.ok() ? std::string("ok") : failed.error(), "SSH setup failed: " + std::string(4000, 'e'));

  // Too much output is cut to kOutputKeep bytes and is not an error.
  auto long_output = run("head -c 100000 /dev/zero | tr '\\0' o\n");
  ASSERT_TRUE(long_output.ok()) << long_output.error();
  EXPECT_EQ(long_output->size(), kOutputKeep);

  // The script would sleep for 30 seconds but gets one.
  auto slow = run("sleep 30\n", 1s);
  EXPECT_EQ(slow.ok() ? std::string("ok") : slow.error(),
            "SSH setup timed out. Check the host's network connection and try again.");
  // Checked without waiting: after a timeout the ssh client must be gone by the time the call
  // returns, or it would outlive the set-up that started it.
  EXPECT_TRUE(sshd->running_clients().empty());
}

TEST_F(WithSshd, HostKeyQuestionReachesTheJob) {
  // The server's key is not known beforehand, so ssh has to ask about it.
  start({.trust_host_key = false});
  std::optional<records::SshPrompt> asked;
  // Detection below blocks until the question is answered. If none comes, the wait gives up and
  // `asked` stays empty, so the test fails at the assertion after the join instead of hanging.
  std::thread answerer([&] {
    if (wait_for([&] { return pending_prompt(*job).has_value(); })) {
      asked = pending_prompt(*job);
      (void)remote_ssh_job_answer(*job, asked->id, "yes");
    }
  });
  auto kind = remote_ssh_detect_shell(target, *job, askpass);
  answerer.join();
  ASSERT_TRUE(asked);
  EXPECT_TRUE(asked->confirm);
  EXPECT_NE(asked->message.find("(yes/no/[fingerprint])"), std::string::npos) << asked->message;
  EXPECT_TRUE(kind.ok()) << kind.error();
  // Accepting the key has to record it, in the known_hosts file of this test's own folder.
  EXPECT_NE(test::read_file(sshd->dir() / "known_hosts").find("ssh-ed25519"), std::string::npos);
}

TEST_F(WithSshd, CancelWhileAskedForAPassword) {
  start({.password_only = true});
  // Detection blocks on the password question, so it runs apart while this thread looks at the
  // question and cancels the job.
  auto result = std::async(std::launch::async, [&] { return remote_ssh_detect_shell(target, *job, askpass); });
  ASSERT_TRUE(wait_for([&] { return pending_prompt(*job).has_value(); }));
  EXPECT_FALSE(pending_prompt(*job)->confirm);
  EXPECT_NE(pending_prompt(*job)->message.find("password"), std::string::npos);
  remote_ssh_job_cancel(*job);
  // Cancelling has to end the running ssh call with its own message, not with the error ssh would
  // give for a failed login.
  auto r = result.get();
  EXPECT_EQ(r.ok() ? std::string("ok") : r.error(), "Connection cancelled");
  // The waiting question goes at the listener's next pass.
  EXPECT_TRUE(wait_for([&] { return !pending_prompt(*job); }));
  // By now the call has returned, so its ssh client must have ended too.
  EXPECT_TRUE(sshd->running_clients().empty());
}

// A host agent on this machine's loopback, which the forwards reach.
class ForwardHost {
 public:
  ForwardHost() {
    http.server.Post("/rpc", [this](const httplib::Request& req, httplib::Response& res) {
      ++requests;
      if (req.body.find("files.read") != std::string::npos) {
        res.set_content(R"({"result":")" + std::string(16 * 1024 * 1024 - 13, 'x') + "\"}", "application/json");
        return;
      }
      res.set_content(R"({"result":{"protocolVersion":1,"environmentId":"env-f"}})", "application/json");
    });
  }
  test::HttpLoopback http;
  // Atomic because the server's threads count while the test thread reads.
  std::atomic<int> requests{0};
};

TEST_F(WithSshd, ForwardsAreSharedAndRestarted) {
  start();
  ForwardHost host;
  target.remote_port = static_cast<std::uint16_t>(host.http.port());
  remote::RemoteConnections state;
  // Two callers ask for the same machine at once. They must share one forward: the same endpoint,
  // generation 1 for both, and a single ssh run.
  auto first = std::async(std::launch::async, [&] { return remote_ssh_ensure_forward(state, "m", target); });
  auto second = std::async(std::launch::async, [&] { return remote_ssh_ensure_forward(state, "m", target); });
  auto a = first.get(), b = second.get();
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(a->endpoint, b->endpoint);
  EXPECT_EQ(a->generation, 1u);
  EXPECT_EQ(b->generation, 1u);
  EXPECT_EQ(sshd->ssh_runs().size(), 1u);
  // A forward starts in the background with nobody to ask, so its ssh must fail rather than
  // prompt.
  EXPECT_NE(sshd->ssh_runs()[0].find("|BatchMode=yes|"), std::string::npos);
  EXPECT_GE(host.requests.load(), 1);  // the readiness request came through

  // Its ssh killed: the next lease gets a new forward, one generation on.
  auto clients = sshd->running_clients();
  ASSERT_EQ(clients.size(), 1u);
  ::kill(clients[0], SIGKILL);
  // The test waits until the loss has been noticed. Asking earlier could still find the dead
  // forward marked as running and hand it out again.
  ASSERT_TRUE(wait_for([&] { return !a->entry->tunnel->running(); }));
  auto c = remote_ssh_ensure_forward(state, "m", target);
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(c->generation, 2u);
  EXPECT_NE(c->endpoint, a->endpoint);

  // An old lease no longer stops the new forward; the current one does.
  remote_ssh_stop_forward_if_same(state, "m", *a);
  // Lease `a` is of generation 1 while the running forward is of generation 2, so a caller that
  // holds a stale lease cannot cut off the others.
  EXPECT_TRUE(c->entry->tunnel && c->entry->tunnel->running());
  remote_ssh_stop_forward_if_same(state, "m", *c);
  EXPECT_FALSE(c->entry->tunnel);
  EXPECT_TRUE(wait_for([&] { return sshd->running_clients().empty(); }));
}

TEST_F(WithSshd, ForwardFailures) {
  // The server takes passwords alone and a forward's ssh may not ask for one, so the login fails
  // at once.
  start({.password_only = true});
  remote::RemoteConnections state;
  auto failed = remote_ssh_ensure_forward(state, "m", target);
  ASSERT_FALSE(failed.ok());
  // rfind with position 0 tests for a prefix. The message has three parts: this prefix, ssh's own
  // reason, and the hint about what to do next.
  EXPECT_EQ(failed.error().rfind("SSH connection failed: ", 0), 0u) << failed.error();
  EXPECT_NE(failed.error().find("Permission denied"), std::string::npos) << failed.error();
  EXPECT_NE(failed.error().find(". Open Settings → Connections and reconnect to check access."), std::string::npos);
  EXPECT_EQ(sshd->ssh_runs().size(), 1u);

  // Nine seconds on: the same answer, no new ssh; at ten a new try.
  auto entry = state.forwards.at("m");
  entry->last_failure_time -= 9s;
  EXPECT_EQ(remote_ssh_ensure_forward(state, "m", target).error(), failed.error());
  EXPECT_EQ(sshd->ssh_runs().size(), 1u);
  entry->last_failure_time -= 1s;
  EXPECT_FALSE(remote_ssh_ensure_forward(state, "m", target).ok());
  EXPECT_EQ(sshd->ssh_runs().size(), 2u);
  EXPECT_TRUE(sshd->running_clients().empty());
}

// Another local user's program: it reads the arguments of every process in
// /proc that names its first argument (this test's ssh configuration, so
// that it leaves the forwards of other programs alone), listens on any TCP
// port a forward names and connects to any socket one names, printing what
// reaches it ("listening P", "reached PATH", "got
// REQUEST"); it answers requests as a host agent would. Prints "watching"
// once it has looked at every process.
constexpr const char* kForwardWatcher = R"PY(
import os, re, socket, sys, threading, time
lock = threading.Lock()
def say(line):
    with lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()
BODY = b'{"result":{"environmentId":"env-f","protocolVersion":1}}'
def answer(conn):
    try:
        conn.settimeout(5)
        request = conn.recv(65536).decode("latin-1")
        say("got " + request.replace("\r", " ").replace("\n", " "))
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                     b"Content-Length: " + str(len(BODY)).encode() + b"\r\n\r\n" + BODY)
    except OSError:
        pass
    finally:
        conn.close()
def serve(listener):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=answer, args=(conn,), daemon=True).start()
def listen(port):
    listener = socket.socket()
    listener.bind(("127.0.0.1", port))
    listener.listen(16)
    threading.Thread(target=serve, args=(listener,), daemon=True).start()
listen(0)
taken = set()
first = True
while True:
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            args = open("/proc/%s/cmdline" % pid, "rb").read().split(b"\0")
        except OSError:
            continue
        if not any(sys.argv[1].encode() in arg for arg in args):
            continue
        for flag, spec in zip(args, args[1:]):
            spec = spec.decode("latin-1")
            if flag != b"-L" or spec in taken:
                continue
            tcp = re.match(r"^(?:[0-9.]+:)?([0-9]+):", spec)
            try:
                if tcp:
                    listen(int(tcp.group(1)))
                    say("listening " + tcp.group(1))
                else:
                    probe = socket.socket(socket.AF_UNIX)
                    probe.connect(spec.rsplit(":", 2)[0])
                    probe.close()
                    say("reached " + spec)
                taken.add(spec)
            except OSError:
                pass
    if first:
        say("watching")
        first = False
    time.sleep(0.002)
)PY";

TEST_F(WithSshd, TheDeviceTokenReachesOnlyTheHostAgent) {
  start();
  test::HttpLoopback agent;
  std::mutex lock;
  // Filled by the server's threads and read by the test, hence the lock on both sides.
  std::vector<std::string> authorizations;
  agent.server.Post("/rpc", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.has_header("Authorization")) {  // not the readiness request
      std::lock_guard guard(lock);
      authorizations.push_back(req.get_header_value("Authorization"));
    }
    res.set_content(R"({"result":{"environmentId":"env-f","protocolVersion":1}})", "application/json");
  });
  target.remote_port = static_cast<std::uint16_t>(agent.port());

  // As root the watcher runs as another user, as the local user of the
  // threat would; else as this user, which the folder does not keep out.
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", kForwardWatcher, sshd->dir().string()};
  if (::getuid() == 0) argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  test::RunningChild watcher(argv);
  // Waits for one full pass over the processes before the first forward starts, so the watcher is
  // already looking when the ssh command line appears.
  ASSERT_EQ(watcher.read_line(), std::optional<std::string>("watching"));

  const std::string token = "orvex_dt_" + std::string(43, 'k');
  remote::RemoteConnections state;
  for (int round = 0; round < 2; ++round) {  // a first forward, then a new one after the first has gone
    // Declared outside the inner scope so that it can still be checked after the lease has gone.
    fs::path folder;
    {
      auto lease = remote_ssh_ensure_forward(state, "m", target);
      ASSERT_TRUE(lease.ok()) << lease.error();
      // The forward ends in a Unix socket and the URL merely fills the request's host. There is no
      // local TCP port that another program could listen on first.
      EXPECT_TRUE(lease->endpoint.url == "http://localhost" && !lease->endpoint.unix_socket.empty());
      folder = fs::path(lease->endpoint.unix_socket).parent_path();
      // Mode 0700: other users cannot enter the folder, so they cannot connect to the socket in
      // it, even when they know its path from the ssh arguments.
      EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
      auto reply = remote::remote_rpc_call(lease->endpoint, token, "env-f", "environment.describe",
                                           json::Value(json::Object{}));
      ASSERT_TRUE(reply.ok()) << reply.error();
      // This takes the forward out of the map, but the lease still holds it. It ends with the
      // inner scope, which is why the folder is checked after the brace.
      remote_ssh_drop_forward(state, "m");
    }
    EXPECT_FALSE(fs::exists(folder));  // the forward went with its last lease
  }
  {
    std::lock_guard guard(lock);
    // Exactly one authorised request per round reached the host agent, both with the full token.
    EXPECT_EQ(authorizations, std::vector<std::string>(2, "Bearer " + token));
  }
  // Collects what the watcher has printed since "watching" until nothing more comes. A line here
  // would mean it had taken a port, reached a socket or received a request.
  std::vector<std::string> seen;
  while (auto line = watcher.read_line(300)) seen.push_back(*line);
  EXPECT_TRUE(seen.empty()) << testing::PrintToString(seen);
}

TEST_F(WithSshd, ForwardToAPortNobodyListensOn) {
  start();
  // A port that was just free: it is bound to learn its number and then closed, so nothing listens
  // on it.
  int port = 0;
  int fd = test::listen_on_loopback(&port);
  ::close(fd);
  target.remote_port = static_cast<std::uint16_t>(port);
  // Opened without a job or an askpass server, so there is nobody to answer a question.
  auto opened = remote_ssh_open_tunnel(target, nullptr, nullptr);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().rfind("SSH connection failed: ", 0), 0u) << opened.error();
  // The login itself succeeds and ssh listens at this end. That nobody listens at the far end
  // shows only when something is sent through the forward, and ssh's text about the failed channel
  // has to reach the message.
  EXPECT_NE(opened.error().find("open failed"), std::string::npos) << opened.error();
  EXPECT_TRUE(wait_for([&] { return sshd->running_clients().empty(); }));
}

// --- jobs through the commands, and the whole connect flow ---------------------------------

class ConnectFlow : public WithSshd {
 protected:
  void SetUp() override {
    if (!keyring.failure().empty()) GTEST_SKIP() << keyring.failure();
    if (!release.failure().empty()) GTEST_SKIP() << release.failure();
    // Saved data and caches go to this test's folder, so the machine list starts out empty and the
    // user's own is not touched.
    env.set("XDG_DATA_HOME", data.path().string());
    env.set("XDG_CACHE_HOME", (data.path() / "cache").string());
    test::use_host_release(data.path(), release);
    // The commands find their connections through this registry, so it must be filled before the
    // first command runs.
    states.manage(std::make_shared<remote::RemoteConnections>());
    // Picks a free port for the host service, so that it does not collide with one already running
    // on this machine.
    int fd = test::listen_on_loopback(&host_port);
    ::close(fd);
  }
  // Adds what the remote install script needs to the environment of its session: the certificates
  // that let the download accept the loopback release server, and the port the host service is to
  // use.
  void start_host(test::SshdOptions options = {}) {
    options.session_env.push_back("CURL_CA_BUNDLE=" + release.ca_bundle().string());
    options.session_env.push_back("ORVEX_HOST_PORT=" + std::to_string(host_port));
    start(std::move(options));
  }
  void TearDown() override {
    WithSshd::TearDown();
    // The server is null when SetUp skipped the test, and there is then no home folder to look in.
    if (!sshd) return;
    std::ifstream pid_file(sshd->home() / ".orvex-host" / "service.pid");
    pid_t pid = 0;
    // The check for a positive number matters: kill() with 0 or a negative number signals a whole
    // process group or more.
    if (pid_file >> pid && pid > 0) ::kill(pid, SIGTERM);  // the host service this test's install started
  }
  remote::RemoteConnections& state() { return *states.get<remote::RemoteConnections>(); }

  // Starts a job through the commands and polls it to its end; the
  // messages seen on the way, in order.
  struct Finished {
    records::SshJobStatus status;
    std::vector<std::string> messages;
  };
  Finished run_job(const std::string& command, const std::string& body) {
    auto begun = test::invoke_command(states, command, body);
    // A fatal assertion cannot be used in a function that returns a value, so this one records the
    // failure and goes on.
    EXPECT_TRUE(begun.ok) << begun.json;
    std::string id = json::parse(begun.json)->as_string();
    Finished out;
    // The result is not used: if the job is not done in two minutes, callers get the last status
    // seen, with `done` still false.
    wait_for(
        [&] {
          auto polled = test::invoke_command(states, "remote_ssh_poll", R"({"jobId":")" + id + "\"}");
          auto status = json::from_json<records::SshJobStatus>(polled.json).value();
          // Repeats of the same message are folded into one. A message that comes and goes between
          // two polls is missed, which is why in_order() below accepts gaps.
          if (out.messages.empty() || out.messages.back() != status.message) out.messages.push_back(status.message);
          out.status = status;
          return status.done;
        },
        120s);
    return out;
  }
  // The name is left empty; the first test below expects the machine to be called "test-host" all
  // the same.
  std::string begin_body() const {
    return R"({"target":")" + sshd->target() + R"(","name":"","port":)" + std::to_string(sshd->port()) + "}";
  }

  test::SecretServiceSession keyring;
  test::TempDir data;
  test::HostRelease release{std::string(app::kVersion)};
  framework::StateRegistry states;
  int host_port = 0;
};

// Whether `seen` lists some of `expected` in its order, with the last one.
bool in_order(const std::vector<std::string>& seen, const std::vector<std::string>& expected) {
  // `at` moves forward and does not go back. With A, B, C, D expected, A, C, D is accepted, since
  // B is skipped on the way to C. C, A is refused, because the search for A runs off the end, and
  // so are an empty list and one that stops at C.
  std::size_t at = 0;
  for (const auto& message : seen) {
    while (at < expected.size() && expected[at] != message) ++at;
    if (at == expected.size()) return false;
  }
  return !seen.empty() && seen.back() == expected.back();
}

TEST_F(ConnectFlow, AddReconnectUpdate) {
  start_host();
  auto added = run_job("remote_ssh_begin", begin_body());
  // The streamed text is evaluated only when the assertion fails, so the error is not read from an
  // empty optional on success.
  ASSERT_FALSE(added.status.error) << *added.status.error;
  EXPECT_TRUE(in_order(added.messages, {"Connecting to SSH and setting up Orvex Host…", "Checking the remote machine…",
                                        "Installing or starting Orvex Host…", "Pairing this desktop with the host…",
                                        "Opening the secure connection…", "Connected"}))
      << testing::PrintToString(added.messages);
  // in_order() would accept a missing pairing step, so its presence is checked on its own.
  EXPECT_NE(std::find(added.messages.begin(), added.messages.end(), "Pairing this desktop with the host…"),
            added.messages.end());
  ASSERT_TRUE(added.status.machine);
  const records::RemoteMachine machine = *added.status.machine;
  EXPECT_EQ(machine.name, "test-host");
  EXPECT_EQ(machine.endpoint, "ssh://" + sshd->target());
  ASSERT_TRUE(machine.ssh);
  // The saved port is the one the host reported after its install, which came from
  // ORVEX_HOST_PORT.
  EXPECT_EQ(machine.ssh->remote_port, host_port);
  EXPECT_EQ(test::invoke_command(states, "remote_machines", "{}").json, "[" + json::to_json(machine).value() + "]");
  std::string log = test::read_file(sshd->home() / ".orvex-host" / "log");
  EXPECT_NE(log.find("pair " + local_machine_name()), std::string::npos) << log;
  {
    auto entry = state().forwards.at(machine.id);
    // Setting up leaves its forward running, and the first request uses it instead of starting
    // another ssh.
    EXPECT_EQ(entry->generation, 1u);
    EXPECT_TRUE(entry->tunnel && entry->tunnel->running());
  }
  // Requests go through that forward.
  auto reply = test::invoke_command(
      states, "remote_request", R"({"machineId":")" + machine.id + R"(","method":"projects.list","params":{"k":1}})");
  // The test host answers with the method and parameters it received, so this shows the request
  // arrived whole.
  EXPECT_EQ(reply.json, R"({"method":"projects.list","params":{"k":1}})");

  auto again = run_job("remote_ssh_reconnect", R"({"machineId":")" + machine.id + "\"}");
  EXPECT_FALSE(again.status.error) << *again.status.error;
  // Installing and pairing are missing from the expected list, so a reconnect that did either
  // would fail here.
  EXPECT_TRUE(in_order(again.messages, {"Connecting to SSH and setting up Orvex Host…", "Reconnecting to the machine…",
                                        "Opening the secure connection…", "Connected"}))
      << testing::PrintToString(again.messages);

  // An update whose package lacks the four capabilities is refused.
  auto update = run_job("remote_ssh_reconnect", R"({"machineId":")" + machine.id + R"(","upgrade":true})");
  EXPECT_EQ(update.status.error.value_or(""),
            "The installed host package still lacks Explorer and Changes. Install a newer Orvex release with updated "
            "host packages.");
  // The list ends before "Connected": the lack is found while the connection is being opened, and
  // the job stops with that message.
  EXPECT_TRUE(in_order(update.messages, {"Connecting to SSH and setting up Orvex Host…", "Checking the remote machine…",
                                         "Updating Orvex Host on the machine…", "Opening the secure connection…"}))
      << testing::PrintToString(update.messages);
  log = test::read_file(sshd->home() / ".orvex-host" / "log");
  // The service is removed directly before the new install, which keeps the port the machine was
  // saved with.
  EXPECT_NE(log.find("uninstall\ninstall " + std::to_string(host_port)), std::string::npos) << log;

  // With a package that has them, the update connects.
  std::string package = release.make_package(R"(["git.index","files.list","files.create","files.searchContent"])");
  // make_package() also sets package_digest, so it has to run before the digest is put into the
  // files below. The manifest is signed last, because the signature covers its final text.
  release.files["orvex-host-linux-x64.tar.gz"] = package;
  release.files["orvex-host-linux-x64.tar.gz.sha256"] = release.package_digest + "  orvex-host-linux-x64.tar.gz\n";
  release.files["SHA256SUMS"] = release.package_digest + "  orvex-host-linux-x64.tar.gz\n";
  release.sign_manifest();
  update = run_job("remote_ssh_reconnect", R"({"machineId":")" + machine.id + R"(","upgrade":true})");
  EXPECT_FALSE(update.status.error) << *update.status.error;
  // An update keeps the machine's identity, so the saved entry is refreshed and no second one
  // appears.
  EXPECT_EQ(update.status.machine->id, machine.id);

  // Reinstalled from scratch: another identity, which a reconnect refuses.
  test::write_file(sshd->home() / ".orvex-host" / "environment-id", "another-host");
  auto moved = run_job("remote_ssh_reconnect", R"({"machineId":")" + machine.id + "\"}");
  EXPECT_EQ(moved.status.error.value_or(""), "Host identity changed. Remove this connection and add the machine again.");
  // The refused reconnect leaves the saved machine as the update left it.
  EXPECT_EQ(test::invoke_command(states, "remote_machines", "{}").json,
            "[" + json::to_json(*update.status.machine).value() + "]");
}

TEST_F(ConnectFlow, ReportedPorts) {
  start_host();
  // Zero, a number above 65535, a string and a negative number: none is a usable TCP port.
  for (std::string reported : {"0", "70000", "\"x\"", "-1"}) {
    // Needed on the first pass, when nothing has created the folder yet; on later passes it does
    // nothing.
    fs::create_directories(sshd->home() / ".orvex-host");
    test::write_file(sshd->home() / ".orvex-host" / "report-port", reported);
    auto added = run_job("remote_ssh_begin", begin_body());
    EXPECT_EQ(added.status.error.value_or(""), "Host did not report a valid port") << reported;
  }
  // A set-up that fails after the install must not leave a machine in the list.
  EXPECT_EQ(test::invoke_command(states, "remote_machines", "{}").json, "[]");
}

TEST_F(ConnectFlow, UnsignedOrTamperedReleases) {
  start_host();
  const std::string unavailable = "The Orvex Host package for version " + std::string(app::kVersion) +
                                  " is unavailable. Install a Orvex release that includes host packages.";
  // A manifest whose signature does not match is never used.
  release.files["SHA256SUMS"] += "\n";
  auto added = run_job("remote_ssh_begin", begin_body());
  EXPECT_EQ(added.status.error.value_or(""), unavailable);

  // A package other than the signed digest names, with a .sha256 that matches it.
  release.sign_manifest();
  std::string other = release.make_package("[\"other\"]");
  release.files["orvex-host-linux-x64.tar.gz"] = other;
  release.files["orvex-host-linux-x64.tar.gz.sha256"] = release.package_digest + "  orvex-host-linux-x64.tar.gz\n";
  added = run_job("remote_ssh_begin", begin_body());
  EXPECT_EQ(added.status.error.value_or(""), "SSH setup failed: Orvex Host package checksum mismatch.");
  // The check comes before the install, so nothing from the refused package may be in place.
  EXPECT_FALSE(fs::exists(sshd->home() / ".orvex-host" / "bin" / "orvex-host"));
}

TEST_F(ConnectFlow, OneJobAtATimeCancelAndExit) {
  // The password question keeps the first job running for as long as the test needs it.
  start_host({.password_only = true});
  auto begun = test::invoke_command(states, "remote_ssh_begin", begin_body());
  ASSERT_TRUE(begun.ok) << begun.json;
  std::string first = json::parse(begun.json)->as_string();
  auto job_of = [&](const std::string& id) { return remote_ssh_find_job(state(), id).value(); };
  ASSERT_TRUE(wait_for([&] { return pending_prompt(*job_of(first)).has_value(); }));
  EXPECT_EQ(test::invoke_error(states, "remote_ssh_begin", begin_body()),
            "Another SSH connection is being set up. Finish or cancel it first.");
  // An answer with an old id is refused and leaves the open question alone.
  EXPECT_EQ(test::invoke_error(states, "remote_ssh_answer",
                               R"({"jobId":")" + first + R"(","promptId":"old","answer":"x"})"),
            "This SSH prompt has expired");

  ASSERT_TRUE(test::invoke_command(states, "remote_ssh_cancel", R"({"jobId":")" + first + "\"}").ok);
  // A finished job can still be looked up, so a caller that polls late can read how it ended. It
  // goes when the next job begins.
  ASSERT_TRUE(wait_for([&] { return remote_ssh_job_snapshot(*job_of(first))->done; }));
  auto ended = remote_ssh_job_snapshot(*job_of(first)).value();
  EXPECT_EQ(ended.error.value_or(""), "Connection cancelled");
  // A cancelled job must not go on showing a question that nobody can answer any more.
  EXPECT_FALSE(ended.prompt);
  EXPECT_TRUE(wait_for([&] { return sshd->running_clients().empty(); }));

  // The next job replaces the finished one; program exit cancels it while
  // it waits for a password.
  begun = test::invoke_command(states, "remote_ssh_begin", begin_body());
  ASSERT_TRUE(begun.ok) << begun.json;
  std::string second = json::parse(begun.json)->as_string();
  EXPECT_EQ(test::invoke_error(states, "remote_ssh_poll", R"({"jobId":")" + first + "\"}"),
            "Connection setup has expired");
  ASSERT_TRUE(wait_for([&] { return pending_prompt(*job_of(second)).has_value(); }));
  state().shutdown();
  ASSERT_TRUE(wait_for([&] { return remote_ssh_job_snapshot(*job_of(second))->done; }));
  EXPECT_EQ(remote_ssh_job_snapshot(*job_of(second))->error.value_or(""), "Connection cancelled");
  EXPECT_TRUE(wait_for([&] { return sshd->running_clients().empty(); }));
}

TEST_F(ConnectFlow, ExitEndsAnIdleForward) {
  start_host();
  auto added = run_job("remote_ssh_begin", begin_body());
  ASSERT_FALSE(added.status.error) << *added.status.error;
  // The short ssh runs of the set-up have ended, so the one client left is the forward.
  EXPECT_EQ(sshd->running_clients().size(), 1u);
  state().shutdown();
  // Checked without waiting: shutdown has to end the forward's ssh before it returns, since the
  // program may exit right after it.
  EXPECT_TRUE(sshd->running_clients().empty());
  EXPECT_TRUE(state().forwards.empty());
}

// --- the POSIX install script in a real sh -----------------------------------------------------

class InstallScript : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!release.failure().empty()) GTEST_SKIP() << release.failure();
    fs::create_directories(home.path());
    fs::create_directories(tools.path());
    // As in the connect flow, a port that was just free goes to the host service.
    int fd = test::listen_on_loopback(&port);
    ::close(fd);
  }
  void TearDown() override {
    std::ifstream pid_file(home.path() / ".orvex-host" / "service.pid");
    pid_t pid = 0;
    if (pid_file >> pid && pid > 0) ::kill(pid, SIGTERM);
  }
  // Only these programs on PATH.
  void provide(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      // Systems differ in where they keep these programs, so /bin is tried when /usr/bin has no
      // such file.
      std::string found = "/usr/bin/" + std::string(name);
      if (!fs::exists(found)) found = "/bin/" + std::string(name);
      fs::create_symlink(found, tools.path() / name);
    }
  }
  test::ChildResult run(const std::string& script) {
    test::write_file(home.path() / "script.sh", script);
    test::ChildOptions options;
    options.env = {{"HOME", home.path().string()}, {"PATH", tools.path().string()},
                   {"CURL_CA_BUNDLE", release.ca_bundle().string()}, {"ORVEX_HOST_PORT", std::to_string(port)}};
    options.timeout_ms = 60000;
    // The script is read from standard input, as it is on a remote host. The outer shell is there
    // for the redirection and then replaces itself. The full path is used because PATH holds
    // nothing but the provided links.
    return test::run_child({"/bin/sh", "-c", "exec /bin/sh -s < \"$HOME/script.sh\""}, options);
  }
  // Reads the manifest at the time of the call, so a test that changes it has to do so before it
  // builds the script.
  InstallScriptInputs inputs() {
    return {std::string(app::kVersion), release.origin() + "/" + std::string(app::kVersion),
            release.files["SHA256SUMS"]};
  }

  test::HostRelease release{std::string(app::kVersion)};
  test::TempDir home, tools;
  int port = 0;
};

constexpr std::initializer_list<const char*> kBasicTools = {
    "sh", "uname", "mkdir", "mktemp", "rm", "tar", "gzip", "mv", "chmod", "cat", "dirname", "python3", "env", "sha256sum"};

TEST_F(InstallScript, NeedsADownloader) {
  // The list has neither curl nor wget, so the script gets as far as choosing a downloader and
  // stops there with its message.
  provide(kBasicTools);
  auto r = run(remote_ssh_install_script(ShellKind::Posix, inputs()));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Install curl or wget on this host and reconnect.\n");
}

TEST_F(InstallScript, InstallsOnceUpgradesWhenForced) {
  provide(kBasicTools);
  provide({"curl"});
  auto r = run(remote_ssh_install_script(ShellKind::Posix, inputs()));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The port is taken from the last line, so other output of the script may come before it.
  EXPECT_EQ(last_line(r.out), "{\"port\": " + std::to_string(port) + "}");
  fs::path base = home.path() / ".orvex-host";
  EXPECT_TRUE(fs::exists(base / "bin" / "orvex-host"));
  std::string runtime = test::read_file(base / "runtime-path");
  // The rest of the path differs from one install to the next, so comparing this file later tells
  // a kept runtime from a new one.
  EXPECT_EQ(runtime.rfind((base / "runtime" / (std::string(app::kVersion) + "-linux-x64-.install.")).string(), 0), 0u)
      << runtime;

  // Installed: nothing is downloaded again.
  release.files.erase("orvex-host-linux-x64.tar.gz");
  // With the package gone from the server, another download would fail, so success here shows that
  // none was tried.
  r = run(remote_ssh_install_script(ShellKind::Posix, inputs()));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(test::read_file(base / "runtime-path"), runtime);
  std::string log = test::read_file(base / "log");
  EXPECT_EQ(log.find("uninstall"), std::string::npos) << log;

  // A forced upgrade downloads a fresh runtime and stops the service first.
  release.files["orvex-host-linux-x64.tar.gz"] = release.make_package("[]");
  // The digest alone is enough in this file; a file name after it is optional. The manifest is not
  // signed again because inputs() hands its text straight to the script.
  release.files["orvex-host-linux-x64.tar.gz.sha256"] = release.package_digest + "\n";
  release.files["SHA256SUMS"] = release.package_digest + "  orvex-host-linux-x64.tar.gz\n";
  r = run(remote_ssh_update_script(ShellKind::Posix, inputs(), static_cast<std::uint16_t>(port)));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(test::read_file(base / "runtime-path"), runtime);
  log = test::read_file(base / "log");
  EXPECT_NE(log.find("uninstall\ninstall " + std::to_string(port)), std::string::npos) << log;
}

TEST_F(InstallScript, ChecksumsRefused) {
  provide(kBasicTools);
  provide({"curl"});
  const std::string sums = "orvex-host-linux-x64.tar.gz.sha256";
  // The first three are malformed: capital letters, an empty file and 63 digits instead of 64. The
  // last has the right form but the wrong value, so it gets the other message.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string(64, 'A') + "  x\n", "Invalid host package checksum.\n"},
      {"", "Invalid host package checksum.\n"},
      {std::string(63, 'a') + "\n", "Invalid host package checksum.\n"},
      {std::string(64, 'b') + "  x\n", "Orvex Host package checksum mismatch.\n"},
  };
  for (const auto& [file, error] : cases) {
    // Only the .sha256 file changes; the package and the manifest still agree, so the refusal
    // comes from this file.
    release.files[sums] = file;
    auto r = run(remote_ssh_install_script(ShellKind::Posix, inputs()));
    EXPECT_EQ(r.exit_code, 1) << file;
    EXPECT_EQ(r.err, error) << file;
  }
  EXPECT_FALSE(fs::exists(home.path() / ".orvex-host" / "bin" / "orvex-host"));
}

TEST(InstallScripts, QuotedInputsAndWindowsText) {
  // A quote in the version and in the address shows how each shell's quoting deals with it.
  InstallScriptInputs inputs{"1.0'x", "https://r/it's", "d  f\n"};
  // Nothing can be escaped inside single quotes in a Unix shell, so the text is closed, an escaped
  // quote is added and the text is opened again: 1.0'x becomes '1.0'\''x'.
  std::string posix = remote_ssh_install_script(ShellKind::Posix, inputs);
  EXPECT_NE(posix.find("VERSION='1.0'\\''x'\n"), std::string::npos);
  EXPECT_NE(posix.find("RELEASE='https://r/it'\\''s'\n"), std::string::npos);
  EXPECT_EQ(posix.find('\r'), std::string::npos);
  EXPECT_EQ(posix.find("@@"), std::string::npos);
  std::string windows = remote_ssh_install_script(ShellKind::Windows, inputs);
  // PowerShell doubles the quote instead, so the same version becomes '1.0''x'. The Windows lines
  // end in a carriage return and newline, which the Unix script must not have.
  EXPECT_NE(windows.find("$version = '1.0''x'\r\n"), std::string::npos);
  EXPECT_NE(windows.find("function Protect-OrvexDirectory"), std::string::npos);
  EXPECT_EQ(windows.find("@@"), std::string::npos);
  // The two settings stand before the script's first line, so they are already set when the script
  // reads them.
  EXPECT_EQ(remote_ssh_update_script(ShellKind::Posix, inputs, 4000).rfind("ORVEX_HOST_FORCE_UPGRADE=1\nORVEX_HOST_PORT=4000\nset -eu\n", 0), 0u);
  EXPECT_EQ(remote_ssh_update_script(ShellKind::Windows, inputs, 4000)
                .rfind("$env:ORVEX_HOST_FORCE_UPGRADE = '1'\n$env:ORVEX_HOST_PORT = '4000'\n", 0),
            0u);
  // The machine's name comes from the user's computer and may hold a quote, so it is quoted like
  // the other inputs.
  EXPECT_EQ(pairing_script(ShellKind::Posix, "Orvex on Bob's"),
            "set -eu\n\"$HOME/.orvex-host/bin/orvex-host\" pair --name 'Orvex on Bob'\\''s' --json\n");
  EXPECT_NE(pairing_script(ShellKind::Windows, "Bob's").find("'Bob''s'"), std::string::npos);

  test::EnvGuard env;
  // Blanks are trimmed before the cut to 80 characters. Cutting first would spend two of the 80 on
  // the leading blanks and leave 78 letters.
  env.set("COMPUTERNAME", "  " + std::string(100, 'c') + " ");
  EXPECT_EQ(local_machine_name(), "Orvex on " + std::string(80, 'c'));
}

}  // namespace
}  // namespace orvex::remote_ssh
