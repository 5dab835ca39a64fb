import { describe, expect, it } from "vitest";
import { useFakeBridge } from "../../harness/testing/fakeBridge";
import { buildCatalog } from "./mobileBridge";
import { linkPreviewModePref } from "../../settings";
import type { TranscriptBlock } from "../../transcript/reducer";
import { saveProviderAccount, usageLimitStatus, type UsageLimitSession } from "../../usage";
import { newSession, type Session } from "../../workspace";
import { mobileConversationView, stampAt, type OrvoContext } from "./conversationView";
import { mobileSessionCommand, questionReply, type SessionCommandDeps } from "./sessionCommands";
import { lookUpFile } from "./projectViews";

const block = (b: Partial<TranscriptBlock> & { id: string; role: TranscriptBlock["role"] }): TranscriptBlock => ({ text: "", ...b });
const typeOf = (item: unknown) => (item as { type?: string }).type;

describe("question replies from the phone", () => {
  const pick = { id: "q1", question: "Which colour?", options: [{ id: "red", label: "Red" }, { id: "blue", label: "Blue" }] };
  const withOther = { ...pick, options: [...pick.options, { id: "other", label: "Other" }] };
  const open = { id: "q1", question: "Any notes?", options: [] };
  const custom = { ...pick, allowCustom: true };

  it.each([
    ["a label in another case picks its option", [pick], " blue ", { kind: "answered", answers: { q1: ["blue"] } }],
    ["free text takes the question's Other option", [withOther], "green", { kind: "answered", answers: { q1: ["other"] }, custom: { q1: "green" } }],
    ["free text is the answer of an open question", [open], "none", { kind: "answered", answers: { q1: [] }, custom: { q1: "none" } }],
    ["free text where custom answers are allowed", [custom], "green", { kind: "answered", answers: { q1: ["__custom__"] }, custom: { q1: "green" } }],
  ])("%s", (_name, questions, text, reply) => {
    expect(questionReply({ questions }, { kind: "text", text })).toEqual(reply);
  });

  it.each([
    ["text for several questions", [pick, { ...pick, id: "q2" }], { kind: "text", text: "Red" }, "Open the chat to answer these questions"],
    ["text that matches no choice", [pick], { kind: "text", text: "green" }, "This question needs one of its choices: open the chat to answer it"],
    ["blank text", [pick], { kind: "text", text: "   " }, "Choose an answer or skip the question"],
    ["text over 10,000 characters", [open], { kind: "text", text: "x".repeat(10_001) }, "Choose an answer or skip the question"],
    ["an unknown kind", [pick], { kind: "maybe" }, "Choose an answer or skip the question"],
  ])("%s is refused", (_name, questions, reply, message) => {
    expect(() => questionReply({ questions }, reply)).toThrow(message);
  });

  it("drops option ids the question does not have and keeps skipping", () => {
    expect(questionReply({ questions: [pick] }, { kind: "answered", answers: { q1: ["red", "purple", 3], q9: ["x"] } })).toEqual({ kind: "answered", answers: { q1: ["red"] } });
    expect(questionReply({ questions: [pick] }, { kind: "skipped" })).toEqual({ kind: "skipped" });
  });
});

