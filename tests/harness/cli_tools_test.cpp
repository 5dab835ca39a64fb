/*
 * Checks how the harness finds, verifies and runs command-line tools, with small shell scripts in
 * place of the real ones. A tool is located or taken from a given path, judged by its name, place,
 * content or help text, and then probed for its version or run with a restricted set of arguments.
 * The scripts leave traces in the home folder, such as a line per run or the pid of a child, from
 * which the tests learn whether a tool was started or killed. The search path decides what is
 * found, so tests of missing tools narrow it to the fixture's own folder.
 */
#include <unistd.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "harness/cli_locator.h"
#include "harness/cli_runner.h"
#include "harness/configured_binary.h"
#include "harness/harness_exec.h"
#include "harness/harness_fixture.h"
#include "harness/identity_checks.h"
#include "harness/version_probe.h"
#include "platform/process_snapshot.h"

namespace orvex::harness {
namespace {

using namespace std::chrono_literals;

class CliTools : public test::HarnessFixture {
 protected:
  // Number of lines in a file the fake tools append to on every run.
  int runs(const std::string& name) {
    // A tool that has not run yet has left no file, which counts as 0.
    std::ifstream in(home / name);
    int count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
  }
  // Answers false when no pid was written, so a tool that failed to start its child does not pass
  // for a killed one. Otherwise it waits up to 300 times 10 ms, about 3 s, for the process to end.
  bool pid_file_process_gone(const std::string& name) {
    std::string text = test::read_file(home / name);
    if (text.empty()) return false;
    auto pid = static_cast<std::uint32_t>(std::stoul(text));
    for (int i = 0; i < 300 && platform::process_is_active(pid); ++i) std::this_thread::sleep_for(10ms);
    return !platform::process_is_active(pid);
  }
};

TEST_F(CliTools, RunnerOutputsErrorsAndTimeouts) {
  // The hang branch also starts a background child, whose pid shows whether a time-out ends more
  // than the shell itself.
  std::string t = tool("t", R"(case "$1" in
  out) printf 'hello\n'; printf 'warn\n' >&2; exit 3;;
  err) printf '  boom  \n' >&2; exit 1;;
  input) cat; echo done;;
  pwd) pwd;;
  hang) sleep 300 & echo $! > "$HOME/child.pid"; sleep 300;;
esac
)");
  // At this level an exit code of 3 is a normal result, with both streams kept byte for byte;
  // exec_harness_command below turns such a result into an answer or an error.
  auto out = run_cli_command(t, {"out"}, std::nullopt, 5s);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out->exit_code, 3);
  EXPECT_EQ(out->stdout_bytes, "hello\n");
  EXPECT_EQ(out->stderr_bytes, "warn\n");
  // A non-zero exit with stdout gives stdout; with blank stdout the trimmed stderr.
  EXPECT_EQ(exec_harness_command(t, {"out"}, std::nullopt).value(), "hello\n");
  EXPECT_EQ(exec_harness_command(t, {"err"}, std::nullopt).error(), "boom");
  // Input is at its end at once.
  EXPECT_EQ(exec_harness_command(t, {"input"}, std::nullopt).value(), "done\n");
  // "~/sub" runs there; a missing folder runs in the program's own.
  std::filesystem::create_directories(home / "sub");
  EXPECT_EQ(exec_harness_command(t, {"pwd"}, "~/sub").value(), (home / "sub").string() + "\n");
  // A missing folder does not fail the run, so the expected answer is the test program's own
  // current folder.
  char own[4096];
  ASSERT_NE(::getcwd(own, sizeof own), nullptr);
  EXPECT_EQ(exec_harness_command(t, {"pwd"}, "~/missing").value(), std::string(own) + "\n");

  // The tool would sleep for 300 s; the limit of 300 ms ends it with an error that names the tool.
  auto hung = run_cli_command(t, {"hang"}, std::nullopt, 300ms);
  ASSERT_FALSE(hung.ok());
  EXPECT_EQ(hung.error(), t + " timed out");
  EXPECT_TRUE(pid_file_process_gone("child.pid"));

  // A program that cannot be started gives an error with the system's text and number, not a
  // result with an exit code.
  EXPECT_EQ(run_cli_command((home / "nope").string(), {}, std::nullopt, 1s).error(),
            "Failed to run " + (home / "nope").string() + ": No such file or directory (os error 2)");
  // A .ps1 file needs a PowerShell host, so the expected outcome depends on whether pwsh is on the
  // machine's search path.
  EXPECT_EQ(build_cli_command("/x/tool.ps1", {}).ok(), platform::find_program_in_path("pwsh", std::getenv("PATH")).has_value());
  if (!platform::find_program_in_path("pwsh", std::getenv("PATH")))
    EXPECT_EQ(build_cli_command("/x/tool.ps1", {}).error(),
              "PowerShell shim /x/tool.ps1 cannot be launched: no powershell host found");
}

