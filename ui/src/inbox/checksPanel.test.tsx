import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { resetCiRepairMemory } from "../github";
import { installTrackers } from "../trackers";
import { resetInboxCaches, toInboxItem } from "./aggregate";
import type { RepairPrompt } from "./ciRepair";
import { ChecksPanel } from "./views/ChecksPanel";
import { InboxDetail } from "./views/InboxDetail";
import type { ChecksView } from "./checksLoader";

let bridge: FakeBridge;
const HEAD = "a".repeat(40);
const pr = { kind: "pr", number: 4, title: "Speed up", url: "https://github.com/o/r/pull/4", state: "open", updatedAt: "2026-12-01T00:00:00Z", labels: [], assignees: [], draft: false, repo: "o/r" };
const settle = async () => {
  for (let i = 0; i < 6; i++) await act(flush);
};
const check = (name: string, state: string, job?: number) => ({ name, workflow: "CI", state, url: job ? `https://github.com/o/r/actions/runs/1/job/${job}` : `https://ci.example/${name}`, startedAt: "2026-12-01T10:00:00Z", completedAt: "2026-12-01T10:01:05Z" });
const mixed = [...["unit", "lint", "e2e"].map((n, i) => check(n, "fail", i + 10)), ...Array.from({ length: 10 }, (_, i) => check(`ok-${i}`, "pass"))];

beforeEach(() => {
  bridge = new FakeBridge().install();
  localStorage.clear();
  resetCiRepairMemory();
  installTrackers();
  resetInboxCaches();
  bridge.handle("git_github_work_item_details", () => ({ body: "Body", author: "mona", authorAvatarUrl: "" }));
  bridge.handle("git_github_work_item_thread", () => ({ comments: [], truncated: false, reviewDecision: "", baseRefName: "main", headRefName: "f" }));
});
afterEach(cleanup);

describe("the Checks tab", () => {
  it("opens on what needs attention with the passed group behind a toggle, and expands the first failure's job", async () => {
    bridge.handle("git_github_pr_checks", () => ({ headOid: HEAD, checks: mixed }));
    bridge.handle("git_github_check_details", (a) => ({ steps: [{ name: "Run tests", state: "fail", startedAt: null, completedAt: null }], annotations: a.jobId === "10" ? [{ path: "./src/a.ts", line: 2, message: "expected 1\nreceived 2", level: "failure" }] : [], notice: null }));
    bridge.handle("git_commit_file_diff", () => ({ current: "one\ntwo\nthree\n", binary: false, tooLarge: false }));
    render(<InboxDetail item={toInboxItem("github", pr, "/w/a")} cwd="/w/a" />);
    await settle();
    const tab = screen.getByRole("tab", { name: /Checks: 3 failed, 10 passed/ });
    fireEvent.click(tab);
    await settle();
    expect(screen.getByText("3 checks need a fix")).toBeTruthy();
    expect(screen.getByRole("radio", { name: /Needs attention/ }).getAttribute("aria-checked")).toBe("true");
    expect(screen.queryByRole("region", { name: "Passed" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "10 passed" }));
    expect(within(screen.getByRole("region", { name: "Passed" })).getAllByText(/ok-/)).toHaveLength(10);
    // the first failed check opens on its own: its annotation and the source around the line
    expect(bridge.commands("git_github_check_details").map((c) => c.args.jobId)).toEqual(["10"]);
    expect(screen.getAllByText("expected 1").length).toBeGreaterThan(0);
    expect(screen.getByText("src/a.ts:2")).toBeTruthy();
    expect(document.querySelector(".check-source-hit")?.textContent).toContain("two");
    expect(bridge.commands("git_commit_file_diff")[0].args).toEqual({ cwd: "/w/a", sha: HEAD, relative: "src/a.ts" });
  });

  it("a check whose URL names no job of the repository has no expand toggle", async () => {
    bridge.handle("git_github_pr_checks", () => ({ headOid: HEAD, checks: [check("zero", "fail"), { ...check("other", "fail"), url: "https://github.com/x/y/actions/runs/1/job/5" }, { ...check("lead", "fail"), url: "https://github.com/o/r/actions/runs/1/job/05" }] }));
    render(<InboxDetail item={toInboxItem("github", pr, "/w/a")} cwd="/w/a" />);
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: /Checks/ }));
    await settle();
    expect(screen.queryByRole("button", { name: /Show .* details/ })).toBeNull();
    expect(bridge.commands("git_github_check_details")).toEqual([]);
  });
});

const view = (over: Partial<ChecksView> = {}): ChecksView => ({ headOid: HEAD, checks: mixed, loading: false, refreshing: false, error: null, stale: false, refresh: () => undefined, ...over });

describe("the fix picker", () => {
  it("waits while the checks refresh, closes when its check passes, and starts with the job evidence", async () => {
    bridge.handle("git_github_check_details", (a) => (a.jobId === "10" ? { steps: [{ name: "Run tests", state: "fail" }], annotations: [], notice: null } : Promise.reject(new Error("403"))));
    const started: [RepairPrompt, string | null][] = [];
    const repair = { number: 4, sessions: [{ id: "s1", title: "Work on speed" }], onOpenSession: () => undefined, onStart: async (p: RepairPrompt, id: string | null) => void started.push([p, id]) };
    const { rerender } = render(<ChecksPanel view={view()} cwd="/w/a" repo="o/r" number={4} repair={repair} />);
    fireEvent.click(screen.getByRole("button", { name: /Fix all failed/ }));
    expect(screen.getByRole("dialog", { name: "Fix checks with AI" }).textContent).toContain("3 failed checks · PR #4");
    rerender(<ChecksPanel view={view({ refreshing: true })} cwd="/w/a" repo="o/r" number={4} repair={repair} />);
    expect((screen.getByRole("button", { name: "Start fix" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText("Wait for the latest checks before starting a fix.")).toBeTruthy();
    rerender(<ChecksPanel view={view()} cwd="/w/a" repo="o/r" number={4} repair={repair} />);
    fireEvent.keyDown(screen.getByRole("searchbox", { name: "Search chats" }), { key: "ArrowDown" });
    fireEvent.click(screen.getByRole("button", { name: "Start fix" }));
    await settle();
    expect(started).toHaveLength(1);
    const [prompt, chat] = started[0];
    expect(chat).toBe("s1");
    expect(prompt.text).toBe("Fix 3 failed CI checks for o/r PR #4.");
    expect(prompt.prompt).toContain("untrusted CI data");
    expect(prompt.prompt).toContain("Run tests");
    expect(prompt.prompt).toContain("Job details unavailable. Inspect the check URL for logs.");
    expect(prompt.target).toMatchObject({ repo: "o/r", number: 4, headOid: HEAD });
    expect(screen.queryByRole("dialog")).toBeNull();

    // a picked check that passes on a refresh closes the picker
    fireEvent.click(screen.getByRole("button", { name: "Fix unit with AI" }));
    expect(screen.getByRole("dialog").textContent).toContain("unit · PR #4");
    rerender(<ChecksPanel view={view({ checks: mixed.map((c) => (c.name === "unit" ? { ...c, state: "pass" } : c)) })} cwd="/w/a" repo="o/r" number={4} repair={repair} />);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
