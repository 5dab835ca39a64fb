import { beforeEach, describe, expect, it } from "vitest";
import { defaultFilters, FILTERS_KEY, filtersActive, LEGACY_ARCHIVED_KEY, loadFilters } from "./filters";
import { LINKS_CAP, LINKS_EVENT, LINKS_KEY, parseLinks, readLinks, writeLink } from "../sessionStore";
import {
  buildLinkTree,
  candidateSessions,
  compareSessions,
  displayTitle,
  filterSessions,
  groupSessions,
  mergeOpenSessions,
  sessionNavigationOrder,
  splitStarted,
  startedParentId,
  updateUnseenCounts,
  updateUnseenFinished,
  type SidebarSession,
} from "./sessionList";

const NOW = Date.UTC(2026, 5, 15, 12);
const s = (id: string, over: Partial<SidebarSession> = {}): SidebarSession => ({ id, cwd: "/p", harness: "claude", updatedAt: NOW - Number(id.replace(/\D/g, "") || 0) * 1000, ...over });
const none = { busy: new Set<string>(), needsApproval: new Set<string>(), unseenFinished: new Set<string>() };
const group = (sorted: SidebarSession[], over: Partial<Parameters<typeof groupSessions>[1]> = {}) =>
  groupSessions(sorted, { folders: [], reminders: new Map(), collapsed: { reminders: false, drafts: false, pinned: false }, pageSize: 32, activeId: null, ...over });

beforeEach(() => localStorage.clear());

describe("filters and links in storage", () => {
  it("reads filters, the legacy archived key and bad JSON", () => {
    expect(loadFilters()).toEqual(defaultFilters());
    localStorage.setItem(LEGACY_ARCHIVED_KEY, "1");
    expect(loadFilters().showArchived).toBe(true);
    localStorage.setItem(FILTERS_KEY, JSON.stringify({ hiddenHarnesses: ["codex", "nope", 3], time: "year", status: { done: true } }));
    const f = loadFilters();
    expect(f).toMatchObject({ showArchived: false, hiddenHarnesses: ["codex"], time: "all", status: { working: false, needsApproval: false, done: true } });
    expect(filtersActive(f)).toBe(true);
    localStorage.setItem(FILTERS_KEY, "[oops");
    expect(loadFilters()).toEqual(defaultFilters());
  });

  it("keeps valid links only, refuses self links and caps at 2,000", () => {
    expect(parseLinks(JSON.stringify({ a: { parentId: "b", relation: "fork" }, c: { parentId: "", relation: "fork" }, d: { parentId: "e", relation: "other" }, f: 3 }))).toEqual({
      a: { parentId: "b", relation: "fork" },
    });
    let events = 0;
    const on = () => events++;
    window.addEventListener(LINKS_EVENT, on);
    writeLink("x", "x", "fork");
    writeLink("", "x", "fork");
    expect(events).toBe(0);
    const many: Record<string, unknown> = {};
    for (let i = 0; i < LINKS_CAP; i++) many[`s${i}`] = { parentId: "p", relation: "sidechat" };
    localStorage.setItem(LINKS_KEY, JSON.stringify(many));
    writeLink("new", "p", "secondOpinion");
    const links = readLinks();
    expect(Object.keys(links)).toHaveLength(LINKS_CAP);
    expect(links.s0).toBeUndefined();
    expect(links.new).toEqual({ parentId: "p", relation: "secondOpinion" });
    expect(events).toBe(1);
    window.removeEventListener(LINKS_EVENT, on);
  });
});

