import { describe, expect, it } from "vitest";
import { INTERRUPT_NOTICE } from "../shell";
import { leafIds } from "./model";
import { newSession, type Session } from "./sessions";
import { buildWorkspaceSnapshot, keepsStoredTab, readEntry, readWorkspaceSnapshot, restoreWorkspace, serializeWorkspaceSnapshot } from "./snapshot";

const rec = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  cwd: "/p",
  harness: "claude",
  model: "m",
  modelSettings: {},
  runtimeMode: "supervised",
  title: "",
  ...extra,
});
const leafTab = (id: string, leaf: string, extra: Record<string, unknown> = {}) => ({
  kind: "session",
  id,
  layout: { type: "leaf", id: leaf },
  focusedId: leaf,
  editorPanes: [],
  terminalPanes: [],
  ...extra,
});
const snap = (extra: Record<string, unknown>) => ({
  tabs: [leafTab("t1", "s1")],
  sessions: [rec("s1")],
  activeTabId: "t1",
  projectCwd: "/p",
  projectTerminals: [],
  projectReturnTargets: [],
  ...extra,
});
const file = (id: string, extra: Record<string, unknown> = {}) => ({ id, path: "/p/" + id, cwd: "/p", ...extra });
const terminal = (id: string) => ({ id, path: "p", cwd: "/p", terminal: true });
const dock = (path: string, extra: Record<string, unknown> = {}) => ({
  projectPath: path,
  side: "bottom",
  size: 300,
  open: true,
  pane: { id: "dp" + path, files: [terminal("x" + path)], activeFileId: "x" + path },
  ...extra,
});

describe("reading a snapshot", () => {
  it.each<[string, unknown, (s: ReturnType<typeof readWorkspaceSnapshot>) => unknown, unknown]>([
    ["not an object gives nothing", "[]", (s) => s, null],
    ["tabs not a list gives nothing", { tabs: {}, activeTabId: "" }, (s) => s, null],
    [
      "a tab naming a failed pane is dropped",
      snap({
        tabs: [
          leafTab("t1", "s1"),
          leafTab("t2", "pane", { editorPanes: [{ id: "pane", files: [{ id: "bad" }], activeFileId: "bad" }] }),
        ],
      }),
      (s) => s!.tabs.map((t) => t.id),
      ["t1"],
    ],
    [
      "a pane missing from the lists does not drop its tab",
      snap({ tabs: [leafTab("t1", "s1"), leafTab("t2", "ghost-pane")] }),
      (s) => s!.tabs.map((t) => t.id),
      ["t1", "t2"],
    ],
    [
      "a split with one valid child fails its tab",
      snap({
        tabs: [leafTab("t1", "s1"), { ...leafTab("t2", "a"), layout: { type: "split", id: "x", dir: "right", children: [{ type: "leaf", id: "a" }, { type: "leaf" }], sizes: [0.5, 0.5] } }],
      }),
      (s) => s!.tabs.map((t) => t.id),
      ["t1"],
    ],
    [
      "a size count mismatch gives equal sizes; a match is kept as stored",
      snap({
        tabs: [
          { ...leafTab("t1", "a"), layout: { type: "split", id: "x", dir: "right", children: [{ type: "leaf", id: "a" }, { type: "leaf", id: "b" }, { type: "bogus" }], sizes: [0.2, 0.3, 0.5] } },
          { ...leafTab("t2", "c"), layout: { type: "split", id: "y", dir: "down", children: [{ type: "leaf", id: "c" }, { type: "leaf", id: "d" }], sizes: [0.2, 0.3] } },
        ],
      }),
      (s) => s!.tabs.map((t) => (t.layout as { sizes: number[] }).sizes),
      [[0.5, 0.5], [0.2, 0.3]],
    ],
    [
      "docks of one folder merge; 10000 on the bottom reads 560; no size reads 220",
      snap({ projectTerminals: [dock("/p/", { size: 10000 }), dock("/p", { open: false }), dock("/q", { size: undefined })] }),
      (s) => s!.projectTerminals.map((d) => [d.projectPath, d.size, d.pane.files.length, d.open]),
      [["/p", 560, 2, true], ["/q", 220, 1, true]],
    ],
    [
      "inbox questions vanish with the tab that showed only them",
      snap({ tabs: [leafTab("t1", "s1"), leafTab("t2", "ask")], sessions: [rec("s1"), rec("ask", { inboxAsk: { q: 1 } })], activeTabId: "t2" }),
      (s) => [s!.tabs.map((t) => t.id), s!.sessions.map((x) => x.id), s!.activeTabId],
      [["t1"], ["s1"], "t1"],
    ],
    [
      "unknown harness or runtime mode drops the record; %3A drive colons are repaired",
      snap({ sessions: [rec("a", { harness: "gpt" }), rec("b", { runtimeMode: "yolo" }), rec("c", { cwd: "/C%3a/work", harness: "command-code" })] }),
      (s) => s!.sessions.map((x) => [x.id, x.cwd]),
      [["c", "/C:/work"]],
    ],
    [
      "return targets name their tab by paneId, else tabId",
      snap({ projectReturnTargets: [{ projectPath: "/p", paneId: "s1", tabId: "t1" }, { projectPath: "/q", tabId: " t1 " }, { projectPath: "", tabId: "t1" }] }),
      (s) => s!.projectReturnTargets,
      [{ projectPath: "/p", tabId: "s1" }, { projectPath: "/q", tabId: "t1" }],
    ],
  ])("%s", (_name, value, pick, expected) => {
    expect(pick(readWorkspaceSnapshot(value))).toEqual(expected);
  });
});

