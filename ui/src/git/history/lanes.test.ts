import { afterEach, describe, expect, it } from "vitest";
import type { GitHistoryCommit } from "../types";
import { notifyGitChanged } from "../wrappers";
import { setGitInvoker } from "../../harness/gitContext";
import { clampGraphHeight, filterHistory, GitHistoryStore } from "./history";
import { buildHistoryRows, drawHistoryRow, HEAD_COLOR, HEAD_REMOTE_COLOR, LANE_PALETTE } from "./lanes";

type Ref = GitHistoryCommit["refs"][number];
const commit = (sha: string, parents: string[], refs: Ref[] = [], extra: Partial<GitHistoryCommit> = {}): GitHistoryCommit => ({
  sha, shortSha: sha.slice(0, 7), parents, author: "Ann", timestamp: 1_700_000_000, subject: `commit ${sha}`, refs, head: false, ...extra,
});
const local = (name: string): Ref => ({ name, kind: "local" });
const remote = (name: string): Ref => ({ name, kind: "remote" });
const tag = (name: string): Ref => ({ name, kind: "tag" });

describe("history lanes", () => {
  it("draws a straight history as one lane at x = 11, in the head colour when the tip is checked out", () => {
    const plain = buildHistoryRows([commit("c", ["b"]), commit("b", ["a"]), commit("a", [])]);
    expect(plain.map((r) => r.outputSwimlanes.map((l) => l.color))).toEqual([[LANE_PALETTE[0]], [LANE_PALETTE[0]], []]);
    const drawn = plain.map((r) => drawHistoryRow(r));
    expect(drawn.map((d) => d.circles[0].cx)).toEqual([11, 11, 11]);
    expect(drawn[1].paths.map((p) => p.d)).toEqual(["M 11 0 V 11", "M 11 11 V 22"]);
    const headed = buildHistoryRows([commit("c", ["b"], [local("main")], { head: true }), commit("b", ["a"]), commit("a", [])]);
    expect(headed[0].outputSwimlanes[0].color).toBe(HEAD_COLOR);
    expect(drawHistoryRow(headed[0]).circles.map((c) => c.r)).toEqual([7, 2]);
  });

  it("opens a lane on the right for a merge's second parent and ends lanes at a root", () => {
    const rows = buildHistoryRows([commit("m", ["a", "f"]), commit("f", ["a"]), commit("a", []), commit("x", [])]);
    expect(rows[0].outputSwimlanes).toEqual([
      { id: "a", color: LANE_PALETTE[0] },
      { id: "f", color: LANE_PALETTE[1] },
    ]);
    const merge = drawHistoryRow(rows[0]);
    expect(merge.circles.map((c) => c.r)).toEqual([6, 3]);
    expect(merge.paths.map((p) => p.d)).toContain("M 11 11 A 11 11 0 0 1 22 22 M 11 11 H 11");
    // Both lanes head for "a": the second bends into its dot and ends there.
    expect(rows[1].outputSwimlanes.map((l) => l.id)).toEqual(["a", "a"]);
    const meet = drawHistoryRow(rows[2]);
    expect(meet.paths[0]).toEqual({ d: "M 22 0 A 11 11 0 0 1 11 11 H 11", color: LANE_PALETTE[1], strokeWidth: 1 });
    expect(rows[2].outputSwimlanes).toEqual([]);
    expect(drawHistoryRow(rows[3]).width).toBe(22);
  });

  it("colours and sorts the checked-out branch first, its remote second, a tag in the lane colour", () => {
    const rows = buildHistoryRows([commit("c", ["b"], [tag("v1"), local("main"), remote("origin/main")], { head: true }), commit("b", [])]);
    expect(rows[0].refs).toEqual([
      { name: "main", kind: "local", color: HEAD_COLOR },
      { name: "origin/main", kind: "remote", color: HEAD_REMOTE_COLOR },
      { name: "v1", kind: "tag", color: HEAD_COLOR },
    ]);
  });

  it("draws the detailed height with straight pieces above and below the bends", () => {
    const rows = buildHistoryRows([commit("b", ["a"]), commit("c", ["a"]), commit("a", [])]);
    expect(drawHistoryRow(rows[2], 44).paths[0].d).toBe("M 22 0 V 11 A 11 11 0 0 1 11 22 H 11");
  });
});

describe("history search and height", () => {
  const list = [commit("aaa", [], [], { author: "Ann Lee" }), commit("bbb", [], [local("feature")], { author: "Bob" })];
  it.each([
    ["lee", ["aaa"]],
    ["FEAT", ["bbb"]],
    ["bbb", ["bbb"]],
    ["  ", ["aaa", "bbb"]],
    ["nobody", []],
  ])("a search for %j keeps %j", (query, shas) => expect(filterHistory(list, query).map((c) => c.sha)).toEqual(shas));

  it.each([
    [50, 400, 120],
    [300.4, 400, 300],
    [900, 400, 400],
    [200, 60, 120],
  ])("a drag to %d under a limit of %d stops at %d", (h, max, want) => expect(clampGraphHeight(h, max)).toBe(want));
});

describe("history refreshes", () => {
  afterEach(() => notifyGitChanged());
  it("keeps the same list object when a refresh answers equal commits, and drops answers after leaving", async () => {
    const answers: ((v: unknown) => void)[] = [];
    setGitInvoker(() => new Promise((resolve) => answers.push(resolve)));
    const store = new GitHistoryStore("/repo-history");
    const stop = store.start();
    answers[0]({ head: "b", commits: [commit("b", ["a"]), commit("a", [])] });
    await Promise.resolve();
    await Promise.resolve();
    const first = store.get().commits;
    expect(first.map((c) => c.sha)).toEqual(["b", "a"]);
    void store.refresh();
    answers[1]({ head: "b", commits: [commit("b", ["a"]), commit("a", [])] });
    await new Promise((r) => setTimeout(r, 0));
    expect(store.get().commits).toBe(first);
    void store.refresh();
    stop();
    answers[2]({ head: "c", commits: [commit("c", [])] });
    await new Promise((r) => setTimeout(r, 0));
    expect(store.get().commits).toBe(first);
  });
});
