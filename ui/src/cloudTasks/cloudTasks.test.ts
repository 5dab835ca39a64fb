import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { resetHarnessClientForTests } from "../harness/client";
import { useFakeBridge, type FakeBridge } from "../harness/testing/fakeBridge";
import {
  capabilitiesFromHelp,
  isLaunchOutcome,
  launchArgs,
  mergeCloudRecords,
  readLaunchedTask,
  runCloudAction,
  runCloudCommand,
  type CloudSession,
} from "./cloudTasks";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
let pid = 9000;

// Each started CLI answers by the script for its arguments: stdout lines, stderr lines, exit code.
type Script = (args: string[]) => { out?: string[]; err?: string[]; code?: number };
function tools(script: Script) {
  bridge.handle("harness_spawn", (a) => {
    const session = String(a.sessionId);
    const reply = script(a.args as string[]);
    const own = pid++;
    setTimeout(() => {
      if (reply.out?.length) bridge.stdout(session, ...reply.out);
      for (const line of reply.err ?? []) bridge.stderr(session, line);
      bridge.exit(session, reply.code ?? 0, own);
    }, 0);
    return own;
  });
}
const spawnedArgs = () => bridge.commands("harness_spawn").map((c) => (c.args.args as string[]).join(" "));

beforeEach(() => {
  bridge = fake();
});

const record = (over: Partial<CloudSession> = {}): CloudSession => ({
  provider: "codex",
  id: "task_1",
  url: "https://chatgpt.com/codex/tasks/task_1",
  cwd: "/work/app",
  providerAccountId: "default",
  environmentId: "env",
  branch: null,
  createdAt: 5,
  ...over,
});

