import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  ORVOS_CHANGED_EVENT,
  ROSTER_KEY,
  addOrvoProject,
  createOrvo,
  joinOrvoNames,
  loadOrvoRoster,
  orvoDisplayName,
  orvoSessionStatus,
  reorderOrvos,
  resetOrvoRosterForTests,
  saveOrvoRoster,
  setOrvoName,
  type OrvoEntry,
  type StatusSession,
} from "./roster";

beforeEach(() => {
  localStorage.clear();
  resetOrvoRosterForTests();
});

const entry = (id: string, over: Partial<OrvoEntry> = {}): OrvoEntry => ({ id, mascot: "invader", color: "hsl(211 92% 62%)", projects: [], ...over });

describe("roster reads", () => {
  it("drops bad ids and defaults bad looks", () => {
    localStorage.setItem(ROSTER_KEY, JSON.stringify([{ id: "a b" }, { name: "x" }, 5, { id: "ok-1", mascot: 3, color: null, projects: ["/p", "", 4], useSidebarFolders: false }]));
    expect(loadOrvoRoster()).toEqual([{ id: "ok-1", mascot: "invader", color: "hsl(211 92% 62%)", projects: ["/p"] }]);
    localStorage.setItem(ROSTER_KEY, "{not json");
    expect(loadOrvoRoster()).toEqual([]);
  });

  it("moves the older keys once", () => {
    localStorage.setItem("orvex:project-agents", JSON.stringify({ "/a": "s-a" }));
    localStorage.setItem("orvex:project-agent-profiles", JSON.stringify({ "/b": { name: "Bee", claim: "claimed", instructions: "Be kind" }, "/c": { claim: "no" } }));
    localStorage.setItem("orvex:project-agent-handed", JSON.stringify({ s: 1 }));
    const roster = loadOrvoRoster();
    expect(roster.map((e) => [e.projects, e.sessionId, e.name, e.instructions, e.legacyProject])).toEqual([
      [["/a"], "s-a", undefined, undefined, "/a"],
      [["/b"], undefined, "Bee", "Be kind", "/b"],
    ]);
    expect(localStorage.getItem("orvex:orvos")).toBeNull();
    expect(localStorage.getItem("orvex:orvo-profiles")).toBeNull();
    expect(localStorage.getItem("orvex:orvo-handed")).toBe(JSON.stringify({ s: 1 }));
    expect(localStorage.getItem("orvex:project-agent-handed")).toBeNull();
  });
});

describe("roster changes", () => {
  it("names, defaults, folders and the change event", () => {
    const changed = vi.fn();
    window.addEventListener(ORVOS_CHANGED_EVENT, changed);
    saveOrvoRoster([entry("c1", { mascot: "cat" }), entry("m1", { mascot: "mushroom" })]);
    expect(loadOrvoRoster().map(orvoDisplayName)).toEqual(["OrvoCat", "OrvoShroom"]);
    setOrvoName("c1", "   ");
    expect(loadOrvoRoster()[0].name).toBeUndefined();
    addOrvoProject("c1", "C:\\Work\\App");
    addOrvoProject("c1", "c:/work/app");
    expect(loadOrvoRoster()[0].projects).toEqual(["C:\\Work\\App"]);
    expect(changed).toHaveBeenCalledTimes(4);
    window.removeEventListener(ORVOS_CHANGED_EVENT, changed);
  });

  it("reorders named entries into their places", () => {
    saveOrvoRoster([entry("a"), entry("b"), entry("c")]);
    reorderOrvos(["c", "a", "zz"]);
    expect(loadOrvoRoster().map((e) => e.id)).toEqual(["c", "b", "a"]);
  });

  it("new orvos take unused looks, then wrap around", () => {
    const made = Array.from({ length: 11 }, () => createOrvo(["/p", "/p/"]));
    expect(made[0].projects).toEqual(["/p"]);
    expect(made.slice(0, 10).map((e) => e.mascot)).toEqual(["invader", "ghost", "robot", "cat", "skull", "crab", "mushroom", "rocket", "dino", "frog"]);
    expect(made[10].mascot).toBe("invader");
    expect(made[9].color).toBe("hsl(211 92% 62%)");
  });

  it("joins names", () => {
    expect([[], ["A"], ["A", "B"], ["A", "B", "C"]].map((n) => joinOrvoNames(n.map((name) => ({ name }))))).toEqual(["", "A", "A and B", "A, B and C"]);
  });
});

describe("the status of an orvo's session", () => {
  const user = { role: "user", text: "go" };
  const tool = (title: string, approval?: { decided?: string }) => ({ role: "tool", tool: { title }, ...(approval ? { approval } : {}) });
  it.each([
    ["a pending question", { busy: true, pendingQuestion: { title: " Which branch? " }, blocks: [user] }, "needs-you", "Which branch?"],
    ["a question without title", { pendingQuestion: { questions: [{ prompt: "Pick one " }] }, blocks: [user] }, "needs-you", "Pick one"],
    ["an undecided approval", { busy: true, blocks: [user, tool("Run `ls`", {}), tool("**Edit** [a.ts](x)", {})] }, "needs-you", "Approve Edit a.ts"],
    ["an approval of a removed worktree", { worktreeRemoved: true, blocks: [user, tool("Run", {})] }, "idle", null],
    ["a usage limit", { usageLimit: {}, blocks: [user] }, "needs-you", "Usage limit reached"],
    ["nothing going on", { blocks: [user, { role: "assistant", text: "done" }] }, "idle", null],
    ["a streaming reply", { busy: true, blocks: [user, { role: "assistant", text: "Hel", streaming: true }] }, "working", "Writing a reply"],
    ["a tool of this turn", { busy: true, blocks: [tool("Old"), user, tool("# Read `notes.md`", { decided: "allow" }), { role: "assistant", text: "" }] }, "working", "Read notes.md"],
    ["no tool since the message", { busy: true, blocks: [tool("Old"), user] }, "working", "Thinking"],
  ])("%s", (_, session, status, activity) => {
    expect(orvoSessionStatus(session as StatusSession)).toEqual({ status, activity });
  });
});
