// Compacting a chat's context through the real driver and workspace store;
// the agent is a scripted adapter at the harness boundary.
import { registerHarnessAdapter, resetHarnessClientForTests } from "../harness/client";
import type { TurnRequest } from "../harness/types";
import { until, useFakeBridge } from "../harness/testing/fakeBridge";
import { newSession, type Session } from "../workspace";
import { sessionHostOf } from "../workspace";
import { workspaceStoreWith } from "../workspace/testing/store";
import { createTurnDriver } from "./driver";
import { answerTurnChecks } from "./testing/checks";

const bridge = useFakeBridge(resetHarnessClientForTests);
beforeEach(() => answerTurnChecks(bridge()));

const chat = (over: Partial<Session> = {}): Session => ({ ...newSession({ harness: "claude", cwd: "/p", id: "s1" }), providerAccountId: "work", ...over });

function driven(session: Session, compact?: (turn: TurnRequest) => Promise<void>) {
  registerHarnessAdapter({ id: "claude", live: true, sendTurn: async () => undefined, ...(compact ? { compactContext: compact } : {}) });
  const host = sessionHostOf(workspaceStoreWith([session]));
  return { host, driver: createTurnDriver(host) };
}

const texts = (s: Session | undefined) => s!.blocks.map((b) => b.text);

describe("compacting a chat's context", () => {
  it("runs in the chat's own account and marks the start and the end", async () => {
    const requests: TurnRequest[] = [];
    const { host, driver } = driven(chat(), async (turn) => void requests.push(turn));
    expect(driver.compactContext("s1")).toBe(true);
    expect(host.session("s1")!.busy).toBe(true);
    expect(texts(host.session("s1"))).toEqual(["Compacting context…"]);
    await until(() => !host.session("s1")!.busy);
    expect(texts(host.session("s1"))).toEqual(["Compacting context…", "Compacted context"]);
    expect(requests[0]).toMatchObject({ sessionId: "s1", cwd: "/p", providerAccountId: "work", text: "/compact" });
    driver.dispose();
  });

  it.each([
    ["the agent's own message", new Error("context too small to compact"), "context too small to compact"],
    ["the fallback without one", new Error(""), "claude could not compact this context"],
  ])("a failure shows %s and ends the busy state", async (_name, error, shown) => {
    const { host, driver } = driven(chat(), () => Promise.reject(error));
    expect(driver.compactContext("s1")).toBe(true);
    await until(() => !host.session("s1")!.busy);
    const last = host.session("s1")!.blocks.at(-1)!;
    expect([last.text, last.notice]).toEqual([shown, "error"]);
    driver.dispose();
  });

  it("an agent that cannot compact says so and counts as handled", () => {
    const { host, driver } = driven(chat());
    expect(driver.compactContext("s1")).toBe(true);
    expect(texts(host.session("s1"))).toEqual(["Claude Code does not support manual context compaction."]);
    expect(host.session("s1")!.busy).toBeFalsy();
    driver.dispose();
  });

  it.each([
    ["busy", { busy: true }],
    ["whose worktree was removed", { worktreeRemoved: true }],
  ])("a chat that is %s is refused", (_name, over) => {
    const { host, driver } = driven(chat(over), async () => undefined);
    expect(driver.compactContext("s1")).toBe(false);
    expect(host.session("s1")!.blocks).toEqual([]);
    driver.dispose();
  });
});
