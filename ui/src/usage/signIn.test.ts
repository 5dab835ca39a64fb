import type { ToolProcess } from "../harness/adapterKit";
import { createSignIn, signInChildId, signInErrorText, type SignInWork } from "./signIn";

function work(over: Partial<SignInWork> = {}) {
  const started: Parameters<SignInWork["start"]>[0][] = [];
  const w: SignInWork & { started: typeof started } = {
    started,
    windowLabel: () => "main",
    home: async () => "/home/u",
    start: async (o) => {
      started.push(o);
      return { sessionId: o.sessionId, command: "tool", release: () => undefined, stopped: false } as ToolProcess;
    },
    stop: async () => undefined,
    kill: async () => undefined,
    timeoutMs: 50,
    ...over,
  };
  return w;
}

describe("provider sign-in", () => {
  it("starts one child for two requests of one tool and account, with the account only for account tools", async () => {
    const w = work();
    const { signIn } = createSignIn(w);
    const a = signIn("claude", "work");
    const b = signIn("claude", "work");
    await new Promise((r) => setTimeout(r, 0));
    expect(w.started).toHaveLength(1);
    expect(w.started[0]).toMatchObject({ sessionId: "orvex-provider-login-main-claude-work", args: ["auth", "login"], cwd: "/home/u", account: { provider: "claude", id: "work" } });
    w.started[0].onExit(0);
    await Promise.all([a, b]);
    expect(signInChildId("window 2", "grok", "default")).toBe("orvex-provider-login-window-2-grok");
  });

  it.each([
    ["the last error line, cleaned", (o: Parameters<SignInWork["start"]>[0]) => {
      o.onStderr!("Visit https://example.com/login?x=1 to continue");
      o.onStderr!("  ");
      o.onExit(1);
    }, "Visit sign-in link to continue"],
    ["an exit code without output", (o: Parameters<SignInWork["start"]>[0]) => o.onExit(3), "Codex sign-in exited with code 3."],
    ["an unexpected end", (o: Parameters<SignInWork["start"]>[0]) => o.onExit(null), "Codex sign-in exited unexpectedly."],
    ["the time limit", () => undefined, "Codex sign-in timed out. Please try again."],
  ])("fails with %s", async (_name, play, message) => {
    const w = work();
    const run = createSignIn(w).signIn("codex");
    await new Promise((r) => setTimeout(r, 0));
    play(w.started[0]);
    await expect(run).rejects.toThrow(message);
  });

  it("refuses a tool without a browser flow, and cuts a long error to 240 characters", async () => {
    await expect(createSignIn(work()).signIn("opencode")).rejects.toThrow("OpenCode does not offer a single browser sign-in flow.");
    const long = signInErrorText("x".repeat(300));
    expect([long.length, long.endsWith("…")]).toEqual([238, true]);
  });
});