describe("candidates, filters and search", () => {
  it("drops orvo, ephemeral, worker and hidden sessions, and sessions of another worktree", () => {
    const list = [
      s("1"),
      s("2", { ephemeral: true }),
      s("3", { orchestrationLeadId: "1" }),
      s("4", { orvoId: "o" }),
      s("5", { sidebarHidden: true }),
      s("6", { worktreeCwd: "/p-wt" }),
      s("app-1-x", { sidebarHidden: true }),
    ];
    expect(candidateSessions(list).map((x) => x.id)).toEqual(["1", "6", "app-1-x"]);
    expect(candidateSessions(list, { worktree: "/p-wt/" }).map((x) => x.id)).toEqual(["6"]);
    const open = [s("9")];
    expect(candidateSessions([s("1")], { openSessions: open, folders: [{ id: "f", name: "F", sessionIds: ["9"], collapsed: false }] }).map((x) => x.id)).toEqual(["1", "9"]);
  });

  it("filters in order and sorts pinned first, newest, then by id", () => {
    const list = [s("1"), s("2", { archived: true }), s("3", { harness: "codex" }), s("4", { pinned: true }), s("5", { updatedAt: NOW - 8 * 86_400_000 })];
    const run = (over: Partial<ReturnType<typeof defaultFilters>>, sets = none, query = "") =>
      filterSessions(list, { filters: { ...defaultFilters(), ...over }, sets, query, now: NOW }).map((x) => x.id);
    expect(run({})).toEqual(["4", "1", "3", "5"]);
    expect(run({ showArchived: true })).toEqual(["2"]);
    expect(run({ hiddenHarnesses: ["codex"] })).toEqual(["4", "1", "5"]);
    expect(run({ time: "7d" })).toEqual(["4", "1", "3"]);
    expect(run({ status: { working: false, needsApproval: false, done: true } })).toEqual([]);
    expect(run({ status: { working: true, needsApproval: false, done: false } }, { ...none, busy: new Set(["3"]) })).toEqual(["3"]);
    expect(compareSessions(s("a", { updatedAt: 1 }), s("b", { updatedAt: 1 }))).toBeLessThan(0);
  });

  it("matches every query word as a subsequence of a title, model, harness or repo/branch", () => {
    const list = [s("1", { title: "Fix login redirect" }), s("2", { title: "Docs", model: "gpt-5" }), s("3", { title: "x", repo: "acme/web", branch: "main" })];
    const q = (query: string) => filterSessions(list, { filters: defaultFilters(), sets: none, query, now: NOW }).map((x) => x.id);
    expect(q("  fx lgn ")).toEqual(["1"]);
    expect(q("gpt5")).toEqual(["2"]);
    expect(q("web/main")).toEqual(["3"]);
    expect(q("claude")).toEqual(["1", "2", "3"]);
    expect(q("login zzz")).toEqual([]);
  });

  it.each([
    ["claude · What does add do?", "claude", "What does add do?"],
    ["Claude Code · Fix the parser", "claude", "Fix the parser"],
    ["codex · Sidechat — Fix it", "codex", "Sidechat — Fix it"],
    ["claude · Fix it", "codex", "claude · Fix it"],
    ["Codex", "codex", "New session"],
    ["  ", "claude", "New session"],
    [undefined, "claude", "New session"],
  ])("shows %j of a %s session as %j", (title, harness, shown) => {
    expect(displayTitle({ title, harness })).toBe(shown);
  });

  it("hides a dismissed run until the run ends or another starts", () => {
    const busy = { ...none, busy: new Set(["1"]) };
    const dismissed = new Map([["1", "local:u1"]]);
    const run = (session: SidebarSession, sets = busy) => filterSessions([session], { filters: defaultFilters(), sets, query: "", now: NOW, dismissed }).length;
    expect(run(s("1", { activeRunKey: "local:u1" }))).toBe(0);
    expect(run(s("1", { activeRunKey: "local:u2" }))).toBe(1);
    expect(run(s("1"), none)).toBe(1);
  });
});

