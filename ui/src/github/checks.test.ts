import { beforeEach, describe, expect, it } from "vitest";
import { checkJobId, countChecks, countsSummary, durationText, overallChecks } from "./checks";
import { CI_REPAIRS_KEY, readCiRepairs, repairItems, resetCiRepairMemory, startCiRepair, START_REFUSED, writeCiRepair, type CiRepairRecord } from "./ciRepairs";

describe("a check's job id", () => {
  it.each([
    ["https://github.com/o/r/actions/runs/12/job/345", "345"],
    ["https://github.com/O/R/actions/runs/12/job/345/", "345"],
    ["https://github.com/o/r/runs/12/jobs/9", "9"],
    ["https://github.com/other/r/actions/runs/12/job/345", null],
    ["https://github.com/o/r/actions/runs/12/job/0345", null],
    ["https://github.com/o/r/actions/runs/12/job/", null],
    ["https://example.com/o/r/actions/runs/12/job/345", null],
    ["http://github.com/o/r/actions/runs/12/job/345", null],
    ["https://github.com/o/r/pull/4/checks", null],
    ["not a url", null],
    [null, null],
  ])("%s gives %s", (url, id) => {
    expect(checkJobId(url, "o/r")).toBe(id);
  });
});

describe("check texts", () => {
  it.each([
    ["2026-01-01T00:00:00Z", "2026-01-01T00:00:42Z", "42s"],
    ["2026-01-01T00:00:00Z", "2026-01-01T00:03:07Z", "3m 07s"],
    ["2026-01-01T00:00:00Z", "2026-01-01T01:05:30Z", "1h 05m"],
    ["2026-01-01T00:01:00Z", "2026-01-01T00:00:00Z", ""],
    ["", "2026-01-01T00:00:00Z", ""],
    ["soon", "2026-01-01T00:00:00Z", ""],
  ])("from %s to %s lasts %j", (a, b, text) => {
    expect(durationText(a, b)).toBe(text);
  });

  it("counts in display order and names the overall state", () => {
    const checks = [{ state: "pass" }, { state: "fail" }, { state: "pending" }, { state: "weird" }, { state: "fail" }];
    expect(countsSummary(countChecks(checks))).toBe("2 failed, 1 in progress, 1 unknown, 1 passed");
    expect(overallChecks({ checks: checks.map((c) => ({ name: "x", workflow: "", ...c })), loading: false, error: null })).toEqual({ kind: "fail", description: "2 failed, 1 in progress, 1 unknown, 1 passed", failed: 2 });
    expect(overallChecks({ checks: [], loading: false, error: null })).toEqual({ kind: "neutral", description: "No checks reported" });
    expect(overallChecks({ checks: [{ name: "a", workflow: "", state: "pass" }], loading: false, error: "boom" }).description).toBe("Checks failed to load, showing saved results that may be out of date: 1 passed");
    expect(overallChecks({ checks: null, loading: false, error: "boom" }).description).toBe("Checks failed to load");
  });
});

const record = (over: Partial<CiRepairRecord> = {}): CiRepairRecord => ({
  id: crypto.randomUUID(),
  cwd: "/w/a",
  sessionId: "s1",
  repo: "o/r",
  number: 4,
  headOid: "a".repeat(40),
  checks: [{ name: "test", workflow: "CI", url: "https://github.com/o/r/actions/runs/1/job/2" }],
  startedAt: 1000,
  phase: "completed",
  ...over,
});