TEST_F(CliTools, ResolveCommands) {
  std::string claude = tool("claude", "exit 0\n");
  EXPECT_EQ(harness_resolve("claude", std::nullopt).value(), claude);
  EXPECT_EQ(harness_resolve("claude", std::string("   ")).value(), claude);  // blank is none
  // Spaces around the path are cut off and ~ becomes the home folder.
  EXPECT_EQ(harness_resolve("claude", std::string(" ~/bin/claude ")).value(), claude);
  std::string other = tool("something-else", "exit 0\n");
  EXPECT_EQ(harness_resolve("claude", other).value(), other);  // any launchable file is taken
  // A folder exists but cannot be launched, so it gets the same refusal as a missing file.
  EXPECT_EQ(harness_resolve("claude", std::string("~/bin")).error(),
            "Selected harness binary is not a launchable file: " + bin().string());
  EXPECT_EQ(harness_resolve("claude", std::string("~/missing")).error(),
            "Selected harness binary is not a launchable file: " + (home / "missing").string());
  // devin takes no override; an absent tool gives the install hint.
  env.set("PATH", bin().string());
  // With the search path narrowed to the fixture's folder no devin is found, and the path given
  // here is ignored for this provider. rfind from position 0 tests for a prefix, so the address
  // that follows is not compared.
  std::string devin_missing = harness_resolve("devin", other).error();
  EXPECT_EQ(devin_missing.rfind("Devin CLI not found. Install it with `curl -fsSL ", 0), 0u) << devin_missing;
  EXPECT_EQ(harness_resolve("cline", std::nullopt).error(),
            "Cline CLI not found. Install it with `npm install -g cline` and run `cline auth`, then retry.");
  // Provider names are matched with their case, so the capital makes this one unknown.
  EXPECT_FALSE(locate_harness_cli("Claude").has_value());
  // A home-folder install outside the search path is found.
  std::string local = test::write_script(home / ".local/bin/cmdc", "exit 0\n").string();
  EXPECT_EQ(locate_command_code_cli(), local);
}

