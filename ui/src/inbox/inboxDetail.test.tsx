import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { installTrackers } from "../trackers";
import { resetInboxCaches, toInboxItem } from "./aggregate";
import { itemReader } from "./detail";
import { installInbox } from ".";
import { featureServices } from "../workspace";
import { InboxDetail } from "./views/InboxDetail";
import { stubResizeObserver } from "../test/domStubs";

let bridge: FakeBridge;
const base = { kind: "pr", number: 4, title: "Speed up", url: "https://github.com/o/r/pull/4", state: "open", updatedAt: "2026-12-01T00:00:00Z", labels: [], assignees: [], draft: false, repo: "o/r" };
const settle = async () => {
  for (let i = 0; i < 5; i++) await act(flush);
};

beforeEach(() => {
  stubResizeObserver();
  bridge = new FakeBridge().install();
  localStorage.clear();
  installTrackers();
  resetInboxCaches();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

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

  it("a merge answered as still open says it is queued and keeps the merge buttons; a refusal stays in the confirmation", async () => {
    bridge.handle("git_github_work_item_details", () => ({ body: "Body", author: "mona", authorAvatarUrl: "", baseRefName: "main", headRefName: "login-form" }));
    bridge.handle("git_github_work_item_thread", () => ({ comments: [], truncated: false, reviewDecision: "APPROVED", baseRefName: "main", headRefName: "login-form" }));
    let refuse = true;
    bridge.handle("git_github_pr_action", (a) => {
      if (refuse) throw new Error("Pull request is not mergeable");
      return { ...base, state: a.action === "squash" ? "open" : "merged" };
    });
    const changed: string[] = [];
    render(<InboxDetail item={toInboxItem("github", base, "/w/a")} cwd="/w/a" onItemChange={(i) => changed.push(String(i.state))} />);
    await settle();
    expect(screen.getByText("Approved")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Merge options" }));
    const menu = screen.getByRole("menu", { name: "Merge method" });
    expect([...menu.querySelectorAll("[role=menuitemradio]")].map((b) => b.textContent)).toEqual([
      "Create a merge commitAdd every commit to the base branch.",
      "Squash and mergeCombine the commits into one.",
      "Rebase and mergeAdd the commits without a merge commit.",
    ]);
    fireEvent.click(screen.getByRole("menuitemradio", { name: /Squash and merge/ }));
    fireEvent.click(screen.getByRole("button", { name: "Squash and merge" }));
    const ask = screen.getByRole("dialog", { name: "Squash and merge?" });
    expect(ask.textContent).toContain("The commits from \u201clogin-form\u201d will be combined into one commit on \u201cmain\u201d.");
    fireEvent.click(within(ask).getByRole("button", { name: "Squash and merge" }));
    await settle();
    // refused: the message stays in the confirmation and the item is unchanged
    expect(within(screen.getByRole("dialog", { name: "Squash and merge?" })).getByRole("alert").textContent).toBe("Pull request is not mergeable");
    expect(changed).toEqual([]);
    refuse = false;
    fireEvent.click(within(screen.getByRole("dialog", { name: "Squash and merge?" })).getByRole("button", { name: "Squash and merge" }));
    await settle();
    expect(bridge.commands("git_github_pr_action").map((c) => c.args.action)).toEqual(["squash", "squash"]);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByText("Merge queued or auto-merge enabled.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Squash and merge" })).toBeTruthy();
    expect(changed).toEqual(["open"]);
  });

  it("hands the window's wiring keys that ignore the case of the address", () => {
    installInbox();
    const key = featureServices().inboxItemKey!;
    expect(key({ title: "a", url: "https://x.test/A/1", provider: "gitlab" })).toBe(key({ title: "a", url: "https://x.test/a/1", provider: "gitlab" }));
  });

  it("panel mode cuts a six-line description to four lines until \"Show full description\"", async () => {
    bridge.handle("git_github_work_item_details", () => ({ body: "one\ntwo\nthree\nfour\nfive\nsix ![shot](https://x.test/a.png)", author: "", authorAvatarUrl: "" }));
    bridge.handle("git_github_work_item_thread", () => ({ comments: [], truncated: false, reviewDecision: "", baseRefName: "", headRefName: "" }));
    const { container } = render(<InboxDetail item={toInboxItem("github", { ...base, kind: "issue" }, "/w/a")} cwd="/w/a" mode="panel" />);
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

  it("\"Send to agent\" on a Linear issue starts on the current project, offers the others and brings its description", async () => {
    bridge.handle("linear_issue_details", () => ({ body: "Steps to reproduce", author: "", authorAvatarUrl: "" }));
    bridge.handle("linear_issue_thread", () => ({ comments: [], truncated: false, reviewDecision: "", baseRefName: "", headRefName: "" }));
    const started: [string, string | undefined][] = [];
    const item = toInboxItem("linear", { ...base, kind: "linear", id: "lin-1", identifier: "ENG-4" }, "");
    render(<InboxDetail item={item} cwd="/w/a" projects={["/w/a", "/w/b"]} onStart={async (i, d) => void started.push([i.projectPath, d])} />);
    await settle();
    const picker = screen.getByRole("button", { name: "a" });
    fireEvent.click(picker);
    fireEvent.click(within(screen.getByRole("dialog", { name: "Choose project" })).getByText("b"));
    expect(screen.queryByRole("dialog", { name: "Choose project" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Send to agent" }));
    await settle();
    expect(started).toEqual([["/w/b", "Steps to reproduce"]]);
  });

  it("the meta line names the author and \"Unassigned\", and a timeline groups one author's commits beside an empty review", async () => {
    const commit = (oid: string, at: string, author = "mona") => ({ oid, messageHeadline: `Commit ${oid}`, author, committedDate: at, url: `https://github.com/o/r/commit/${oid}` });
    bridge.handle("git_github_work_item_details", () => ({ body: "", author: "mona", authorAvatarUrl: "", baseRefName: "main", headRefName: "login-form", reviewDecision: "CHANGES_REQUESTED" }));
    bridge.handle("git_github_work_item_thread", () => ({
      comments: [
        { id: "c1", kind: "comment", author: "octo", authorAvatarUrl: "", body: "Looks close.", createdAt: "2026-12-02T10:00:00Z", url: "https://github.com/o/r/pull/4#c1", replies: [] },
        { id: "r1", kind: "review", state: "APPROVED", author: "hubot", authorAvatarUrl: "", body: "", createdAt: "2026-12-04T10:00:00Z", url: "u", replies: [] },
      ],
      commits: [commit("aaaaaaa1111", "2026-12-01T10:00:00Z"), commit("bbbbbbb2222", "2026-12-01T11:00:00Z"), commit("ccccccc3333", "2026-12-03T10:00:00Z"), commit("ddddddd4444", "bad date", "octo")],
      truncated: true,
      reviewDecision: "",
      baseRefName: "",
      headRefName: "",
    }));
    const { container } = render(<InboxDetail item={toInboxItem("github", { ...base, assignees: [] }, "/w/a")} cwd="/w/a" />);
    await settle();
    const meta = container.querySelector(".inbox-detail-meta")!.textContent!;
    expect(meta).toMatch(/^mona · Unassigned · Updated .* · main ← login-form · Changes requested$/);
    expect(container.querySelector(".inbox-thread-heading")!.textContent).toBe("Activity1 comment · 4 commits");
    expect(container.textContent).toContain("Latest comments · more on GitHub");
    // by time: octo's undated commit first, mona's two, the comment, mona's third, the review
    const rows = [...container.querySelectorAll(".inbox-timeline > li")].map((li) => li.className.replace("inbox-", "") + ":" + (li.querySelector(".inbox-timeline-line, .inbox-comment-head")?.textContent ?? li.textContent));
    expect(rows.map((r) => r.split(":")[0])).toEqual(["timeline-commits", "timeline-commits", "comment-item", "timeline-commits", "timeline-event inbox-timeline-event-approved"]);
    expect(rows[1]).toContain("mona added 2 commits");
    expect(rows[3]).toContain("mona added a commit");
    expect(rows[4]).toContain("hubot approved");
    const commits = [...container.querySelectorAll(".inbox-commit")].map((b) => [b.textContent, b.getAttribute("title")]);
    expect(commits[1]).toEqual(["Commit aaaaaaa1111aaaaaaa", "Open commit"]);
    expect((screen.getByRole("textbox", { name: "Comment" }) as HTMLTextAreaElement).placeholder).toMatch(/^Leave a comment \(.+↵\)$/);
  });

  it("the panel glances at seven changed files: six shown with their bars, \"View all 7\" and a file opening the Code tab", async () => {
    bridge.handle("git_github_work_item_details", () => ({ body: "Body", author: "mona", authorAvatarUrl: "" }));
    bridge.handle("git_github_work_item_thread", () => ({ comments: [], truncated: false, reviewDecision: "", baseRefName: "", headRefName: "" }));
    const files = [1200, 600, 300, 10, 1, 0, 5].map((n, i) => ({ path: i === 0 ? "README.md" : `src/deep/file${i}.ts`, additions: n, deletions: i === 1 ? 600 : 0 }));
    bridge.handle("git_github_pr_diff", () => ({ files, patch: "", truncated: false, additions: 2116, deletions: 600 }));
    const { container } = render(<InboxDetail item={toInboxItem("github", base, "/w/a")} cwd="/w/a" mode="panel" />);
    await settle();
    const glance = screen.getByRole("region", { name: "Changed files" });
    expect(glance.querySelector(".inbox-glance-totals")!.textContent).toBe(`7 files +${(2116).toLocaleString()} -600`);
    const rows = [...glance.querySelectorAll(".inbox-glance-file")];
    expect(rows).toHaveLength(6);
    expect(rows.map((r) => (r.querySelector(".inbox-glance-bar") as HTMLElement).style.width)).toEqual(["48px", "48px", "12px", "8px", "8px", "8px"]);
    expect(rows[1].querySelector(".inbox-glance-folder")!.textContent).toBe("src/deep/");
    expect(screen.getByRole("tab", { name: "Code 7" })).toBeTruthy();
    expect(within(glance).getByRole("button", { name: "View all 7" })).toBeTruthy();
    fireEvent.click(rows[2]);
    await settle();
    expect(screen.getByRole("tab", { name: "Code 7" }).getAttribute("aria-selected")).toBe("true");
    expect(container.querySelector(".inbox-code")).toBeTruthy();
  });

  it("a thread without commits is cards only; Ctrl+Enter posts the reply, which names its review thread, and a failed post keeps the text", async () => {
    const review = { id: "RC_1", kind: "review_comment", author: "", authorAvatarUrl: "", body: "Guard the null.", createdAt: "2026-12-02T10:00:00Z", url: "https://github.com/o/r/pull/4#r1", path: "src/a.ts", line: 3, resolved: true, threadId: " PRRT_1 ", replies: [] };
    const review2 = { id: "R_2", kind: "review", state: "CHANGES_REQUESTED", author: "octo", authorAvatarUrl: "", body: "", createdAt: "2026-12-03T10:00:00Z", url: "u", replies: [] };
    bridge.handle("git_github_work_item_details", () => ({ body: "", author: "mona", authorAvatarUrl: "" }));
    bridge.handle("git_github_work_item_thread", () => ({ comments: [review, review2], commits: [], truncated: false, reviewDecision: "", baseRefName: "", headRefName: "" }));
    let refuse = true;
    bridge.handle("git_github_work_item_comment", () => {
      if (refuse) throw new Error("GraphQL: Resource not accessible");
      return "https://github.com/o/r/pull/4#r2";
    });
    const { container } = render(<InboxDetail item={toInboxItem("github", base, "/w/a")} cwd="/w/a" />);
    await settle();
    expect(container.querySelector(".inbox-timeline")).toBeNull();
    expect(container.querySelector(".inbox-thread-heading")!.textContent).toBe("2 comments");
    const card = container.querySelector(".inbox-comment-head")!;
    expect(card.textContent).toContain("ghost");
    expect(card.textContent).toContain("src/a.ts:3");
    expect(card.textContent).toContain("Resolved");
    expect(container.querySelectorAll(".inbox-comment-head")[1].textContent).toContain("Requested changes");
    expect(container.querySelector(".inbox-comment-time")!.getAttribute("title")).toBe("Open on GitHub");
    fireEvent.click(within(card as HTMLElement).getByRole("button", { name: "Reply" }));
    expect(container.querySelector(".inbox-replying")!.textContent).toBe("Replying to comment Cancel reply");
    const box = screen.getByRole("textbox", { name: "Comment" }) as HTMLTextAreaElement;
    expect(box.placeholder).toMatch(/^Write a reply \(/);
    fireEvent.change(box, { target: { value: "  Done in the next commit.  " } });
    fireEvent.keyDown(box, { key: "Enter", ctrlKey: true });
    expect(screen.getByRole("button", { name: "Posting..." })).toBeTruthy();
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("GraphQL: Resource not accessible");
    expect(box.value).toBe("  Done in the next commit.  ");
    refuse = false;
    fireEvent.keyDown(box, { key: "Enter", metaKey: true });
    await settle();
    expect(bridge.commands("git_github_work_item_comment").map((c) => [c.args.body, c.args.inReplyTo])).toEqual([
      ["Done in the next commit.", "PRRT_1"],
      ["Done in the next commit.", "PRRT_1"],
    ]);
    expect(box.value).toBe("");
    expect(container.querySelector(".inbox-replying")).toBeNull();
    expect(bridge.commands("git_github_work_item_thread").length).toBeGreaterThanOrEqual(2);
  });
  it("the panel reuses details, thread and diff read within 30 seconds; the Inbox reads them again, showing the kept ones meanwhile", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-12-30T10:00:00Z"));
    const comment = { id: "IC_1", kind: "comment", author: "octo", authorAvatarUrl: "", body: "Ship it.", createdAt: "2026-12-02T10:00:00Z", url: "u", replies: [] };
    bridge.handle("git_github_work_item_details", () => ({ body: "The body.", author: "mona", authorAvatarUrl: "" }));
    bridge.handle("git_github_work_item_thread", () => ({ comments: [comment], truncated: false, reviewDecision: "", baseRefName: "", headRefName: "" }));
    bridge.handle("git_github_pr_diff", () => ({ files: [{ path: "a.ts", additions: 2, deletions: 1 }], patch: "", truncated: false, additions: 2, deletions: 1 }));
    const reads = () => ["git_github_work_item_details", "git_github_work_item_thread", "git_github_pr_diff"].map((c) => bridge.commands(c).length);
    const item = toInboxItem("github", base, "/w/a");
    // What shows before any answer of this mount arrives: the kept values, no spinner.
    const atOnce = (container: HTMLElement) => ({
      spinner: !!container.querySelector('[aria-label="Loading details"]'),
      body: container.querySelector(".inbox-detail-body")?.textContent ?? null,
      comments: [...container.querySelectorAll(".inbox-comment-item")].length,
      glance: container.querySelector(".inbox-glance-totals")?.textContent ?? null,
    });

    let view = render(<InboxDetail item={item} cwd="/w/a" mode="panel" />);
    expect(atOnce(view.container).spinner).toBe(true);
    await settle();
    expect(reads()).toEqual([1, 1, 1]);
    view.unmount();

    const cases: { what: string; later: number; mode: "panel" | "inbox"; reads: number[] }[] = [
      { what: "the panel again within 30 s", later: 29_000, mode: "panel", reads: [1, 1, 1] },
      { what: "the panel after 30 s", later: 2_000, mode: "panel", reads: [2, 2, 2] },
      { what: "the Inbox at once after", later: 0, mode: "inbox", reads: [3, 3, 2] },
    ];
    for (const c of cases) {
      vi.setSystemTime(Date.now() + c.later);
      view = render(<InboxDetail item={item} cwd="/w/a" mode={c.mode} />);
      expect(atOnce(view.container), c.what).toEqual({ spinner: false, body: "The body.", comments: 1, glance: c.mode === "panel" ? "1 file +2 -1" : null });
      await settle();
      expect(reads(), c.what).toEqual(c.reads);
      if (c.mode === "inbox") {
        // The Code tab reads the diff again too, drawing the kept one while it does.
        fireEvent.click(screen.getByRole("tab", { name: "Code" }));
        expect(view.container.querySelector('[aria-label="Loading changes"]')).toBeNull();
        expect(view.container.querySelector(".inbox-code")).toBeTruthy();
        await settle();
        expect(reads()).toEqual([3, 3, 3]);
      }
      view.unmount();
    }
  });
});