describe("usage-limit commands", () => {
  const HOUR = 3_600_000;
  const limited = (change: Partial<Session> = {}): Session => ({
    ...newSession({ id: "s1", cwd: "/p" }),
    blocks: [block({ id: "u1", role: "user", text: "go" })],
    usageLimit: { resetsAt: Date.now() + HOUR, resumeAtReset: false },
    ...change,
  });
  const tokenOf = (s: Session) => usageLimitStatus(s as UsageLimitSession)!.token;

  function deps(session: Session, resumed: boolean[] = [], resumes = true) {
    let current = session;
    const out: SessionCommandDeps & { current(): Session } = {
      folders: () => ["/p"],
      worktrees: async () => [],
      files: async () => [],
      sessions: () => [current],
      loadSession: async () => current,
      addSession: () => undefined,
      updateSession: (_id, change) => (current = change(current)),
      saveSession: async () => undefined,
      orvoSession: async () => null,
      publish: async () => undefined,
      resumeUsage: () => (resumed.push(true), resumes),
      setResumeAtReset: (_id, on) => (current = { ...current, usageLimit: { ...current.usageLimit!, resumeAtReset: on } }),
      current: () => current,
    };
    return out;
  }
  const run = (d: SessionCommandDeps, method: string, params: Record<string, unknown>) => mobileSessionCommand(d, method, { conversationId: "s1", ...params }, "c1");

  it("turns the continuation at reset on with the current token only", async () => {
    const s = limited();
    const d = deps(s);
    await expect(run(d, "session.resumeUsageAtReset", { token: tokenOf(s), enabled: "yes" })).rejects.toThrow("Choose whether to resume at reset");
    await expect(run(d, "session.resumeUsageAtReset", { token: "old", enabled: true })).rejects.toThrow("This session changed. Wait for it to refresh and try again.");
    await expect(run(d, "session.resumeUsageAtReset", { token: tokenOf(s), enabled: true })).resolves.toEqual({ sessionId: "s1" });
    expect(d.current().usageLimit?.resumeAtReset).toBe(true);
  });

  it("continues only after the reset, and says when the desktop could not", async () => {
    const ahead = limited();
    const waiting = deps(ahead);
    await expect(run(waiting, "session.resumeUsage", { token: tokenOf(ahead) })).rejects.toThrow(/^Resets .* · in .*\. Enable Resume at reset or try again after the allowance resets\.$/);

    const passed = limited({ usageLimit: { resetsAt: Date.now() - HOUR } });
    const resumed: boolean[] = [];
    await expect(run(deps(passed, resumed), "session.resumeUsage", { token: tokenOf(passed) })).resolves.toEqual({ sessionId: "s1" });
    expect(resumed).toHaveLength(1);
    await expect(run(deps(passed, [], false), "session.resumeUsage", { token: tokenOf(passed) })).rejects.toThrow("Desktop could not continue this session. Check it on desktop and try again.");
  });

  it.each([
    ["no limit", { usageLimit: undefined }, "This session is no longer paused by a usage limit"],
    ["a busy session", { busy: true, usageLimit: { resetsAt: 1 } }, "This session cannot continue right now. Check it on desktop and try again."],
    ["a removed working copy", { worktreeRemoved: true }, "Session is no longer available"],
  ])("refuses %s", async (_name, change, message) => {
    const s = limited(change as Partial<Session>);
    await expect(run(deps(s), "session.resumeUsage", { token: s.usageLimit ? tokenOf(s) : "" })).rejects.toThrow(message);
  });

  it("shows the limit's state in the conversation view", () => {
    const s = limited({ usageLimit: {} });
    expect(mobileConversationView("s1", s, { tail: 3 }).usageLimit).toMatchObject({ token: tokenOf(s), resetsAt: null, resetLabel: "Reset time unknown", canResume: true, canAutoResume: false });
  });
});

describe("starting a session from the phone", () => {
  const deps: SessionCommandDeps = {
    folders: () => ["/p"],
    worktrees: async () => [{ path: "/p", main: true }, { path: "/p-wt/fix", branch: "fix" }],
    files: async () => [],
    sessions: () => [],
    loadSession: async () => null,
    addSession: () => undefined,
    updateSession: () => undefined,
    saveSession: async () => undefined,
    orvoSession: async () => null,
    publish: async () => undefined,
  };
  const start = (params: Record<string, unknown>) => mobileSessionCommand(deps, "session.start", { projectId: encodeURIComponent("/p"), sessionId: "new-1", text: "hi", ...params }, "c1");

  it.each([
    ["an account for a harness without accounts", { harness: "opencode", model: "opencode:x", providerAccountId: "work" }, "This provider does not support account switching"],
    ["an account that is gone", { harness: "claude", model: "claude:sonnet-4.6", providerAccountId: "gone" }, "Account is no longer available. Choose another account in the model picker."],
    ["an unknown project", { projectId: "elsewhere" }, "Project is no longer available"],
    ["no session id", { sessionId: "" }, "Missing mobile session ID"],
    ["eleven attachments", { attachments: Array.from({ length: 11 }, (_, i) => ({ name: `f${i}`, data: "" })) }, "Attach up to 10 files"],
    ["a worktree the project does not list", { worktreePath: "/elsewhere" }, "That worktree is no longer available"],
    ["the project's main worktree", { worktreePath: "/p" }, "That worktree is no longer available"],
  ])("refuses %s", async (_name, params, message) => {
    saveProviderAccount({ id: "work", provider: "claude", label: "Work" });
    await expect(start(params)).rejects.toThrow(message);
  });

  it.each([
    ["an existing worktree", { worktreePath: "/p-wt/fix/" }, { worktreeCwd: "/p-wt/fix", branch: "fix" }],
    ["a new worktree", { workspaceMode: "worktree" }, { workspaceMode: "worktree", worktreeBase: "HEAD" }],
    ["a chosen account and model", { harness: "claude", model: "claude:opus-4.6", providerAccountId: "work" }, { harness: "claude", model: "claude:opus-4.6", providerAccountId: "work" }],
  ])("makes the new session in %s", async (_name, params, expected) => {
    saveProviderAccount({ id: "work", provider: "claude", label: "Work" });
    const added: Session[] = [];
    // No turn driver runs here: the session is made, then the start is refused.
    await expect(mobileSessionCommand({ ...deps, addSession: (s) => added.push(s) }, "session.start", { projectId: encodeURIComponent("/p"), sessionId: "new-2", text: "hi", ...params }, "c2")).rejects.toThrow(
      "Desktop could not start this session",
    );
    expect(added[0]).toMatchObject({ id: "new-2", cwd: "/p", ...expected });
  });
});