// Each message as the resolve command answers it, with every web address in
// place of the braces; the addresses are full ones with their scheme.
TEST_F(CliTools, NotFoundMessages) {
  env.set("PATH", bin().string());
  const std::pair<const char*, const char*> cases[] = {
      {"claude", "Claude Code CLI not found. Install it from {} and run `claude auth login`, then retry."},
      {"codex", "Codex CLI not found. On Windows install the standalone CLI with the official Codex installer, then run "
                "`codex login`."},
      {"cursor", "Cursor CLI not found. Install it and run `agent login`, then retry."},
      {"grok", "Grok Build CLI not found. Install it with `curl -fsSL {} | bash` and run `grok login`, then retry."},
      {"opencode", "OpenCode CLI not found. Install it from {} and run `opencode auth login`, then retry."},
      {"pi", "Pi CLI not found. Install it with `npm install -g @earendil-works/pi-coding-agent` and authenticate, "
             "then retry."},
      {"omp", "omp CLI not found. Install it with `curl -fsSL {} | sh` and authenticate, then retry."},
      {"fx", "fx CLI not found. Install it from {} and run `fx login`, then retry."},
      {"cline", "Cline CLI not found. Install it with `npm install -g cline` and run `cline auth`, then retry."},
      {"antigravity-cli", "Antigravity CLI not found. Install the official agy CLI and sign in with agy in a terminal."},
      {"devin", "Devin CLI not found. Install it with `curl -fsSL {} | bash` (Windows: `irm {} | iex`) and run "
                "`devin auth login`, then retry."},
      {"hermes", "Hermes Agent CLI not found. Install it from {}, run `hermes model`, then retry."},
      {"command-code", "Command Code CLI not found. Install it with `npm i -g command-code`, run `cmdc login`, then retry."},
  };
  for (const auto& [provider, shape] : cases) {
    std::string message = harness_resolve(provider, std::nullopt).error();
    EXPECT_EQ(message, harness_not_found_message(provider));
    std::string shaped;
    // Copies the message a character at a time but puts {} for an address, which reaches up to the
    // next space, backquote, comma, bar or closing bracket. An address at the very end gives npos,
    // which also ends the loop.
    for (std::size_t i = 0; i < message.size();) {
      if (message.compare(i, 8, "https://") == 0) {
        std::size_t end = message.find_first_of(" `,|)", i);
        // The scheme is 8 characters long, so this demands at least one more after it.
        EXPECT_GT(end, i + 8) << message;
        shaped += "{}";
        i = end;
      } else {
        shaped += message[i++];
      }
    }
    EXPECT_EQ(shaped, shape) << provider;
  }
}

TEST_F(CliTools, IdentityChecks) {
  // A marker across the 1 MiB read boundary is found without starting the file.
  std::string fx = (bin() / "fx").string();
  std::string body = "#!/bin/sh\nexit 0\n";
  // Pads the file to 5 bytes short of the first read, so creat falls into that read and eFxAgent
  // into the next. A search that looked at the blocks separately would miss the marker. The script
  // prints no help, so acceptance has to come from the marker.
  body.resize((1 << 20) + 64 - 5, '#');  // the first read takes 1 MiB + 64 bytes
  body += "createFxAgent\n";
  test::write_file(fx, body);
  std::filesystem::permissions(fx, std::filesystem::perms::owner_all);
  EXPECT_TRUE(is_fx_binary(fx));
  // Help mentions acp but neither ask nor gateway: refused.
  std::string fx2 = test::write_script(home / "other" / "fx", "echo 'usage: fx [acp]'\n").string();
  EXPECT_FALSE(is_fx_binary(fx2));
  // A help probe that hangs is killed after 2 s and refused.
  std::string grok = test::write_script(home / "hang" / "grok",
                                        "sleep 300 & echo $! > \"$HOME/help.pid\"; sleep 300\n").string();
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(is_grok_binary(grok));
  // Leaves 2 s of slack above the probe's own limit, yet stays far below the 300 s the script
  // would sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  EXPECT_TRUE(pid_file_process_gone("help.pid"));
  // Inside ".grok": accepted unread; refused as Cursor's agent.
  std::string dotgrok = test::write_script(home / ".grok" / "bin" / "grok", "exit 0\n").string();
  EXPECT_TRUE(is_grok_binary(dotgrok));
  std::string grok_agent = test::write_script(home / ".grok" / "bin" / "agent", "exit 0\n").string();
  EXPECT_FALSE(is_cursor_agent_binary(grok_agent));
  // An agent link into a cursor-agent folder is Cursor's; a plain file is not.
  std::string target = test::write_script(home / "versions" / "cursor-agent" / "run", "exit 0\n").string();
  std::filesystem::create_directories(home / "links");
  // The relative target is read from the folder of the link, so it leads to
  // versions/cursor-agent/run in the home folder.
  std::filesystem::create_symlink("../versions/cursor-agent/run", home / "links" / "agent");
  EXPECT_TRUE(is_cursor_agent_binary((home / "links" / "agent").string()));
  EXPECT_FALSE(is_cursor_agent_binary(test::write_script(home / "plain" / "agent", "exit 0\n").string()));
  // Pi: pi-coding-agent at once; pi by help offering rpc mode.
  EXPECT_TRUE(is_pi_binary(test::write_script(home / "p1" / "pi-coding-agent", "exit 1\n").string()));
  // The word rpc in the list of modes decides here; the calculator below has the right name but
  // lacks it.
  EXPECT_TRUE(is_pi_binary(test::write_script(home / "p2" / "pi", "echo '--mode <text|json|rpc>'\n").string()));
  EXPECT_FALSE(is_pi_binary(test::write_script(home / "p3" / "pi", "echo 'a calculator'\n").string()));
  EXPECT_FALSE(is_omp_binary((home / "p3").string()));
  // The Grok locator skips a rejected candidate and goes on to the search path.
  std::filesystem::remove_all(home / ".grok");
  // This grok has the right name but the wrong help text. The copy under .grok was removed above
  // because it would have been accepted by its place alone.
  test::write_script(home / ".local/bin/grok", "echo 'some other grok'\n");
  std::string real = tool("grok", "echo 'Grok Build: agent over stdio'\n");
  EXPECT_EQ(locate_grok_cli(), real);
}