describe("cloud commands", () => {
  it("keeps output up to its limit and words failures", async () => {
    const exact = "x".repeat(1_048_576);
    tools(() => ({ out: [exact] }));
    await expect(runCloudCommand({ provider: "codex", args: ["a"], cwd: "/w" })).resolves.toHaveLength(1_048_576);
    tools(() => ({ out: [exact + "y"] }));
    await expect(runCloudCommand({ provider: "codex", args: ["a"], cwd: "/w" })).rejects.toThrow("Cloud command output exceeded its limit.");
    tools(() => ({ code: 1 }));
    await expect(runCloudCommand({ provider: "codex", args: ["a"], cwd: "/w" })).rejects.toThrow("Cloud command exited with code 1.");
    tools(() => ({ err: ["  bad env  "], code: 2 }));
    await expect(runCloudCommand({ provider: "codex", args: ["a"], cwd: "/w" })).rejects.toThrow(/^bad env$/);
    const aborted = new AbortController();
    aborted.abort();
    await expect(runCloudCommand({ provider: "codex", args: ["a"], cwd: "/w", signal: aborted.signal })).rejects.toThrow("Cloud request cancelled.");
  });

  it("reads what the installed CLIs offer", () => {
    const codex = capabilitiesFromHelp("codex", "Commands:\n  exec  Run\n", "");
    expect(codex.launch).toEqual({ available: false, reason: "This installed CLI does not expose this cloud action." });
    expect(codex.apply.available).toBe(false);
    const cloud = capabilitiesFromHelp("codex", "  cloud  Tasks\n", "Commands:\n  exec   Start\n  status  Show\n  apply  Apply\n");
    expect([cloud.launch.available, cloud.status.available, cloud.apply.available, cloud.diff.available]).toEqual([true, true, true, false]);
    const claude = capabilitiesFromHelp("claude", "Options:\n  -p, --print  Print\n  --cloud [prompt]  Cloud\n");
    expect([claude.launch.available, claude.message.available, claude.diff.available]).toEqual([true, true, false]);
    expect(capabilitiesFromHelp("claude", "  --cloudy x\n").launch.available).toBe(false);
  });

  // The real CLIs' own help, when scripts/install-agent-clis put them there.
  const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
  const bin = (name: string) => (prefix ? join(prefix, "node_modules", ".bin", name) : "");
  it.skipIf(!prefix || !existsSync(bin("claude")) || !existsSync(bin("codex")))("reads the real CLIs' help", () => {
    const help = (name: string) => execFileSync(bin(name), ["--help"], { encoding: "utf8", env: { ...process.env, DISABLE_AUTOUPDATER: "1" } });
    const claude = capabilitiesFromHelp("claude", help("claude"));
    expect(claude.launch.available).toBe(true);
    expect(claude.message.available).toBe(true);
    const codexHelp = help("codex");
    if (!/^\s*cloud\s/m.test(codexHelp)) expect(capabilitiesFromHelp("codex", codexHelp).launch).toEqual({ available: false, reason: "This installed CLI does not expose this cloud action." });
  });

  it("builds launch arguments and reads the launched task", () => {
    expect(launchArgs({ provider: "codex", prompt: "fix", cwd: "/w", environmentId: "env", branch: "main" })).toEqual(["cloud", "exec", "--env", "env", "--branch", "main", "--", "fix"]);
    expect(launchArgs({ provider: "claude", prompt: "fix it", cwd: "/w" })).toEqual(["--cloud=fix it"]);
    expect(() => launchArgs({ provider: "claude", prompt: "x", cwd: "/w", branch: "b" })).toThrow("Claude CLI uses its configured cloud environment");
    expect(() => launchArgs({ provider: "codex", prompt: "x", cwd: "/w", environmentId: "-x" })).toThrow("Choose a configured Codex cloud environment.");
    expect(() => launchArgs({ provider: "codex", prompt: " ", cwd: "/w", environmentId: "e" })).toThrow("A cloud task needs a prompt.");

    const json = '{"task_id":"t9","url":"https://chatgpt.com/codex/tasks/t9"}\nSee https://chatgpt.com/codex/tasks/other';
    expect(readLaunchedTask("codex", json)).toEqual({ id: "t9", url: "https://chatgpt.com/codex/tasks/t9" });
    expect(readLaunchedTask("codex", "Started: https://chatgpt.com/codex/tasks/task_7.")).toEqual({ id: "task_7", url: "https://chatgpt.com/codex/tasks/task_7" });
    expect(() => readLaunchedTask("codex", '{"ok":false}')).toThrow("Cloud launch returned an error.");
    expect(() => readLaunchedTask("claude", "https://claude.ai:444/code/a")).toThrow("Cloud launch returned no usable session ID and provider URL.");
  });

  it("refuses to apply onto a dirty checkout without running the CLI", async () => {
    tools((args) => (args[0] === "--help" ? { out: ["  cloud  Tasks"] } : { out: ["Commands:", "  apply  Apply"] }));
    bridge.handle("git_diff_index", () => ({ head: "abc", files: [{ path: "a.ts" }], branch: "main", additions: 1, deletions: 0, remote: null }));
    await expect(runCloudAction(record(), "apply", { confirmApply: true })).rejects.toThrow(
      "The local checkout has changes. Commit or move them before applying cloud changes.",
    );
    expect(spawnedArgs()).toEqual(["--help", "cloud --help"]);
    await expect(runCloudAction(record({ url: "https://chatgpt.com:8443/codex/tasks/task_1" }), "status")).rejects.toThrow("Cloud URL does not belong to the provider.");
  });

  it("merges records by task and checks event payloads", () => {
    const old = record({ createdAt: 1 });
    const updated = record({ createdAt: 1, branch: "b" });
    const other = record({ id: "t2", url: "https://chatgpt.com/codex/tasks/t2", createdAt: 9 });
    expect(mergeCloudRecords([old], [updated, other])).toEqual([other, updated]);
    expect(isLaunchOutcome({ kind: "launched", record: old })).toBe(true);
    expect(isLaunchOutcome({ kind: "unsaved", record: old })).toBe(false);
    expect(isLaunchOutcome({ kind: "launched", record: record({ url: "https://claude.ai/code/task_1" }) })).toBe(false);
  });
});