describe("turn headers", () => {
  it("fold the turn's work and the prose between it into the header's entries", () => {
    const s = {
      ...newSession({ id: "s1", cwd: "/p" }),
      blocks: [
        block({ id: "u", role: "user", text: "fix it", startedAt: 1000 }),
        block({ id: "t1", role: "tool", tool: { title: "Read a.ts", kind: "read", status: "completed" } }),
        block({ id: "p", role: "assistant", text: "Now the test." }),
        block({ id: "t2", role: "tool", tool: { title: "Edit a.test.ts", kind: "edit", status: "completed" } }),
        block({ id: "a", role: "assistant", text: "Done.", durationMs: 900 }),
      ],
    };
    const items = mobileConversationView("s1", s, { tail: 3 }).turns[0].items as Record<string, unknown>[];
    expect(items.map(typeOf)).toEqual(["user", "header", "text"]);
    const entries = items[1].entries as Record<string, unknown>[];
    expect(entries.map((e) => [e.type, e.type === "prose" ? e.text : "phase"])).toEqual([["phase", "phase"], ["prose", "Now the test."], ["phase", "phase"]]);
    expect(items[2]).toMatchObject({ id: "a", text: "Done." });
  });

  it("name a finished turn's work when the turn has no duration", () => {
    const s = {
      ...newSession({ id: "s1", cwd: "/p" }),
      blocks: [block({ id: "u", role: "user", text: "look" }), block({ id: "t1", role: "tool", tool: { title: "Read a.ts", kind: "read", status: "completed" } })],
    };
    const header = mobileConversationView("s1", { ...s, model: "claude:claude-next-1" }, { tail: 3 }).turns[0].items.find((i) => typeOf(i) === "header") as Record<string, unknown>;
    expect(header.durationMs).toBeNull();
    // A turn that recorded no model shows the session's, by name.
    expect(header.model).toBe("claude-next-1");
    expect(typeof header.label === "string" && header.label.length > 0).toBe(true);
  });
});