TEST_F(CliTools, ConfiguredBinaries) {
  // Appends a line on each run, so the number of lines tells whether an answer came from the
  // cache.
  std::string codex = tool("codex", "echo run >> \"$HOME/codex.runs\"; echo 'codex-cli 0.5.1'\n");
  EXPECT_EQ(check_configured_harness_binary("codex", "  " + codex + " ").value(), codex);
  EXPECT_EQ(runs("codex.runs"), 1);
  EXPECT_EQ(check_configured_harness_binary("codex", "  " + codex + " ").value(), codex);
  EXPECT_EQ(runs("codex.runs"), 1);  // unchanged binary: no second run
  // Same path but new content: the remembered answer no longer holds and the tool is run again,
  // giving 2 lines.
  test::write_script(codex, "echo run >> \"$HOME/codex.runs\"; echo 'codex-cli 0.5.2 (new build)'\n");
  EXPECT_TRUE(check_configured_harness_binary("codex", "  " + codex + " ").ok());
  EXPECT_EQ(runs("codex.runs"), 2);

  // The rows fail at different checks, hence the different messages. The path with a zero byte is
  // given its length of 4, as the string would otherwise end after /a. The path with ~ names an
  // existing file but is not expanded here, unlike in harness_resolve.
  struct Case {
    std::string provider, path, error;
  } cases[] = {
      {"devin2", codex, "Unsupported configured harness provider: devin2"},
      {"codex", "  ", "Configured codex binary path is empty."},
      {"codex", std::string("/a\0b", 4), "Invalid configured codex binary path."},
      {"codex", "~/bin/codex", "Configured codex binary path must be absolute."},
      {"codex", (home / "nope").string(), "Configured codex binary is not executable: " + (home / "nope").string()},
      {"claude", codex, "Configured path is not a claude binary: " + codex},
  };
  for (const auto& c : cases) EXPECT_EQ(check_configured_harness_binary(c.provider, c.path).error(), c.error);
  std::string bare = test::write_script(home / "v" / "codex", "echo 0.169.0\n").string();
  // A bare number is not taken as a version of codex, though opencode below passes with one.
  EXPECT_EQ(check_configured_harness_binary("codex", bare).error(), "Configured codex binary returned an invalid version.");
  std::string opencode = test::write_script(home / "v" / "opencode", "echo 1.0.0\n").string();
  EXPECT_EQ(check_configured_harness_binary("opencode", opencode).value(), opencode);
  std::string stderr_only = test::write_script(home / "w" / "opencode", "echo 1.0.0 >&2\n").string();
  // This check wants the version on stdout, but it tolerates an exit code of 1, as the next case
  // shows.
  EXPECT_FALSE(check_configured_harness_binary("opencode", stderr_only).ok());
  std::string exit_one = test::write_script(home / "x" / "opencode", "echo 1.0.0; exit 1\n").string();
  EXPECT_TRUE(check_configured_harness_binary("opencode", exit_one).ok());

  // Many binaries: the cache holds at most 32.
  for (int i = 0; i < 34; ++i) {
    // A folder of its own gives each fake a new path and thus a new cache entry; 34 of them exceed
    // the limit of 32, so the cache has to drop some.
    std::string path = test::write_script(home / ("many" + std::to_string(i)) / "cline", "echo 2.0.0\n").string();
    ASSERT_TRUE(check_configured_harness_binary("cline", path).ok());
  }
  EXPECT_EQ(configured_binary_cache_size(), 32u);

  // A version word has three numeric parts and may go on after a hyphen. A fourth part, an empty
  // suffix or punctuation around the word makes it fail.
  for (const char* word : {"v1.2.3", "0.14.2-beta.1", "1.2.3-rc+5"}) EXPECT_TRUE(is_version_word(word)) << word;
  for (const char* word : {"1.2", "1.2.3.4", "1.2.3-", "(1.2.3)", "1.2.3,"}) EXPECT_FALSE(is_version_word(word)) << word;

  // The command needs a provider to be judged against; without one it is refused, although the
  // same file passes for codex on the next line.
  EXPECT_FALSE(command_is_resolved_harness_cli(codex, std::nullopt, std::nullopt));
  EXPECT_TRUE(command_is_resolved_harness_cli(codex, std::string("codex"), std::nullopt));
  EXPECT_TRUE(command_is_resolved_harness_cli(codex, std::string("codex"), codex));
  EXPECT_FALSE(command_is_resolved_harness_cli(bare, std::string("codex"), std::nullopt));
}

