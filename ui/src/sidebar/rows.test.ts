import { describe, expect, it } from "vitest";
import { changesTabLabel, clampSidebarWidth, createSerialLoader, createSwipeTracker, drawerTabClick, explorerDecorations, opensPeek, peekPointerMove } from "./frame";
import { enteringRows, modelText, relativeTime, rowStatusText, summaryState, worktreeText } from "./rowState";
import { registerModelCatalog, resetModelRegistryForTests } from "../harness/modelRegistry";
import { ACCOUNTS_KEY } from "../usage";
import { activeRunKey } from "./runKey";
import { clickSession, menuTargets, openInNewTab } from "./selection";
import { emptyText } from "./views/SessionSidebar";
import { DissolveRuns, dissolveDone, edgeAt, particleAt, particlesFrom, TITLE_DISSOLVE } from "../lib/motion";

const SWEEP_MS = TITLE_DISSOLVE.sweepMs;
import { elapsedText, finishTimeText, workingAgentCards } from "./workingAgents";

describe("session row", () => {
  it("lets needing approval win over busy, and names a lead's wait", () => {
    expect(rowStatusText({ busy: true, needsApproval: true })).toBe("Need approval");
    expect(rowStatusText({ busy: true, needsApproval: true, lead: true })).toBe("Needs input");
    expect(rowStatusText({ busy: true, done: true })).toBe("Working...");
    expect(rowStatusText({ done: true, draft: true })).toBe("Done");
    expect(rowStatusText({ draft: true })).toBe("Draft");
    expect(rowStatusText({})).toBeNull();
    expect(summaryState([{ done: true }, { busy: true }])).toBe("busy");
  });

  it.each([
    [0, ""],
    [-5, ""],
    [59_000, "now"],
    [60_000, "1m"],
    [59 * 60_000, "59m"],
    [60 * 60_000, "1h"],
    [(2 * 60 + 5) * 60_000, "2h 5m"],
    [24 * 3_600_000, "1d"],
    [6 * 86_400_000, "6d"],
  ])("shows %i ms ago as %j", (ago, text) => {
    const now = Date.UTC(2026, 5, 15, 12);
    expect(relativeTime(ago <= 0 ? ago : now - ago, now)).toBe(text);
  });

  it("gives the date after a week, and the worktree texts", () => {
    const now = Date.UTC(2026, 5, 15, 12);
    expect(relativeTime(now - 8 * 86_400_000, now, "en-US")).toBe("Jun 7");
    expect(worktreeText({ repo: "acme/web", branch: "main" })).toBe("acme/web/main");
    expect(worktreeText({ branch: "main" })).toBe("main");
    expect(worktreeText({ repo: "r", worktreeRemoved: true })).toBe("No branch selected");
  });

  it("keys a run by its external turn, else while busy by its last sent message", () => {
    const blocks = [
      { id: "u1", role: "user" },
      { id: "u2", role: "user", draft: true },
    ];
    expect(activeRunKey({ busy: true, blocks })).toBe("local:u1");
    expect(activeRunKey({ busy: false, blocks })).toBeUndefined();
    expect(activeRunKey({ externalTurnId: "t9", blocks })).toBe("external:t9");
  });

  it("restarts the title dissolve on a newer change and ends it when every particle is gone", () => {
    const runs = new DissolveRuns();
    const first = runs.start();
    const second = runs.start();
    expect(first.alive()).toBe(false);
    expect(second.alive()).toBe(true);
    runs.cancel();
    expect(second.alive()).toBe(false);
    let n = 0;
    const random = () => ((n = (n * 9301 + 49297) % 233280) / 233280);
    const particles = particlesFrom((x) => (x < 30 ? 1 : 0), 60, 10, TITLE_DISSOLVE, random);
    expect(particles.length).toBeGreaterThan(0);
    expect(particles.every((p) => p.x < 30)).toBe(true);
    expect(edgeAt(0, 60, TITLE_DISSOLVE)).toBe(0);
    expect(edgeAt(SWEEP_MS, 60, TITLE_DISSOLVE)).toBe(78);
    const p = particles[0];
    expect(particleAt(p, p.start - 1)).toBeNull();
    expect(particleAt(p, p.start)!.size).toBeCloseTo(1.8);
    expect(dissolveDone(particles, SWEEP_MS - 1, TITLE_DISSOLVE)).toBe(false);
    expect(dissolveDone(particles, Math.max(...particles.map((x) => x.start + x.life)), TITLE_DISSOLVE)).toBe(true);
  });
});

