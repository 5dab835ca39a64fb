import { afterEach, describe, expect, it } from "vitest";
import type { GitBranches } from "../types";
import { notifyGitChanged } from "../wrappers";
import { setGitInvoker } from "../../harness/gitContext";
import { pickerRows, readBranchList, sameBranches, subscribeBranchList } from "./store";

const list: GitBranches = {
  current: "main",
  detached: false,
  branches: [
    { name: "main", current: true, remote: null },
    { name: "feature/login", current: false, remote: null },
    { name: "main", current: false, remote: "origin" },
  ],
};

afterEach(() => notifyGitChanged());

describe("branch picker rows", () => {
  it.each([
    ["", ["create:", "main", "feature/login", "main origin"]],
    ["feature/login", ["feature/login"]],
    ["LOGIN", ["create:LOGIN", "feature/login"]],
    ["origin", ["create:origin", "main origin"]],
  ])("for the search %j", (search, expected) => {
    const rows = pickerRows(list, search, "main").map((r) => (r.kind === "create" ? `create:${r.name}` : [r.branch.name, r.branch.remote].filter(Boolean).join(" ")));
    expect(rows).toEqual(expected);
  });

  it("marks only the local branch of the shown name as current", () => {
    const rows = pickerRows(list, "main", "main").filter((r) => r.kind === "branch");
    expect(rows.map((r) => r.kind === "branch" && r.branch.current)).toEqual([true, false]);
  });
});

describe("branch store", () => {
  it("reads one folder's branches once for every subscriber, and keeps an equal answer", async () => {
    const calls: ((v: unknown) => void)[] = [];
    setGitInvoker((name) => (name === "git_branches" ? new Promise((resolve) => calls.push(resolve)) : Promise.resolve(null)));
    let heard = 0;
    const offA = subscribeBranchList("/repo", () => heard++);
    const offB = subscribeBranchList("/repo", () => heard++);
    expect(calls).toHaveLength(1);
    calls[0](list);
    await new Promise((r) => setTimeout(r, 0));
    expect(readBranchList("/repo")).toEqual({ branches: list, settled: true });
    expect(heard).toBe(2);
    window.dispatchEvent(new Event("focus"));
    calls[1]({ ...list, branches: list.branches.map((b) => ({ ...b })) });
    await new Promise((r) => setTimeout(r, 0));
    expect(heard).toBe(2);
    expect(sameBranches(list, { ...list, current: "x" })).toBe(false);
    offA();
    offB();
  });
});