TEST_F(CliTools, VersionProbes) {
  // Pi is answered with its path alone and no version. The script would leave a file if it ran,
  // and the test checks that there is none.
  tool("pi", "echo must not run > \"$HOME/pi.ran\"\n");
  auto pi = probe_harness_provider("pi", (bin() / "pi").string());
  ASSERT_TRUE(pi.ok()) << pi.error();
  EXPECT_EQ(pi->path, (bin() / "pi").string());
  EXPECT_FALSE(pi->version.has_value());
  EXPECT_FALSE(std::filesystem::exists(home / "pi.ran"));
  // The probe does not cover devin, although harness_resolve knows that provider.
  EXPECT_EQ(probe_harness_provider("devin", std::nullopt).error(), "Unknown harness provider: devin");

  // Codex has to satisfy two questions: its version, from which blank lines and outer spaces are
  // trimmed, and the help of app-server, which shows that the protocol is there.
  std::string codex = tool("codex", R"(case "$1" in
  --version) printf '\n  codex-cli 0.9.0  \n';;
  app-server) echo 'Usage: codex app-server [OPTIONS]';;
esac
)");
  auto probe = probe_harness_provider("codex", std::nullopt);
  ASSERT_TRUE(probe.ok()) << probe.error();
  EXPECT_EQ(probe->version, std::optional<std::string>("codex-cli 0.9.0"));

  std::string silent = test::write_script(home / "s" / "codex", "exit 2\n").string();
  // Without output the exit status becomes the error; the next case shows its form for a signal.
  EXPECT_EQ(probe_harness_provider("codex", silent).error(),
            silent + " exited with exit code: 2 while probing --version");
  std::string killed = test::write_script(home / "k" / "codex", "kill -9 $$\n").string();
  EXPECT_EQ(probe_harness_provider("codex", killed).error(), killed + " exited with signal: 9 while probing --version");
  // Prints the same line whatever the arguments, so the version is accepted but the help check
  // fails.
  std::string no_protocol = test::write_script(home / "n" / "codex", "echo codex 1.0.0\n").string();
  EXPECT_EQ(probe_harness_provider("codex", no_protocol).error(),
            no_protocol + " does not expose the expected app-server --help protocol");
  std::string hang = test::write_script(home / "h" / "claude", "sleep 300\n").string();
  EXPECT_EQ(run_cli_probe(hang, {"--version"}, 300ms).error(), hang + " probe timed out");
  std::string stderr_version = test::write_script(home / "e" / "opencode", R"(if [ "$1" = --version ]; then echo 1.2.3 >&2; else echo 'serve --hostname --port'; fi
)").string();
  // The probe accepts a version on stderr, unlike the check of configured binaries above.
  EXPECT_EQ(probe_harness_provider("opencode", stderr_version)->version, std::optional<std::string>("1.2.3"));
}