describe("selection and opening", () => {
  const order = ["a", "b", "c", "d"];
  const base = { order, activeId: "b", selection: new Set<string>(), anchor: null };

  it("Shift-click with nothing selected and behaviour both opens in a new tab", () => {
    expect(clickSession({ ...base, id: "d", behavior: "both", mods: { shiftKey: true } })).toMatchObject({ open: { alt: true } });
    const range = clickSession({ ...base, id: "d", behavior: "new", mods: { shiftKey: true } });
    expect([...range.selection]).toEqual(["b", "c", "d"]);
    expect(range.open).toBeNull();
  });

  it("toggles with Ctrl, extends with Ctrl+Shift and drops a stale anchor", () => {
    const one = clickSession({ ...base, id: "a", behavior: "both", mods: { ctrlKey: true } });
    expect([...one.selection]).toEqual(["a"]);
    expect(one.anchor).toBe("a");
    const add = clickSession({ ...base, ...one, id: "c", behavior: "both", mods: { shiftKey: true, metaKey: true } });
    expect([...add.selection].sort()).toEqual(["a", "b", "c"]);
    const stale = clickSession({ ...base, selection: new Set(["x"]), anchor: "gone", id: "c", behavior: "both", mods: { shiftKey: true } });
    expect([...stale.selection]).toEqual(["b", "c"]);
    const off = clickSession({ ...base, selection: new Set(["a"]), anchor: "a", id: "a", behavior: "both", mods: { ctrlKey: true } });
    expect(off.selection.size).toBe(0);
    expect(off.anchor).toBeNull();
  });

  it("opens with a plain click and decides the tab by the behaviour", () => {
    expect(clickSession({ ...base, selection: new Set(["a", "b"]), id: "c", behavior: "current", mods: {} })).toMatchObject({ open: { alt: false } });
    expect(openInNewTab("current", { alt: true })).toBe(false);
    expect(openInNewTab("both", { alt: true })).toBe(true);
    expect(openInNewTab("new", {})).toBe(true);
    expect(openInNewTab("current", { newTab: true })).toBe(true);
  });

  it("acts on a multi-selection only when the clicked row is in it", () => {
    expect(menuTargets(new Set(["c", "a"]), order, "c")).toEqual(["a", "c"]);
    expect(menuTargets(new Set(["c", "a"]), order, "b")).toEqual(["b"]);
    expect(menuTargets(new Set(["c"]), order, "c")).toEqual(["c"]);
  });

  it("shows the empty states in their order", () => {
    const e = { project: "/p", status: "ready", any: false, listed: false, searching: false, active: false, remote: false, connected: true };
    expect(emptyText({ ...e, project: "~" })?.text).toBe("No project folder");
    expect(emptyText({ ...e, status: "loading" })).toBeNull();
    expect(emptyText({ ...e, status: "error" })?.text).toBe("Couldn’t load sessions");
    expect(emptyText({ ...e, any: true, searching: true, active: true })?.text).toBe("No matching sessions");
    expect(emptyText({ ...e, any: true, active: true })?.text).toBe("No sessions match these filters");
    expect(emptyText({ ...e, remote: true, connected: false })?.text).toBe("This project’s machine isn’t connected on this computer.");
    expect(emptyText(e)?.text).toBe("Sessions you start will show up here");
    expect(emptyText({ ...e, listed: true })).toBeNull();
  });
});