describe("reading an entry", () => {
  it.each<[string, Record<string, unknown>, unknown]>([
    ["a malformed plan is dropped from the entry", file("a", { plan: { sessionId: "" } }), file("a")],
    ["a malformed commit drops the entry", file("a", { commit: { sha: " " } }), null],
    ["a 250-character task title is cut to 200", file("a", { task: { taskId: "t", title: "x".repeat(250) } }), { ...file("a"), task: { taskId: "t", title: "x".repeat(200) } }],
    ["an empty task title reads Task", file("a", { task: { taskId: "t", title: "  " } }), { ...file("a"), task: { taskId: "t", title: "Task" } }],
    ["a task mixed with a commit is dropped", file("a", { task: { taskId: "t", title: "x" }, commit: { sha: "a", shortSha: "a", subject: "" } }), null],
    ["a diff makes a review", file("a", { diff: { path: " x ", kind: "staged" } }), { ...file("a"), review: true, diff: { path: "x", kind: "staged" } }],
    ["a focus kind without changes is dropped", file("a", { focusKind: "staged" }), null],
    ["a foreground process is never kept", file("a", { terminal: true, foreground: "vim" }), { ...file("a"), terminal: true }],
    [
      "a remote file is rebuilt under its project's environment",
      file("a", { path: "/src/x.ts", cwd: "/src", projectCwd: "remote://env1/src", remoteFile: { machineId: "m", projectId: "p", relativePath: "x.ts" } }),
      { id: "a", path: "remote://env1/src/x.ts", cwd: "remote://env1/src", projectCwd: "remote://env1/src", remoteFile: { machineId: "m", projectId: "p", relativePath: "x.ts" } },
    ],
  ])("%s", (_name, value, expected) => {
    expect(readEntry(value)).toEqual(expected);
  });
});