describe("orvo conversations", () => {
  const liveLaunch = { ...newSession({ id: "app-2", cwd: "/work/site" }), title: "Fix the site", busy: true };
  const orvo: OrvoContext = { name: "Pip", liveSession: (id) => (id === "app-2" ? liveLaunch : undefined) };

  it("show no activity, waiting approvals as notices and the launched sessions after their item", () => {
    const s = {
      ...newSession({ id: "orvo-s", cwd: "/p" }),
      blocks: [
        block({ id: "u", role: "user", text: "fix both", startedAt: 1000 }),
        block({ id: "t1", role: "tool", tool: { title: "Read plan.md", kind: "read", status: "completed" } }),
        block({ id: "t2", role: "approval", tool: { title: "rm -rf build", kind: "execute" }, approval: { requestId: "7" } } as Partial<TranscriptBlock> & { id: string; role: "approval" }),
        block({
          id: "a",
          role: "assistant",
          text: "Started them.",
          durationMs: 500,
          orvoSpawnedSessions: [
            { sessionId: "app-1", cwd: "/work/api", title: "Fix the API", harness: "codex", model: "gpt" },
            { sessionId: "app-2", cwd: "/work/site", title: "Site", harness: "claude", model: "sonnet" },
          ],
        }),
      ],
    };
    const turn = mobileConversationView("orvo:pip", s as Session, { tail: 3, orvo }).turns[0];
    const items = turn.items as Record<string, unknown>[];
    expect(items.map(typeOf)).not.toContain("work");
    expect(items.find((i) => i.type === "notice")).toMatchObject({ text: "Waiting for approval on desktop: rm -rf build" });
    expect(items.find((i) => i.type === "header")).toMatchObject({ harness: "Pip", model: "Pip" });
    expect(typeOf(items[items.length - 1])).toBe("sessions");
    expect(items[items.length - 1].sessions).toEqual([
      { id: "app-1", projectId: encodeURIComponent("/work/api"), project: "api", title: "Fix the API", harness: "codex", state: "done" },
      { id: "app-2", projectId: encodeURIComponent("/work/site"), project: "site", title: "Fix the site", harness: "claude", state: "working" },
    ]);
    expect(turn.stampAt).toBe(1000);
  });

  it.each([
    ["an answered question", { pendingQuestion: { requestId: "q", questions: [] } }, "Waiting for answers…"],
    ["two background tasks", { backgroundTasks: [{}, {}] }, "Waiting for 2 background tasks…"],
  ])("label a live turn waiting for %s", (_name, change, label) => {
    const s = { ...newSession({ id: "orvo-s", cwd: "/p" }), busy: true, blocks: [block({ id: "u", role: "user", text: "go", startedAt: 1 }), block({ id: "a", role: "assistant", text: "On it." })], ...change };
    const header = mobileConversationView("orvo:pip", s as Session, { tail: 3, orvo }).turns[0].items.find((i) => typeOf(i) === "header");
    expect(header).toMatchObject({ live: true, label });
  });

  it("count a turn's time over all of its prompts", () => {
    const s = {
      ...newSession({ id: "orvo-s", cwd: "/p" }),
      blocks: [
        block({ id: "u1", role: "user", text: "first", startedAt: 1_000, durationMs: 400 }),
        block({ id: "a1", role: "assistant", text: "one" }),
        block({ id: "u2", role: "user", text: "Session finished", startedAt: 2_000, durationMs: 600, internal: true, appRequestId: "orvo-completion-1" }),
        block({ id: "a2", role: "assistant", text: "two" }),
      ],
    };
    const turns = mobileConversationView("orvo:pip", s as Session, { tail: 3, orvo }).turns;
    expect(turns).toHaveLength(1);
    expect(turns[0].items.find((i) => typeOf(i) === "header")).toMatchObject({ durationMs: 1000 });
    // It ends with its last prompt's run.
    expect(turns[0]).toMatchObject({ footer: true, completedAt: 2_600 });
  });

  it("give a habit's post a turn of its own, named after the habit and ended at the habit's time, while the prompt before it stays live", () => {
    const s = {
      ...newSession({ id: "orvo-s", cwd: "/p" }),
      busy: true,
      blocks: [
        block({ id: "u", role: "user", text: "plan my day", startedAt: 10_000 }),
        block({ id: "a", role: "assistant", text: "Looking", streaming: true }),
        block({ id: "h1", role: "assistant", text: "Three new issues overnight.", orvoHabit: { id: "hb", name: "Morning digest", at: 4_000_000 } }),
        block({ id: "h2", role: "approval", tool: { title: "git fetch", kind: "execute" }, approval: { requestId: "3" }, orvoHabit: { id: "hb", name: "Morning digest", at: 4_010_000 } }),
      ],
    };
    const turns = mobileConversationView("orvo:pip", s as Session, { tail: 3, orvo }).turns;
    expect(turns.map((t) => t.id)).toEqual(["u", "h1", "h2"]);
    const [prompt, post, relayed] = turns.map((t) => t.items as Record<string, unknown>[]);
    expect(prompt.find((i) => i.type === "header")).toMatchObject({ live: true });
    expect(turns[0].footer).toBeUndefined();
    expect(post.map(typeOf)).toEqual(["header", "text"]);
    expect(post[0]).toMatchObject({ live: false, label: "Morning digest", startedAt: 4_000_000, harness: "Pip", model: "Pip" });
    expect(turns[1]).toMatchObject({ footer: true, completedAt: 4_000_000, copyText: "Three new issues overnight.", stampAt: 4_000_000 });
    expect(relayed[0]).toMatchObject({ type: "header", label: "Morning digest", startedAt: 4_010_000 });
    expect(relayed[1]).toMatchObject({ type: "notice", text: "Waiting for approval on desktop: git fetch" });
    expect(turns[2]).toMatchObject({ footer: true, completedAt: 4_010_000 });
    expect(turns[2].stampAt).toBeUndefined();
  });

  it("put a reply that is only a reaction on the message it answers, with neither header nor footer", () => {
    const s = {
      ...newSession({ id: "orvo-s", cwd: "/p" }),
      blocks: [block({ id: "u", role: "user", text: "thanks!", startedAt: 1_000, durationMs: 300 }), block({ id: "a", role: "assistant", text: "<reaction>👍</reaction>" })],
    };
    const [turn] = mobileConversationView("orvo:pip", s as Session, { tail: 3, orvo }).turns;
    expect(turn.items).toEqual([expect.objectContaining({ type: "user", id: "u", reaction: "👍" })]);
    expect(turn.footer).toBeUndefined();
    // Outside an orvo's chat the same reply is ordinary prose.
    expect(mobileConversationView("orvo-s", s as Session, { tail: 3 }).turns[0].items.map(typeOf)).toEqual(["user", "header", "text"]);
  });

  it.each([
    ["the first turn", null, 5_000, 5_000],
    ["less than an hour later on the same day", Date.UTC(2026, 0, 5, 10), Date.UTC(2026, 0, 5, 10, 30), null],
    ["more than an hour later", Date.UTC(2026, 0, 5, 10), Date.UTC(2026, 0, 5, 11, 1), Date.UTC(2026, 0, 5, 11, 1)],
    ["a turn without a start", 5_000, null, null],
  ])("stamp %s", (_name, previous, start, stamp) => {
    expect(stampAt(previous, start)).toBe(stamp);
  });
});

