// Runs carried out in a window of the workspace's real session store and turn
// driver, an agent adapter whose turns the test ends, and a stand-in of the
// core's run store at the bridge.
import { registerHarnessAdapter, resetHarnessClientForTests } from "../harness/client";
import { until, useFakeBridge, type FakeBridge } from "../harness/testing/fakeBridge";
import type { HarnessAdapter, TurnRequest } from "../harness/types";
import { createTurnDriver } from "../turns";
import { answerTurnChecks } from "../turns/testing/checks";
import { bindSessionHost, createSessionTab, newSession, sessionHostOf, type Session } from "../workspace";
import { workspaceStoreWith } from "../workspace/testing/store";
import { newAutomationDraft } from "./client";
import { createAutomationExecutor, reusableSession, RUN_NOT_STARTED, setAutomationRunNotifier, type AutomationRunNotice, type AutomationWindow } from "./executor";
import type { Automation, AutomationRun } from "./types";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
let updates: { runId: string; status: string; sessionId: unknown; error: unknown }[];
let notices: AutomationRunNotice[];
let refuseRunning: boolean;

function agent() {
  const turns: { request: TurnRequest; end: (error?: Error) => void }[] = [];
  const adapter: HarnessAdapter = {
    id: "codex",
    live: true,
    sendTurn: (request) => new Promise<void>((resolve, reject) => void turns.push({ request, end: (e) => (e ? reject(e) : resolve()) })),
    steerTurn: async () => undefined,
    cancelTurn: async () => undefined,
    stopSession: async () => undefined,
  };
  registerHarnessAdapter(adapter);
  return turns;
}

function windowWith(sessions: Session[], submitRefuses = false) {
  const store = workspaceStoreWith(sessions);
  const host = sessionHostOf(store);
  const unbind = bindSessionHost(host);
  const driver = createTurnDriver(host);
  const win: AutomationWindow = {
    host,
    submit: (id, text, options) => !submitRefuses && driver.submitTurn(id, text, [], options),
    placeSession: (s, show) => {
      const tab = createSessionTab(s.id);
      store.set((st) => ({ sessions: [...st.sessions, s], tabs: [...st.tabs, tab], ...(show ? { activeTabId: tab.id } : {}) }));
    },
    focusSession: () => undefined,
    showSessions: () => undefined,
  };
  return { store, host, win, unbind, driver, exec: createAutomationExecutor(win, 1000) };
}

const automation = (extra: Partial<Automation> = {}): Automation => ({ ...newAutomationDraft("/p", "codex", "codex:gpt"), id: "a1", name: " Nightly ", prompt: "Tidy up", nextRunAt: 0, createdAt: 1, updatedAt: 1, ...extra });
const run = (id: string, trigger = "schedule", extra: Partial<AutomationRun> = {}): AutomationRun => ({ id, automationId: "a1", trigger, scheduledFor: 1, createdAt: 1, status: "pending", ...extra });

beforeEach(() => {
  bridge = fake();
  answerTurnChecks(bridge);
  localStorage.clear();
  updates = [];
  notices = [];
  refuseRunning = false;
  setAutomationRunNotifier((n) => void notices.push(n));
  bridge.handle("automation_run_update", ({ runId, status, sessionId, error }) => {
    if (status === "running" && refuseRunning) throw new Error("Automation run is not pending.");
    updates.push({ runId: String(runId), status: String(status), sessionId, error });
    return { id: runId, status };
  });
});