TEST_F(CliTools, HarnessExec) {
  std::string codex = tool("codex", "echo \"codex $*\"\n");
  HarnessExecArgs args{codex, {"--version"}, std::nullopt, std::string("codex"), std::nullopt};
  EXPECT_EQ(harness_exec(args).value(), "codex --version\n");
  // The command is the accepted codex script in these rows, so a refusal comes from the arguments
  // or the provider. For deleting a session, grok is refused with an id without hyphens and cursor
  // even with a hyphenated one; grok with the hyphenated form is allowed, as checked after the
  // loop.
  struct Refusal {
    std::vector<std::string> argv;
    std::optional<std::string> provider;
    std::string error;
  } refusals[] = {
      {{"models", "--verbose", "extra"}, "codex", "harness_exec: unsupported arguments"},
      {{}, "codex", "harness_exec: unsupported arguments"},
      {{"--no-auto-update", "sessions", "delete", "0123456789abcdef0123456789abcdef"}, "grok",
       "harness_exec: unsupported arguments"},
      {{"--no-auto-update", "sessions", "delete", "123e4567-e89b-12d3-a456-426614174000"}, "cursor",
       "harness_exec: unsupported arguments"},
      {{"--print", "/usage", "--print-timeout", "30s"}, "claude",
       "Read-only agy reports require the Antigravity CLI provider"},
      {{"--version"}, std::nullopt, "harness_exec: not a resolved harness CLI"},
  };
  for (const auto& r : refusals) {
    HarnessExecArgs a{codex, r.argv, std::nullopt, r.provider, std::nullopt};
    EXPECT_EQ(harness_exec(a).error(), r.error);
  }
  EXPECT_TRUE(harness_exec_args_allowed(std::string("grok"),
                                        {"--no-auto-update", "sessions", "delete", "123e4567-e89b-12d3-a456-426614174000"}));
  // Another executable is refused before it starts.
  std::string other = tool("other", "touch \"$HOME/other.ran\"\n");
  // The arguments are allowed, so the refusal is due to the program; the absent trace file shows
  // that it was not started to find out.
  HarnessExecArgs wrong{other, {"--version"}, std::nullopt, std::string("codex"), std::nullopt};
  EXPECT_EQ(harness_exec(wrong).error(), "harness_exec: not a resolved harness CLI");
  EXPECT_FALSE(std::filesystem::exists(home / "other.ran"));
  // Report mode for the Antigravity CLI.
  std::string agy = tool("agy", "echo '  quota broke  ' >&2; exit 2\n");
  // The same kind of report was refused for claude above. Here it runs, and since it fails, its
  // trimmed stderr is put behind a fixed opening.
  HarnessExecArgs report{agy, {"--print", "/quota", "--print-timeout", "30s"}, std::nullopt,
                         std::string("antigravity-cli"), std::nullopt};
  EXPECT_EQ(harness_exec(report).error(), "Antigravity CLI report failed: quota broke");
}

}  // namespace
}  // namespace orvex::harness