describe("the catalog", () => {
  const fake = useFakeBridge(() => localStorage.clear());

  it("names the account only where a harness has several, shows worktrees that remain and the link preview choices", async () => {
    const bridge = fake();
    saveProviderAccount({ id: "work", provider: "claude", label: "Work" });
    linkPreviewModePref.save("always");
    bridge.handle("session_list_by_project", () => [
      { id: "stored-wt", cwd: "/p", harness: "claude", runtimeMode: "supervised", title: "In a worktree", model: "claude:sonnet-4.6", updatedAt: 5, providerAccountId: "work", worktreeCwd: "/p-wt/a", branch: "a" },
      { id: "stored-gone", cwd: "/p", harness: "claude", runtimeMode: "supervised", updatedAt: 4, worktreeCwd: "/p-wt/b", worktreeRemoved: true, branch: "b" },
      { id: "stored-codex", cwd: "/p", harness: "codex", runtimeMode: "supervised", updatedAt: 3, model: "codex:gpt-9-preview" },
      { id: "stored-other", cwd: "/p", harness: "opencode", runtimeMode: "supervised", updatedAt: 1, model: "anthropic/claude-next" },
      { id: "archived", cwd: "/p", harness: "claude", runtimeMode: "supervised", updatedAt: 2, archived: true },
    ]);
    const live = { ...newSession({ id: "live", cwd: "/p", harness: "claude" }), busy: false, backgroundTasks: [{}] };
    const catalog = await buildCatalog({ sessions: () => [live] }, ["/p"], []);
    const byId = Object.fromEntries(catalog.sessions.map((s) => [s.id as string, s]));
    expect(Object.keys(byId).sort()).toEqual(["live", "stored-codex", "stored-gone", "stored-other", "stored-wt"]);
    // Models the registry does not list go by their tool's own id, as the desktop shows them.
    expect(byId["stored-codex"]).toMatchObject({ model: "codex:gpt-9-preview", modelName: "gpt-9-preview" });
    expect(byId["stored-other"]).toMatchObject({ modelName: "anthropic/claude-next" });
    expect(byId["stored-wt"]).toMatchObject({ accountName: "Work", worktreePath: "/p-wt/a", branch: "a", modelName: expect.not.stringContaining("claude:") });
    expect(byId["stored-gone"]).toMatchObject({ branch: "", accountName: expect.any(String) });
    expect(byId["stored-gone"].worktreePath).toBeUndefined();
    expect(byId["stored-codex"].accountName).toBeUndefined();
    expect(byId.live).toMatchObject({ live: true, busy: true });
    expect(catalog.projects[0]).toMatchObject({ id: encodeURIComponent("/p"), machine: "Desktop", defaultHarness: expect.any(String), defaultRuntimeMode: "supervised" });
    expect(catalog.linkPreviews).toMatchObject({ mode: "always" });
  });
});