describe("carrying out a run", () => {
  it("starts a scheduled run in a new worktree session named after the automation, and records its end", async () => {
    const turns = agent();
    const w = windowWith([newSession({ harness: "codex", cwd: "/p", id: "s1" })]);
    await w.exec.executeAutomationRun(automation({ operatorMode: false }), run("r1"));
    const made = w.host.sessions().find((s) => s.id !== "s1")!;
    expect(made).toMatchObject({ title: "codex · Nightly", automationId: "a1", workspaceMode: "worktree", worktreeBase: "HEAD", runtimeMode: "auto", model: "codex:gpt" });
    expect(updates).toEqual([{ runId: "r1", status: "running", sessionId: made.id, error: null }]);
    expect(w.exec.sessionsInUse().has(made.id)).toBe(true);
    await until(() => turns.length === 1);
    expect(turns[0].request.text).toBe("Tidy up");
    turns[0].end();
    await until(() => updates.length === 2);
    expect(updates[1]).toEqual({ runId: "r1", status: "succeeded", sessionId: made.id, error: null });
    expect(notices.map((n) => [n.outcome, n.sessionId])).toEqual([["succeeded", made.id]]);
    await until(() => !w.exec.sessionsInUse().has(made.id));
    w.unbind();
  });

  it("gives an event run the harness's own title and a GitHub item from its key", async () => {
    const turns = agent();
    const w = windowWith([newSession({ harness: "codex", cwd: "/p", id: "s1" })]);
    await w.exec.executeAutomationRun(automation(), run("r1", "event", { eventKind: "github", eventKey: " github:pr:acme/app:12 " }), { prompt: "Look" });
    const made = w.host.sessions().find((s) => s.id !== "s1")!;
    expect(made.title).toBe("codex");
    expect(made.linkedWorkItem).toMatchObject({ kind: "pr", repo: "acme/app", number: 12 });
    await until(() => turns.length === 1);
    turns[0].end();
    await until(() => w.exec.sessionsInUse().size === 0);
    w.unbind();
  });

  it("records a stopped turn as cancelled, without a notification", async () => {
    const turns = agent();
    const w = windowWith([newSession({ harness: "codex", cwd: "/p", id: "s1" })]);
    await w.exec.executeAutomationRun(automation(), run("r1"));
    await until(() => turns.length === 1);
    const id = updates[0].sessionId as string;
    await w.driver.stopTurn(id);
    turns[0].end(new Error("aborted"));
    await until(() => updates.length === 2);
    expect(updates[1]).toMatchObject({ status: "cancelled", sessionId: id });
    expect(notices).toEqual([]);
    w.unbind();
  });

  it("records a refused submit as failed and releases the session", async () => {
    const w = windowWith([newSession({ harness: "codex", cwd: "/p", id: "s1" })], true);
    await w.exec.executeAutomationRun(automation(), run("r1"));
    await until(() => updates.length === 2);
    expect(updates[1]).toMatchObject({ status: "failed", error: RUN_NOT_STARTED });
    expect(notices.map((n) => [n.outcome, n.error])).toEqual([["failed", RUN_NOT_STARTED]]);
    await until(() => w.exec.sessionsInUse().size === 0);
    w.unbind();
  });

  it("sends no turn when the core refuses the running update, and records the failure", async () => {
    const turns = agent();
    refuseRunning = true;
    const w = windowWith([newSession({ harness: "codex", cwd: "/p", id: "s1" })]);
    await expect(w.exec.executeAutomationRun(automation(), run("r1"))).rejects.toThrow("Automation run is not pending.");
    expect(updates).toEqual([{ runId: "r1", status: "failed", sessionId: null, error: "Automation run is not pending." }]);
    expect(notices).toHaveLength(1);
    expect(w.host.sessions()).toHaveLength(2); // the new session stays, without a turn
    expect(turns).toHaveLength(0);
    expect(w.exec.sessionsInUse().size).toBe(0);
    w.unbind();
  });

  it("takes up the last session once, and gives the second run of the same pass a new one", async () => {
    const turns = agent();
    const last = newSession({ harness: "codex", cwd: "/p", id: "last" });
    const w = windowWith([last]);
    const a = automation({ reuseSession: true, lastSessionId: "last", workspaceMode: "current" });
    await Promise.all([w.exec.executeAutomationRun(a, run("r1")), w.exec.executeAutomationRun(a, run("r2"))]);
    const byRun = updates.filter((u) => u.status === "running").map((u) => [u.runId, u.sessionId === "last"]);
    expect(byRun).toEqual([
      ["r1", true],
      ["r2", false],
    ]);
    expect(w.host.session("last")!.automationId).toBe("a1");
    await until(() => turns.length === 2);
    for (const t of turns) t.end();
    await until(() => w.exec.sessionsInUse().size === 0);
    w.unbind();
  });
});

describe("which last session a run takes up", () => {
  it("follows the harness, the state and the folder of the workspace mode", () => {
    const base = (over: Partial<Session> = {}): Session => ({ ...newSession({ harness: "codex", cwd: "/p", id: "last" }), ...over });
    const a = (over: Partial<Automation> = {}) => automation({ reuseSession: true, lastSessionId: "last", workspaceMode: "current", ...over });
    const cases: [string, Partial<Automation>, Partial<Session>, string[], boolean][] = [
      ["current, same folder", {}, {}, [], true],
      ["reuse off", { reuseSession: false }, {}, [], false],
      ["other harness", {}, { harness: "claude" }, [], false],
      ["busy", {}, { busy: true }, [], false],
      ["worktree removed", {}, { worktreeRemoved: true }, [], false],
      ["held by another run", {}, {}, ["last"], false],
      ["current with a worktree folder", {}, { worktreeCwd: "/wt/x" }, [], false],
      ["current, other folder", {}, { cwd: "/q" }, [], false],
      ["existing, its worktree folder", { workspaceMode: "existing", worktreeCwd: "/wt/x" }, { worktreeCwd: "/wt/x/" }, [], true],
      ["existing, its own folder", { workspaceMode: "existing", worktreeCwd: "/wt/x" }, { cwd: "/wt/x" }, [], true],
      ["worktree mode never", { workspaceMode: "worktree" }, {}, [], false],
    ];
    for (const [name, ao, so, held, want] of cases) expect([name, !!reusableSession(a(ao), [base(so)], new Set(held))]).toEqual([name, want]);
    // An event run continues the last chat only in operator mode.
    expect(!!reusableSession(a(), [base()], new Set(), true)).toBe(false);
    expect(!!reusableSession(a({ operatorMode: true }), [base()], new Set(), true)).toBe(true);
  });
});
