import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { installTrackers } from "../trackers";
import { resetInboxCaches, toInboxItem } from "./aggregate";
import { itemReader } from "./detail";
import { installInbox } from ".";
import { featureServices } from "../workspace";
import { InboxDetail } from "./views/InboxDetail";

let bridge: FakeBridge;
const base = { kind: "pr", number: 4, title: "Speed up", url: "https://github.com/o/r/pull/4", state: "open", updatedAt: "2026-12-01T00:00:00Z", labels: [], assignees: [], draft: false, repo: "o/r" };
const settle = async () => {
  for (let i = 0; i < 5; i++) await act(flush);
};

beforeEach(() => {
  bridge = new FakeBridge().install();
  localStorage.clear();
  installTrackers();
  resetInboxCaches();
});
afterEach(cleanup);

describe("the item detail", () => {
  it("a reply names the GitHub review thread as inReplyTo and the Linear parent as parentId", async () => {
    bridge.handle("git_github_work_item_comment", () => "https://github.com/o/r/pull/4#r1");
    bridge.handle("linear_issue_comment", () => "https://linear.app/c/1");
    const github = itemReader(toInboxItem("github", base, "/w/a"), "/w/a");
    const linear = itemReader(toInboxItem("linear", { ...base, id: "lin-1", identifier: "ENG-4" }, ""), "/w/a");
    if ("error" in github || "error" in linear) throw new Error("no reader");
    await github.post(" thanks ", "PRRT_thread1");
    await linear.post("ok", "comment-9");
    expect(bridge.commands("git_github_work_item_comment")[0].args).toMatchObject({ cwd: "/w/a", repo: "o/r", kind: "pr", number: 4, body: "thanks", inReplyTo: "PRRT_thread1" });
    expect(bridge.commands("linear_issue_comment")[0].args).toEqual({ id: "lin-1", body: "ok", parentId: "comment-9" });
  });

  it("a Jira item without identifier shows it is missing", () => {
    render(<InboxDetail item={toInboxItem("jira", { ...base, id: "1000" }, "")} cwd="/w/a" />);
    expect(screen.getByRole("alert").textContent).toBe("Missing Jira issue");
  });

  it("a merge answered as still open says it is queued and keeps the merge buttons", async () => {
    bridge.handle("git_github_work_item_details", () => ({ body: "Body", author: "mona", authorAvatarUrl: "" }));
    bridge.handle("git_github_work_item_thread", () => ({ comments: [], truncated: false, reviewDecision: "APPROVED", baseRefName: "main", headRefName: "f" }));
    bridge.handle("git_github_pr_action", () => ({ ...base, state: "open" }));
    let changed = 0;
    render(<InboxDetail item={toInboxItem("github", base, "/w/a")} cwd="/w/a" onItemChanged={() => changed++} />);
    await settle();
    expect(screen.getByText("Approved")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Merge" }));
    await settle();
    expect(screen.getByText("Merge queued or auto-merge enabled.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Merge" })).toBeTruthy();
    expect(changed).toBe(1);
  });

  it("hands the window's wiring keys that ignore the case of the address", () => {
    installInbox();
    const key = featureServices().inboxItemKey!;
    expect(key({ title: "a", url: "https://x.test/A/1", provider: "gitlab" })).toBe(key({ title: "a", url: "https://x.test/a/1", provider: "gitlab" }));
  });

  it("panel mode cuts a six-line description to four lines until \"Show full description\"", async () => {
    bridge.handle("git_github_work_item_details", () => ({ body: "one\ntwo\nthree\nfour\nfive\nsix ![shot](https://x.test/a.png)", author: "", authorAvatarUrl: "" }));
    bridge.handle("git_github_work_item_thread", () => ({ comments: [], truncated: false, reviewDecision: "", baseRefName: "", headRefName: "" }));
    const { container } = render(<InboxDetail item={toInboxItem("github", { ...base, kind: "issue" }, "/w/a")} cwd="/w/a" panel />);
    await settle();
    expect(container.querySelector(".inbox-short-description")!.textContent).toBe("one\ntwo\nthree\nfour");
    expect(container.querySelector(".inbox-short-more")!.textContent).toBe("Show full description · 1 image");
    fireEvent.click(screen.getByRole("button", { name: "Show full description" }));
    expect(container.querySelector(".inbox-short-description")).toBeNull();
    expect(container.textContent).toContain("five");
    fireEvent.click(screen.getByRole("button", { name: "Show less" }));
    expect(container.querySelector(".inbox-short-description")).toBeTruthy();
  });

  it("\"Pull review\" hands over the CodeRabbit review, and is disabled without one", async () => {
    const finding = { id: "t1", kind: "review_comment", author: "coderabbitai[bot]", authorAvatarUrl: "", body: "**Null check**\nGuard it.", createdAt: "", url: "u", path: "a.ts", line: 3, resolved: false, threadId: "t1", replies: [] };
    let comments: unknown[] = [finding];
    bridge.handle("git_github_work_item_details", () => ({ body: "", author: "", authorAvatarUrl: "" }));
    bridge.handle("git_github_work_item_thread", () => ({ comments, truncated: false, reviewDecision: "", baseRefName: "", headRefName: "" }));
    const pulled: string[] = [];
    render(<InboxDetail item={toInboxItem("github", base, "/w/a")} cwd="/w/a" onPullReview={(_i, review) => pulled.push(review.issues[0].title)} />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Pull CodeRabbit review for PR #4 into chat" }));
    expect(pulled).toEqual(["a.ts:3 — Null check"]);
    cleanup();
    resetInboxCaches();
    comments = [];
    render(<InboxDetail item={toInboxItem("github", base, "/w/a")} cwd="/w/a" onPullReview={() => pulled.push("again")} />);
    await settle();
    const off = screen.getByRole("button", { name: "Pull review" }) as HTMLButtonElement;
    expect(off.disabled).toBe(true);
    expect(off.title).toBe("No CodeRabbit comments on this pull request");
  });

  it("\"Send to agent\" on a Linear issue needs a project and brings its description", async () => {
    bridge.handle("linear_issue_details", () => ({ body: "Steps to reproduce", author: "", authorAvatarUrl: "" }));
    bridge.handle("linear_issue_thread", () => ({ comments: [], truncated: false, reviewDecision: "", baseRefName: "", headRefName: "" }));
    const started: [string, string | undefined][] = [];
    const item = toInboxItem("linear", { ...base, kind: "linear", id: "lin-1", identifier: "ENG-4" }, "");
    render(<InboxDetail item={item} cwd="/w/a" projects={["/w/a", "/w/b"]} onStart={async (i, d) => void started.push([i.projectPath, d])} />);
    await settle();
    const send = screen.getByRole("button", { name: "Send to agent" }) as HTMLButtonElement;
    expect(send.disabled).toBe(true);
    fireEvent.change(screen.getByRole("combobox", { name: "Choose project" }), { target: { value: "/w/b" } });
    fireEvent.click(send);
    await settle();
    expect(started).toEqual([["/w/b", "Steps to reproduce"]]);
  });
});