describe("the CI repair list", () => {
  beforeEach(() => {
    localStorage.clear();
    resetCiRepairMemory();
  });

  it("reads the older array form and each record's key, drops invalid records and sorts newest first", () => {
    const a = record({ startedAt: 1 });
    const b = record({ startedAt: 3 });
    const c = record({ startedAt: 2, sequence: 4 });
    localStorage.setItem(CI_REPAIRS_KEY, JSON.stringify([a, { ...record(), number: 0 }, "junk"]));
    localStorage.setItem(`${CI_REPAIRS_KEY}.${b.id}`, JSON.stringify(b));
    localStorage.setItem(`${CI_REPAIRS_KEY}.${c.id}`, JSON.stringify(c));
    localStorage.setItem(`${CI_REPAIRS_KEY}.bad`, "{not json");
    localStorage.setItem(`${CI_REPAIRS_KEY}.odd`, JSON.stringify({ ...record(), checks: [{ name: "x", workflow: 1, url: null }] }));
    expect(readCiRepairs().map((r) => r.id)).toEqual([b.id, c.id, a.id]);
  });

  it("keeps the newest 200: the 201st pushes the oldest out of local storage", () => {
    const first = record({ startedAt: 0 });
    writeCiRepair(first.id, first);
    for (let i = 1; i < 200; i++) {
      const r = record({ startedAt: i });
      writeCiRepair(r.id, r);
    }
    expect(localStorage.getItem(`${CI_REPAIRS_KEY}.${first.id}`)).not.toBeNull();
    const last = record({ startedAt: 500 });
    writeCiRepair(last.id, last);
    expect(localStorage.getItem(`${CI_REPAIRS_KEY}.${first.id}`)).toBeNull();
    expect(readCiRepairs()).toHaveLength(200);
  });

  it("a repair left running by an earlier window reads as interrupted; one started here keeps its phase", async () => {
    const old = record({ phase: "running" });
    writeCiRepair(old.id, old);
    resetCiRepairMemory(); // a reload
    let finish: (end: "completed") => void = () => undefined;
    const mine = await startCiRepair({ repo: "o/r", number: 4, headOid: "b".repeat(40), checks: [{ name: "lint", workflow: "CI", url: null }] }, "/w/a", "s2", (onEnd) => ((finish = onEnd), true), 5000);
    const phases = Object.fromEntries(readCiRepairs().map((r) => [r.id, r.phase]));
    expect(phases).toEqual({ [old.id]: "interrupted", [mine.id]: "running" });
    expect(mine.sequence).toBe(1);
    finish("completed");
    expect(readCiRepairs().find((r) => r.id === mine.id)?.phase).toBe("completed");
  });

  it("a refused or failing send leaves no record", async () => {
    const target = { repo: "o/r", number: 4, headOid: "c".repeat(40), checks: [{ name: "t", workflow: "CI", url: null }] };
    await expect(startCiRepair(target, "/w/a", "s1", () => false)).rejects.toThrow(START_REFUSED);
    await expect(startCiRepair(target, "/w/a", "s1", () => Promise.reject(new Error("gone")))).rejects.toThrow("gone");
    expect(readCiRepairs()).toEqual([]);
  });

  it("a refused write is kept in memory for this window", () => {
    const r = record();
    const original = Storage.prototype.setItem;
    Storage.prototype.setItem = () => {
      throw new Error("full");
    };
    try {
      writeCiRepair(r.id, r);
    } finally {
      Storage.prototype.setItem = original;
    }
    expect(localStorage.getItem(`${CI_REPAIRS_KEY}.${r.id}`)).toBeNull();
    expect(readCiRepairs().map((x) => x.id)).toEqual([r.id]);
  });

  it("follows a repair: waiting on the same commit, the new run's result at a newer commit", () => {
    const r = record({ startedAt: Date.parse("2026-12-01T10:00:00Z") });
    const pr = { cwd: "/w/a", repo: "O/R", number: 4 };
    const now = (headOid: string, state: string, startedAt: string) => ({ headOid, checks: [{ name: "test", workflow: "CI", state, url: `https://github.com/o/r/actions/runs/9/job/${headOid[0] === "a" ? 2 : 8}`, startedAt }], loading: false, refreshing: false, stale: false, error: null });
    const stateOf = (n: ReturnType<typeof now>) => repairItems([r], pr, n).get("s1")![0].state;
    expect(stateOf(now(r.headOid, "fail", "2026-12-01T10:05:00Z"))).toBe("waiting");
    expect(stateOf(now("b".repeat(40), "pass", "2026-12-01T09:00:00Z"))).toBe("waiting");
    expect(stateOf(now("b".repeat(40), "pass", "2026-12-01T10:05:00Z"))).toBe("pass");
    expect(stateOf(now("b".repeat(40), "fail", "2026-12-01T10:05:00Z"))).toBe("fail");
    expect(stateOf({ ...now("b".repeat(40), "pass", "2026-12-01T10:05:00Z"), refreshing: true })).toBe("refreshing");
    expect(repairItems([{ ...r, phase: "running" }], pr, now("b".repeat(40), "pass", "2026-12-01T10:05:00Z")).get("s1")![0].state).toBe("repairing");
    expect(repairItems([r], { ...pr, number: 5 }, now(r.headOid, "fail", "")).size).toBe(0);
  });
});