describe("sidebar frame", () => {
  it("clamps the width between its limits, capped at half a narrow window", () => {
    expect(clampSidebarWidth(100, false, 1600)).toBe(260);
    expect(clampSidebarWidth(100, true, 1600)).toBe(200);
    expect(clampSidebarWidth(900, false, 1600)).toBe(560);
    expect(clampSidebarWidth(300, false, 500)).toBe(250);
    expect(clampSidebarWidth(260, true, 1600)).toBe(260);
    expect(clampSidebarWidth(300.6, false, 1600)).toBe(301);
  });

  it("toggles the drawer by tab clicks", () => {
    const open = drawerTabClick("sessions", { open: false, tab: "sessions" });
    expect(open).toEqual({ open: true, tab: "sessions" });
    expect(drawerTabClick("sessions", open)).toEqual({ open: false, tab: "sessions" });
    expect(drawerTabClick("changes", open)).toEqual({ open: true, tab: "changes" });
    expect(opensPeek(6, false, false)).toBe(true);
    expect(opensPeek(3, false, true)).toBe(false);
    expect(opensPeek(300, true, false)).toBe(true);
  });

  const away = { x: 400, overTrigger: false, overInsetTitleBar: false, overPanel: false, overPopover: false, popoverOpen: false, buttons: 0 };
  it.each([
    ["closed, far from the edge", false, away, "none"],
    ["closed, at the left edge", false, { ...away, x: 4 }, "open"],
    ["closed, at the edge over the inset title bar", false, { ...away, x: 4, overInsetTitleBar: true }, "none"],
    ["closed, over a trigger", false, { ...away, overTrigger: true }, "open"],
    ["open, inside the panel", true, { ...away, overPanel: true }, "keep"],
    ["open, over a popover", true, { ...away, overPopover: true }, "keep"],
    ["open, a menu is open elsewhere", true, { ...away, popoverOpen: true }, "keep"],
    ["open, a button held", true, { ...away, buttons: 1 }, "keep"],
    ["open, back on the trigger", true, { ...away, overTrigger: true }, "keep"],
    ["open, moved away", true, away, "close-later"],
  ] as const)("a peek pointer move %s: %s", (_, open, pointer, out) => {
    expect(peekPointerMove(open, pointer)).toBe(out);
  });

  it("switches project once per clearly horizontal swipe of 30 px", () => {
    const t = createSwipeTracker(() => 260);
    const feed = (dx: number, dy: number, time: number, mode = 0) => t.feed({ deltaX: dx, deltaY: dy, deltaMode: mode, time }, 3);
    expect(feed(6, 0, 0)).toEqual({ consume: false, switchBy: null });
    expect(feed(6, 0, 10)).toEqual({ consume: true, switchBy: null });
    expect(feed(20, 0, 20)).toEqual({ consume: true, switchBy: 1 });
    expect(feed(40, 0, 30)).toEqual({ consume: true, switchBy: null });
    // A vertical scroll stays a scroll.
    expect(feed(2, 12, 1000)).toEqual({ consume: false, switchBy: null });
    expect(feed(40, 0, 1010)).toEqual({ consume: false, switchBy: null });
    // Lines count 16 px.
    expect(feed(-1, 0, 2000, 1)).toEqual({ consume: true, switchBy: null });
    expect(feed(-1, 0, 2010, 1)).toEqual({ consume: true, switchBy: -1 });
    expect(t.feed({ deltaX: 50, deltaY: 0, deltaMode: 0, time: 5000 }, 1)).toEqual({ consume: false, switchBy: null });
    expect(t.feed({ deltaX: 50, deltaY: 0, deltaMode: 0, time: 9000, ignored: true }, 3)).toEqual({ consume: false, switchBy: null });
  });

  it("labels the Changes tab with the uncommitted counts", () => {
    expect(changesTabLabel(1234, 5)).toEqual({ additions: "+1,234", deletions: "-5", label: "Changes +1,234 -5", tooltip: "+1,234 -5 uncommitted" });
    expect(changesTabLabel(0, 3)).toMatchObject({ additions: null, label: "Changes -3" });
    expect(changesTabLabel(0, 0)).toMatchObject({ label: "Changes", tooltip: null });
  });

  it("ranks explorer decorations modified over deleted over added", () => {
    const d = explorerDecorations([
      { path: "src/a/new.ts", status: "added" },
      { path: "src/a/gone.ts", status: "deleted" },
      { path: "src/b/x.ts", status: "untracked" },
      { path: "src/b/y.ts", status: "modified" },
    ]);
    expect(Object.fromEntries(d)).toEqual({
      "src/a/new.ts": "added",
      "src/a/gone.ts": "deleted",
      "src/a": "deleted",
      "src/b/x.ts": "untracked",
      "src/b/y.ts": "modified",
      "src/b": "modified",
      src: "modified",
    });
  });

  it("runs one load at a time and one more for requests during a load", async () => {
    let loads = 0;
    let release: () => void = () => {};
    const loader = createSerialLoader(() => {
      loads++;
      return new Promise<void>((r) => (release = r));
    });
    const first = loader.run();
    void loader.run();
    void loader.run();
    expect(loads).toBe(1);
    release();
    await Promise.resolve();
    await Promise.resolve();
    expect(loads).toBe(2);
    release();
    await first;
    expect(loads).toBe(2);
  });
});

