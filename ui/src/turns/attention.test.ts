// What sessions wait for, where they work, and stored orchestration runs
// brought to the current record.
import { createSessionTab } from "../workspace";
import { newSession, type Session } from "../workspace";
import { attentionItem, checkoutDescriptor, sessionCheckout, sessionsNeedingUser, upgradeOrchestrationRun, type OrchestrationRun } from "./attention";

const chat = (id: string, over: Partial<Session> = {}): Session => ({ ...newSession({ id, cwd: "/work/app" }), ...over });
const approval = { id: "b1", role: "tool" as const, text: "Edit", tool: { title: "Edit /work/app/src/x.ts" }, approval: { requestId: "r1", sessionScopeHint: "Allow edits in this chat" } };

describe("attention", () => {
  it("reports the open question before an approval, the approval's tool relative to the folder", () => {
    const waiting = chat("a", { blocks: [approval] });
    expect(attentionItem(waiting)).toMatchObject({ kind: "approval", requestId: "r1", label: "Edit src/x.ts", sessionScopeHint: "Allow edits in this chat" });
    const both = { ...waiting, pendingQuestion: { requestId: "q1", questions: [{ prompt: "Which branch?" }] } };
    expect(attentionItem(both)).toEqual({ sessionId: "a", requestId: "q1", kind: "question", label: "Which branch?" });
    expect(attentionItem(chat("b", { blocks: [{ ...approval, approval: { requestId: "r1", decided: "allow" } }] }))).toBeUndefined();
  });

  it("leaves out the focused pane of the active tab only while the window has the focus", () => {
    const a = chat("a", { blocks: [approval] });
    const b = chat("b", { blocks: [approval], inboxAsk: {} });
    const tab = createSessionTab("a");
    expect(sessionsNeedingUser([a, b], tab.id, [tab], true)).toEqual([]);
    expect(sessionsNeedingUser([a, b], tab.id, [tab], false).map((i) => i.session.id)).toEqual(["a"]);
    expect(sessionsNeedingUser([a], "other", [tab], true).map((i) => i.session.id)).toEqual(["a"]);
  });
});

describe("checkouts and runs", () => {
  it("describes the main checkout and a worktree", () => {
    expect(checkoutDescriptor("/work/app/", "/work/app")).toEqual({ id: "checkout:/work/app", projectCwd: "/work/app", checkoutCwd: "/work/app", kind: "main" });
    expect(sessionCheckout(chat("a", { worktreeCwd: "/wt/app-fix", branch: "fix" }))).toEqual({ id: "checkout:/wt/app-fix", projectCwd: "/work/app", checkoutCwd: "/wt/app-fix", kind: "worktree", branch: "fix" });
  });

  it("upgrades a version 1 run to its main checkout and shared tasks, marking a paused run's failed tasks", () => {
    const error = "Parser reported a write outside its assignment: src/lex.rs";
    const run: OrchestrationRun = {
      cwd: "/work/app/",
      status: "paused",
      error,
      tasks: [
        { id: "t1", title: "Parser", status: "failed", error, lastDispatchId: "d1" },
        { id: "t2", title: "Docs", status: "failed", error, lastDispatchId: "d2" },
        { id: "t3", title: "Tests", status: "failed", error: "other", workspacePolicy: "isolated-child" },
      ],
      dispatches: [{ id: "d0", state: "done" }, { id: "d1", state: "running" }, { id: "d2", state: "running" }],
    };
    const up = upgradeOrchestrationRun(run);
    expect(up).toMatchObject({ version: 2, cwd: "/work/app", workspace: { kind: "main", projectCwd: "/work/app", checkoutCwd: "/work/app" } });
    expect(up.tasks.map((t) => [t.status, t.delivered, t.workspacePolicy])).toEqual([
      ["blocked", false, "shared"],
      ["interrupted", true, "shared"],
      ["failed", undefined, "isolated-child"],
    ]);
    expect(up.dispatches.map((d) => d.state)).toEqual(["done", "blocked", "interrupted"]);
    // A version 2 run's tasks default to their own worktrees.
    expect(upgradeOrchestrationRun({ ...run, version: 2, status: "running" }).tasks[0]).toMatchObject({ status: "failed", workspacePolicy: "isolated-child" });
  });
});