describe("building and restoring", () => {
  const session = (id: string, extra: Partial<Session> = {}): Session => ({ ...newSession({ id, cwd: "/p" }), ...extra });

  it("a built snapshot reads back to the same text", () => {
    const sessions = [session("s1", { title: "One" }), session("s2")];
    const tabs = [
      { kind: "session" as const, id: "t1", layout: { type: "split" as const, id: "x", dir: "right" as const, children: [{ type: "leaf" as const, id: "s1" }, { type: "leaf" as const, id: "s2" }], sizes: [0.3, 0.7] }, focusedId: "s2", editorPanes: [], terminalPanes: [] },
    ];
    const built = buildWorkspaceSnapshot(tabs, sessions, "t1", " /p ", new Map([["/p", "t1"]]), [], "left");
    expect(built).toMatchObject({ projectCwd: "/p", lastDockSide: "left", projectReturnTargets: [{ projectPath: "/p", tabId: "t1" }] });
    const text = serializeWorkspaceSnapshot(built);
    expect(serializeWorkspaceSnapshot(readWorkspaceSnapshot(JSON.parse(text))!)).toBe(text);
  });

  it("a keep-tab test leaves out tabs and the sessions only they show", () => {
    const tabs = [
      { kind: "session" as const, id: "t1", layout: { type: "leaf" as const, id: "s1" }, focusedId: "s1", editorPanes: [], terminalPanes: [] },
      { kind: "session" as const, id: "t2", layout: { type: "leaf" as const, id: "s2" }, focusedId: "s2", editorPanes: [], terminalPanes: [] },
    ];
    const built = buildWorkspaceSnapshot(tabs, [session("s1"), session("s2")], "t2", "/p", undefined, undefined, undefined, (t) => t.id === "t1");
    expect([built.tabs.map((t) => t.id), built.sessions.map((s) => s.id), built.activeTabId]).toEqual([["t1"], ["s1"], "t1"]);
  });

  it("an ephemeral session is left out, so a run cut off by a quit never comes back in a tab", () => {
    const tabs = [{ kind: "session" as const, id: "t1", layout: { type: "leaf" as const, id: "s1" }, focusedId: "s1", editorPanes: [], terminalPanes: [] }];
    const run = { ...session("run", { busy: true }), ephemeral: true } as Session;
    expect(buildWorkspaceSnapshot(tabs, [session("s1"), run], "t1", "/p").sessions.map((s) => s.id)).toEqual(["s1"]);
  });

  it("a leaf missing everywhere becomes an empty cursor session; an unshown in-flight one gets a tab at the end", () => {
    const stored = snap({ tabs: [leafTab("t1", "s1"), leafTab("t2", "lost")] });
    const loaded = new Map([["run", session("run", { busy: true, blocks: [{ id: "u", role: "user", text: "hi" }] })]]);
    const restored = restoreWorkspace(stored, loaded, new Set(["run"]))!;
    const lost = restored.sessions.find((s) => s.id === "lost")!;
    expect([lost.harness, lost.cwd, lost.title, lost.runtimeMode]).toEqual(["cursor", "/p", "", "supervised"]);
    expect(restored.tabs.map((t) => leafIds(t.layout)[0])).toEqual(["s1", "lost", "run"]);
    const run = restored.sessions.find((s) => s.id === "run")!;
    expect([run.busy, run.blocks[run.blocks.length - 1].text]).toEqual([false, INTERRUPT_NOTICE]);
  });

  it("an in-flight worker of an orchestration run comes back without a tab of its own", () => {
    const stored = snap({ tabs: [leafTab("t1", "lead")] });
    const loaded = new Map([
      ["lead", session("lead", { busy: true })],
      ["worker", session("worker", { busy: true, orchestrationLeadId: "lead" })],
    ]);
    const restored = restoreWorkspace(stored, loaded, new Set(["lead", "worker"]))!;
    expect(restored.tabs.map((t) => leafIds(t.layout)[0])).toEqual(["lead"]);
    expect(restored.sessions.find((s) => s.id === "worker")!.busy).toBe(false);
  });

  it("a tab working in another worktree of its project is stored and comes back after a restart, idle", () => {
    const worktree = "/p/.orvex/worktrees/lead";
    const sessions = [
      session("main"),
      session("lead", { worktreeCwd: worktree, title: "Lead" }),
      session("gone", { worktreeCwd: "/p/.orvex/worktrees/old", worktreeRemoved: true }),
      session("worker", { worktreeCwd: "/p/.orvex/worktrees/w1", orchestrationLeadId: "lead" }),
      session("far", { cwd: "remote://host/p", worktreeCwd: "remote://host/w" }),
      session("plain-worktree", { worktreeCwd: "/p/.orvex/worktrees/fix" }),
    ];
    const tab = (id: string) => ({ kind: "session" as const, id: "t-" + id, layout: { type: "leaf" as const, id }, focusedId: id, editorPanes: [], terminalPanes: [] });
    const cases: [string, boolean][] = [
      ["main", true],
      ["lead", true],
      ["gone", false],
      ["worker", false],
      ["far", true],
      ["plain-worktree", true],
    ];
    for (const [id, kept] of cases) expect([id, keepsStoredTab(tab(id), sessions)]).toEqual([id, kept]);
    const keep = (t: Parameters<typeof keepsStoredTab>[0]) => keepsStoredTab(t, sessions);
    const built = buildWorkspaceSnapshot(cases.map(([id]) => tab(id)), sessions, "t-lead", "/p", undefined, undefined, undefined, keep);
    const restored = restoreWorkspace(JSON.parse(serializeWorkspaceSnapshot(built)), new Map(), new Set())!;
    expect(restored.tabs.map((t) => t.id)).toEqual(["t-main", "t-lead", "t-far", "t-plain-worktree"]);
    expect(restored.activeTabId).toBe("t-lead");
    expect(restored.sessions.find((s) => s.id === "lead")).toMatchObject({ cwd: "/p", worktreeCwd: worktree, title: "Lead", busy: false });
  });

  it("a new chat's handoff card and starting text come back, also onto a stored session", () => {
    const card = { from: "codex", to: "claude", brief: "User: hi", request: "hi", files: 2, kind: "continue", status: "preparing", jobId: "card-1" };
    const tabs = [leafTab("t1", "h"), leafTab("t2", "f")];
    const sessions = [session("h", { handoffCard: card }), session("f", { composerSeed: "Conversation so far:\n\nUser: hi" })];
    const stored = JSON.parse(serializeWorkspaceSnapshot(buildWorkspaceSnapshot(tabs as never, sessions, "t1", "/p")));
    // The fork is in the session store (it has messages), which keeps no starting text.
    const loaded = new Map([["f", session("f", { blocks: [{ id: "u", role: "user", text: "hi" }] })]]);
    const restored = restoreWorkspace(stored, loaded, new Set())!;
    const byId = new Map(restored.sessions.map((s) => [s.id, s]));
    // A card whose writer was lost with the window is ready with the quick card it carried.
    expect(byId.get("h")!.handoffCard).toEqual({ from: "codex", to: "claude", brief: "User: hi", request: "hi", files: 2, kind: "continue" });
    expect(byId.get("f")).toMatchObject({ composerSeed: "Conversation so far:\n\nUser: hi", blocks: [{ id: "u" }] });
    // A malformed card is dropped.
    const bad = { ...stored, sessions: stored.sessions.map((r: Record<string, unknown>) => ({ ...r, handoffCard: { from: "codex", to: "nobody", brief: 1 } })) };
    expect(restoreWorkspace(bad, new Map(), new Set())!.sessions.map((s) => s.handoffCard)).toEqual([undefined, undefined]);
  });

  it("a snapshot that is not one restores nothing", () => {
    expect(restoreWorkspace(42, new Map(), new Set())).toBeNull();
  });
});