describe("working agents", () => {
  const user = (sentAt: number) => ({ id: "u", role: "user", sentAt });
  it("makes cards of running and finished sessions, waiting ones first", () => {
    const cards = workingAgentCards(
      [
        { id: "a", cwd: "/p", harness: "codex", busy: true, blocks: [user(20)] },
        { id: "b", cwd: "/p", harness: "codex", busy: true, blocks: [user(10), { role: "tool", approval: { requestId: "r" }, text: "Run npm test" }] },
        { id: "c", cwd: "/p", harness: "codex", blocks: [user(5)] },
        { id: "d", cwd: "/p", harness: "codex", busy: true, blocks: [user(1)], orchestrationLeadId: "a" },
        { id: "e", cwd: "/p", harness: "codex", busy: true, blocks: [user(2)] },
        { id: "f", cwd: "/p", harness: "codex", busy: false, blocks: [], pendingQuestion: { title: "Which file?" } },
      ],
      new Map([["c", { startedAt: 5, finishedAt: 65_005 }]]),
      new Set(["e"]),
    );
    expect(cards.map((c) => [c.id, c.activity, c.needsApproval, c.finished])).toEqual([
      ["b", "Run npm test", true, false],
      ["f", "Which file?", true, false],
      ["a", "Working", false, false],
      ["c", "Done", false, true],
    ]);
    expect(cards[3].durationMs).toBe(65_000);
  });

  it.each([
    [0, "1s"],
    [42_000, "42s"],
    [65_000, "1m 5s"],
    [120_000, "2m"],
    [3_720_000, "1h 2m"],
    [7_200_000, "2h"],
  ])("writes %i ms as %j", (ms, text) => expect(elapsedText(ms)).toBe(text));

  it("writes finish times as today, yesterday or a date", () => {
    const now = new Date(2026, 5, 15, 18, 0).getTime();
    expect(finishTimeText(new Date(2026, 5, 15, 15, 0).getTime(), now)).toBe("Today, 3pm");
    expect(finishTimeText(new Date(2026, 5, 14, 9, 5).getTime(), now)).toBe("Yesterday, 9:05am");
    expect(finishTimeText(new Date(2025, 0, 2, 0, 30).getTime(), now, "en-US")).toBe("Jan 2, 2025, 12:30am");
  });
});

describe("row entrances", () => {
  it("a project's first list only learns its ids; later new and recent rows enter once", () => {
    const now = 100_000;
    const seen = new Set<string>();
    expect(enteringRows([{ id: "a", createdAt: now - 1000 }, { id: "b", createdAt: 0 }], seen, true, now)).toEqual([]);
    const rows = [
      { id: "a", createdAt: now - 1000 },
      { id: "fresh", createdAt: now - 14_000 },
      { id: "unsaved" },
      { id: "old", createdAt: now - 15_000 },
    ];
    expect(enteringRows(rows, seen, false, now)).toEqual(["fresh", "unsaved"]);
    expect(enteringRows(rows, seen, false, now)).toEqual([]);
    expect(seen.has("old")).toBe(true);
  });
});

describe("the row's model text", () => {
  it("is the catalogue name, else the tool's own id, with a named account's label", () => {
    registerModelCatalog("claude", [{ id: "claude:sonnet-4.6", harness: "claude", name: "Sonnet 4.6" }]);
    localStorage.setItem(ACCOUNTS_KEY, JSON.stringify({ claude: [{ id: "work", provider: "claude", label: "Work" }] }));
    const cases: [Record<string, unknown>, string][] = [
      [{ harness: "claude", model: "claude:sonnet-4.6" }, "Sonnet 4.6"],
      [{ harness: "claude", model: "claude:sonnet-4.6", providerAccountId: "work" }, "Sonnet 4.6 · Work"],
      [{ harness: "claude", model: "claude:sonnet-4.6", providerAccountId: "default" }, "Sonnet 4.6"],
      [{ harness: "codex", model: "codex:gpt-9" }, "gpt-9"],
      [{ harness: "codex" }, ""],
    ];
    for (const [s, text] of cases) expect(modelText(s as Parameters<typeof modelText>[0])).toBe(text);
    localStorage.removeItem(ACCOUNTS_KEY);
    resetModelRegistryForTests();
  });
});