describe("the catalog's sessions", () => {
  const fake = useFakeBridge(() => localStorage.clear());

  it("leave out hidden and lead-run ones, and a live session replaces its stored entry with what it waits for", async () => {
    fake().handle("session_list_by_project", () => [
      { id: "hidden", cwd: "/p", harness: "claude", runtimeMode: "supervised", updatedAt: 9, sidebarHidden: true },
      { id: "under-lead", cwd: "/p", harness: "claude", runtimeMode: "supervised", updatedAt: 8, orchestrationLeadId: "lead" },
      { id: "lead", cwd: "/p", harness: "claude", runtimeMode: "supervised", updatedAt: 7, orchestrationLeadId: "lead" },
      { id: "asks", cwd: "/p", harness: "claude", runtimeMode: "supervised", title: "Stored title", updatedAt: 6 },
      { id: "wonders", cwd: "/p", harness: "claude", runtimeMode: "supervised", updatedAt: 5 },
    ]);
    const asks = {
      ...newSession({ id: "asks", cwd: "/p", harness: "claude" }),
      title: "Live title",
      busy: true,
      blocks: [
        { id: "u", role: "user", text: "push it", startedAt: 50 },
        { id: "a", role: "approval", text: "", tool: { title: "git push", kind: "execute" }, approval: { requestId: "7" } },
      ],
    } as Session;
    const wonders = { ...newSession({ id: "wonders", cwd: "/p", harness: "claude" }), pendingQuestion: { requestId: "q1", questions: [] } } as unknown as Session;
    const elsewhere = newSession({ id: "elsewhere", cwd: "/q", harness: "claude" });
    const catalog = await buildCatalog({ sessions: () => [asks, wonders, elsewhere] }, ["/p"], []);
    expect(catalog.sessions.map((s) => s.id)).toEqual(["asks", "lead", "wonders"]);
    const [live, stored, question] = catalog.sessions;
    expect(live).toMatchObject({ title: "Live title", live: true, busy: true, updatedAt: 50, waiting: "approval", approval: { requestId: "7", label: "git push" } });
    expect(stored).toMatchObject({ live: false, busy: false });
    expect(question).toMatchObject({ live: true, busy: false, waiting: "question", updatedAt: 0 });
    expect(question.approval).toBeUndefined();
  });
});

describe("finding a file the phone asked for under another path", () => {
  const files = ["README.md", "docs/guide/Setup.md", "src/app.ts", "web/src/app.ts", "src/Util.ts", "src/util.TS"].map((relative) => ({
    relative,
    name: relative.split("/").pop()!,
    path: `/p/${relative}`,
  }));

  it.each([
    ["a path the index ends with", "guide/Setup.md", "docs/guide/Setup.md"],
    ["the same in another letter case", "guide/setup.md", "docs/guide/Setup.md"],
    ["a path several files end with", "app.ts", null],
    ["one exact match before case-folded ones", "src/Util.ts", "src/Util.ts"],
    ["several files in another letter case", "src/util.ts", null],
    ["a part of a file name only", "etup.md", null],
    ["nothing", "", null],
  ])("%s", (_name, asked, found) => {
    expect(lookUpFile(files, asked)).toBe(found);
  });
});