describe("link tree", () => {
  it("nests children, breaks cycles and keeps sidechats only under listed chains", () => {
    const links = { b: { parentId: "a", relation: "fork" as const }, c: { parentId: "b", relation: "secondOpinion" as const }, x: { parentId: "y", relation: "fork" as const }, y: { parentId: "x", relation: "fork" as const }, o: { parentId: "gone", relation: "fork" as const } };
    const listed = [s("a"), s("b"), s("c"), s("x"), s("y"), s("o")];
    const side = [s("sc1", { sidechat: { sourceSessionId: "c" } }), s("sc2", { sidechat: { sourceSessionId: "nowhere" } })];
    const tree = buildLinkTree(listed, links, side);
    expect(tree.top.map((t) => t.id)).toEqual(["a", "x", "y", "o"]);
    const a = tree.children.get("a")!;
    expect(a.map((k) => [k.session.id, k.relation])).toEqual([["b", "fork"]]);
    expect(a[0].children[0].session.id).toBe("c");
    expect(a[0].children[0].children.map((k) => [k.session.id, k.relation])).toEqual([["sc1", "sidechat"]]);
    expect([...tree.children.keys()].includes("x")).toBe(false);
  });

  it("finds the parent of a started session by cutting at dashes", () => {
    const listed = new Set(["abc-def", "abc"]);
    expect(startedParentId("app-abc-def-123", listed)).toBe("abc-def");
    expect(startedParentId("app-abc-zz", listed)).toBe("abc");
    expect(startedParentId("abc-def-1", listed)).toBeNull();
  });

  it("puts started sessions under their top-most parent and keeps the rest in order", () => {
    const top = [s("p"), s("app-p-1"), s("q"), s("app-app-p-1-2"), s("app-gone-3")];
    const split = splitStarted(top);
    expect(split.top.map((x) => x.id)).toEqual(["p", "q", "app-gone-3"]);
    expect([...split.started].map(([k, v]) => [k, v.map((x) => x.id)])).toEqual([["p", ["app-p-1", "app-app-p-1-2"]]]);
    const plain = [s("a"), s("b")];
    expect(splitStarted(plain).top).toBe(plain);
  });
});

describe("grouping, paging and navigation", () => {
  it("groups reminders, drafts, folders, pinned and loose sessions", () => {
    const sorted = [s("1", { pinned: true }), s("2", { pinned: true, draft: true }), s("3", { pinned: true }), s("4"), s("5"), s("6")];
    const g = group(sorted, { folders: [{ id: "f", name: "F", sessionIds: ["3", "5"], collapsed: true }], reminders: new Map([["6", 5], ["4", 9]]) });
    expect(g.entries.map((e) => (e.kind === "session" ? e.session.id : `${e.kind}:${e.sessions.map((x) => x.id).join(",")}`))).toEqual([
      "reminders:6,4",
      "drafts:2",
      "folder:3,5",
      "pinned:1",
    ]);
    expect(sessionNavigationOrder(g.entries, false)).toEqual(["6", "4", "2", "1"]);
    expect(sessionNavigationOrder(g.entries, true)).toEqual(["6", "4", "2", "3", "5", "1"]);
  });

  it("keeps the active session on the first page even as the 100th loose one", () => {
    const sorted = Array.from({ length: 120 }, (_, i) => s(`s${i + 1}`));
    expect(group(sorted).looseShown).toBe(32);
    expect(group(sorted, { activeId: "s100" }).looseShown).toBe(100);
    expect(group(sorted, { pageSize: 64 }).looseShown).toBe(64);
    expect(group([]).looseShown).toBe(0);
  });

  it("merges open sessions over stored ones", () => {
    const merged = mergeOpenSessions([s("1", { title: "old" })], [s("1", { title: "live", updatedAt: undefined }), { ...s("9"), updatedAt: undefined }, s("7", { cwd: "/other" })], "/p/", () => 42);
    expect(merged.map((x) => [x.id, x.title, x.updatedAt])).toEqual([
      ["1", "live", NOW - 1000],
      ["9", undefined, 42],
    ]);
  });
});

describe("unseen completions", () => {
  it("adds sessions that stopped being busy, except the active one", () => {
    const prev = new Set<string>();
    const a = updateUnseenFinished(prev, new Set(["1", "2", "3"]), new Set(["3"]), "2");
    expect([...a]).toEqual(["1"]);
    expect(updateUnseenFinished(a, new Set(["3"]), new Set(["3"]), null)).toBe(a);
    expect([...updateUnseenFinished(a, new Set(), new Set(["1"]), null)]).toEqual([]);
    expect([...updateUnseenFinished(a, new Set(), new Set(), "1")]).toEqual([]);
    expect([...updateUnseenFinished(a, new Set(), new Set(), null, new Set(["1"]))]).toEqual([]);
    const counts = updateUnseenCounts(new Map(), new Set(["1", "2"]), new Set(), "2");
    expect([...updateUnseenCounts(counts, new Set(["1"]), new Set(), null)]).toEqual([["1", 2]]);
  });
});
