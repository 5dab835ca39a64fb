// A limit without its reset time takes the account's latest full window's
// reset, read through the real usage store; the core's meter answers at the bridge.
import { resetHarnessClientForTests } from "../harness/client";
import { until, useFakeBridge } from "../harness/testing/fakeBridge";
import { newSession, type Session } from "../workspace";
import { sessionHostOf } from "../workspace";
import { workspaceStoreWith } from "../workspace/testing/store";
import { watchLimitResets } from "./limitReset";
import { resetUsageStoreForTests } from "./store";

const bridge = useFakeBridge(() => {
  resetHarnessClientForTests();
  resetUsageStoreForTests();
});

const FIVE_HOURS = "2026-12-28T09:00:00Z";
const WEEK = "2026-12-31T09:00:00Z";
const claudeAnswer = (session: number, week: number) => ({
  status: "ok",
  httpStatus: 200,
  body: JSON.stringify({ five_hour: { utilization: session, resets_at: FIVE_HOURS }, seven_day: { utilization: week, resets_at: WEEK } }),
  error: null,
});

const chat = (id: string, over: Partial<Session>): Session => ({ ...newSession({ harness: "claude", cwd: "/p", id }), ...over });

describe("reset time of a limit reported without one", () => {
  it.each([
    ["the latest of the full windows", claudeAnswer(100, 100), Date.parse(WEEK)],
    ["only a full window counts", claudeAnswer(100, 40), Date.parse(FIVE_HOURS)],
  ])("%s", async (_name, answer, resetsAt) => {
    bridge().handle("fetch_claude_usage", () => answer);
    const host = sessionHostOf(workspaceStoreWith([chat("s1", { providerAccountId: "work", usageLimit: { resumeAtReset: true } })]));
    const stop = watchLimitResets(host);
    await until(() => host.session("s1")!.usageLimit?.resetsAt !== undefined);
    expect(host.session("s1")!.usageLimit).toEqual({ resumeAtReset: true, resetsAt });
    expect(bridge().calls.filter((c) => c.name === "fetch_claude_usage").map((c) => c.args)).toEqual([{ accountId: "work" }]);
    stop();
  });

  it("reads once per limit, and not for limits with a time or other agents", async () => {
    bridge().handle("fetch_claude_usage", () => claudeAnswer(50, 50));
    const host = sessionHostOf(
      workspaceStoreWith([
        chat("s1", { usageLimit: {} }),
        chat("s2", { usageLimit: { resetsAt: 5 } }),
        chat("s3", { harness: "gemini", usageLimit: {} }),
      ]),
    );
    const stop = watchLimitResets(host);
    const reads = () => bridge().calls.filter((c) => c.name === "fetch_claude_usage").length;
    await until(() => reads() === 1);
    // No window is full: the limit stays without a time and is not read again as the chats change.
    host.updateSession("s1", (s) => ({ ...s, usageLimit: { resumeAtReset: true } }));
    host.updateSession("s1", (s) => ({ ...s, title: "x" }));
    await new Promise((r) => setTimeout(r, 0));
    expect(reads()).toBe(1);
    expect(host.session("s1")!.usageLimit).toEqual({ resumeAtReset: true });
    // A later limit, after this one went away, is read again.
    host.updateSession("s1", (s) => ({ ...s, usageLimit: undefined }));
    host.updateSession("s1", (s) => ({ ...s, usageLimit: {} }));
    await until(() => reads() === 2);
    stop();
  });
});
