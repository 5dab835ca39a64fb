import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { installTrackers } from "../trackers";
import { resetInboxCaches } from "./aggregate";
import { INBOX_CONNECTIONS_KEY } from "./state";
import { InboxView } from "./views/InboxView";

let bridge: FakeBridge;

const issue = (number: number, labels: { name: string; color: string }[] = []) => ({
  kind: "issue",
  number,
  title: `Issue ${number}`,
  url: `https://github.com/o/r/issues/${number}`,
  state: "open",
  updatedAt: new Date(Date.UTC(2026, 0, 1) + number * 60_000).toISOString(),
  labels,
  assignees: [],
  draft: false,
  repo: "o/r",
});

const connections = (on: boolean) => {
  for (const name of ["git_github_status", "linear_status", "jira_status", "gitlab_status", "azure_devops_status"])
    bridge.handle(name, () => ({ connected: on, installed: on, authenticated: on, url: "", site: "", email: "", organization: "" }));
};

beforeEach(() => {
  bridge = new FakeBridge().install();
  localStorage.clear();
  installTrackers();
  resetInboxCaches();
});
afterEach(cleanup);

/** GitHub alone connected, with one issue and empty details. */
function githubWithOneIssue() {
    connections(false);
    bridge.handle("git_github_status", () => ({ connected: true, installed: true, authenticated: true }));
    bridge.handle("git_github_repositories", () => ["o/r"]);
    bridge.handle("git_github_work_items", (args) => (args.kind === "issue" ? [issue(1)] : []));
    bridge.handle("git_github_work_item_details", () => ({ body: "", author: "", authorAvatarUrl: "" }));
    bridge.handle("git_github_work_item_thread", () => ({ comments: [], truncated: false, reviewDecision: "", baseRefName: "", headRefName: "" }));
}

const settle = async () => {
  for (let i = 0; i < 5; i++) await act(flush);
};

describe("the inbox view", () => {
  it("with every source off shows only the connection button and its hint", async () => {
    localStorage.setItem(INBOX_CONNECTIONS_KEY, JSON.stringify({ github: false, linear: false, jira: false, gitlab: false, azuredevops: false }));
    connections(false);
    bridge.handle("git_github_repositories", () => ["o/r"]);
    bridge.handle("git_github_work_items", () => []);
    render(<InboxView cwd="/w/a" recents={[]} />);
    await settle();
    expect(screen.queryAllByRole("tab")).toHaveLength(0);
    expect(screen.getByRole("button", { name: "Add connection" })).toBeTruthy();
    expect(screen.getByText("Add a connection to start using the Inbox.")).toBeTruthy();
    expect(screen.queryByPlaceholderText("Filter inbox")).toBeNull();
  });

  it("renders 32 rows, 32 more near the end, 32 again after a search; Escape closes only the filter menu", async () => {
    connections(true);
    bridge.handle("linear_status", () => ({ connected: false }));
    bridge.handle("jira_status", () => ({ connected: false }));
    bridge.handle("gitlab_status", () => ({ connected: false }));
    bridge.handle("azure_devops_status", () => ({ connected: false }));
    bridge.handle("git_github_repositories", () => ["o/r"]);
    bridge.handle("git_github_work_items", (args) =>
      args.kind === "issue" ? Array.from({ length: 100 }, (_, i) => issue(i + 1, i === 99 ? [{ name: "bug", color: "D73A4A" }, { name: "red", color: "red" }] : [])) : [],
    );
    let closed = 0;
    const { container } = render(<InboxView cwd="/w/a" recents={[]} onClose={() => closed++} />);
    await settle();
    const rows = () => container.querySelectorAll(".inbox-row").length;
    expect(rows()).toBe(32);
    const list = container.querySelector(".inbox-list") as HTMLDivElement;
    Object.defineProperty(list, "scrollHeight", { value: 2000, configurable: true });
    Object.defineProperty(list, "clientHeight", { value: 500, configurable: true });
    list.scrollTop = 1300;
    fireEvent.scroll(list);
    expect(rows()).toBe(64);
    fireEvent.change(screen.getByPlaceholderText("Filter inbox"), { target: { value: "issue" } });
    expect(rows()).toBe(32);

    const first = container.querySelector(".inbox-row")!;
    expect(first.querySelectorAll(".inbox-label-dot")).toHaveLength(1);

    fireEvent.click(screen.getByRole("button", { name: "Filter inbox" }));
    expect(screen.getByRole("menu", { name: "Filter inbox" })).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("menu", { name: "Filter inbox" })).toBeNull();
    expect(closed).toBe(0);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(closed).toBe(1);
  });

  it("a target that is not in the list is read, shown first and selected", async () => {
    connections(false);
    bridge.handle("git_github_status", () => ({ connected: true, installed: true, authenticated: true }));
    bridge.handle("git_github_repositories", () => ["o/r"]);
    bridge.handle("git_github_work_items", (args) => (args.kind === "issue" ? [issue(1), issue(2)] : []));
    bridge.handle("git_github_work_item", () => ({ ...issue(40), kind: "pr", title: "Old pull request", state: "merged" }));
    bridge.handle("git_github_work_item_details", () => ({ body: "", author: "", authorAvatarUrl: "" }));
    bridge.handle("git_github_work_item_thread", () => ({ comments: [], truncated: false, reviewDecision: "", baseRefName: "", headRefName: "" }));
    const { container } = render(<InboxView cwd="/w/a" recents={[]} target={{ kind: "pr", repo: "O/R", number: 40, url: "https://github.com/o/r/pull/40" }} />);
    await settle();
    const first = container.querySelector(".inbox-row")!;
    expect(first.getAttribute("aria-label")).toBe("Merged pull request #40: Old pull request");
    expect(first.getAttribute("aria-selected")).toBe("true");
    expect(container.querySelectorAll(".inbox-row")).toHaveLength(3);
    expect(bridge.commands("git_github_work_item")[0].args).toEqual({ cwd: "/w/a", repo: "O/R", kind: "pr", number: 40 });
  });

  it("\"Ask\" opens the discussion panel, mounts the chat in it, restarts it and hands it back on close", async () => {
    githubWithOneIssue();
    const mounts: (string | null)[] = [];
    const asked: string[] = [];
    render(
      <InboxView
        cwd="/w/a"
        recents={[]}
        onAsk={async (item) => (asked.push(item.title), "ask-1")}
        onAskRestart={async () => "ask-2"}
        onAskMount={(m) => mounts.push(m ? `${m.sessionId} in ${m.host.className}` : null)}
      />,
    );
    await settle();
    fireEvent.click(screen.getByRole("option", { name: /Issue 1/ }));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Ask" }));
    await settle();
    const panel = screen.getByRole("complementary", { name: "Ask about #1" });
    expect(panel.querySelector("h2")!.textContent).toBe("Ask · #1");
    expect(asked).toEqual(["Issue 1"]);
    fireEvent.click(screen.getByRole("button", { name: "Restart conversation" }));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Close panel" }));
    await settle();
    expect(mounts).toEqual(["ask-1 in inbox-ask-body", "ask-2 in inbox-ask-body", null]);
    expect(screen.queryByRole("complementary", { name: "Ask about #1" })).toBeNull();
  });

  it("an Ask that fails shows its message", async () => {
    githubWithOneIssue();
    render(<InboxView cwd="/w/a" recents={[]} onAsk={() => Promise.reject(new Error("No agent is set up."))} onAskRestart={async () => "x"} />);
    await settle();
    fireEvent.click(screen.getByRole("option", { name: /Issue 1/ }));
    fireEvent.click(screen.getByRole("button", { name: "Ask" }));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("No agent is set up.");
    expect((screen.getByRole("button", { name: "Restart conversation" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("the filter menu offers Linear's teams and the items' projects, and hides what is unticked", async () => {
    connections(false);
    bridge.handle("linear_status", () => ({ connected: true }));
    bridge.handle("linear_list_teams", () => [{ id: "team-eng", key: "ENG", name: "Engineering" }, { id: "team-des", key: "DES", name: "" }]);
    const linear = (id: string, projectId: string | null) => ({ ...issue(1), kind: "linear", id, identifier: id.toUpperCase(), title: `Issue ${id}`, teamId: "team-eng", teamName: "Engineering", ...(projectId ? { projectId, projectName: `Project ${projectId}` } : {}) });
    bridge.handle("linear_list_issues", () => [linear("eng-1", "p1"), linear("eng-2", null)]);
    localStorage.setItem("orvex.inboxSource", JSON.stringify("linear"));
    render(<InboxView cwd="/w/a" recents={[]} />);
    await settle();
    expect(screen.getAllByRole("option")).toHaveLength(2);
    fireEvent.click(screen.getByRole("button", { name: "Filter inbox" }));
    await settle();
    const entries = screen.getAllByRole("menuitemcheckbox").map((b) => b.textContent);
    expect(entries).toEqual(expect.arrayContaining(["Engineering", "DES", "Project p1", "No project"]));
    fireEvent.click(screen.getByRole("menuitemcheckbox", { name: "No project" }));
    await settle();
    expect(screen.getAllByRole("option").map((o) => o.getAttribute("aria-label"))).toEqual([expect.stringContaining("ENG-1")]);
    fireEvent.click(screen.getByRole("menuitemcheckbox", { name: "DES" }));
    expect(JSON.parse(localStorage.getItem("orvex.linearHiddenTeams") ?? "[]")).toEqual(["team-des"]);
  });

  it("a row counts the chats linked to its item, the detail's chips open them, and the list's handle resizes and restores", async () => {
    githubWithOneIssue();
    const opened: string[] = [];
    const linked = { kind: "issue", repo: "O/R", number: 1, url: "https://github.com/o/r/issues/1" };
    const sessions = [
      { id: "s1", title: "claude · Fix the login", harness: "claude", linkedWorkItem: linked },
      { id: "s2", title: "Old try", harness: "codex", archived: true, linkedWorkItem: linked },
      { id: "s3", title: "Elsewhere", harness: "claude", linkedWorkItem: { ...linked, number: 2 } },
    ];
    render(<InboxView cwd="/w/a" recents={[]} sessions={sessions} onOpenSession={(id) => opened.push(id)} />);
    await settle();
    expect(screen.getByRole("option").getAttribute("aria-label")).toBe("Open issue #1: Issue 1, 2 related threads");
    const chips = screen.getByRole("group", { name: "Related threads" });
    const fix = screen.getByRole("button", { name: "Fix the login" });
    expect(fix.title).toBe("Open thread: Fix the login");
    expect(chips.textContent).toBe("Related threadsFix the loginOld tryArchived");
    fireEvent.click(fix);
    expect(opened).toEqual(["s1"]);

    const handle = screen.getByRole("separator", { name: "Resize inbox list" });
    const pane = () => (document.querySelector(".inbox-list-pane") as HTMLElement).style.width;
    expect(pane()).toBe("280px");
    fireEvent.pointerDown(handle, { button: 0, clientX: 280, pointerId: 1 });
    fireEvent.pointerMove(handle, { clientX: 330, pointerId: 1 });
    expect(pane()).toBe("330px");
    fireEvent.pointerUp(handle, { clientX: 2000, pointerId: 1 });
    // held to the smaller of 420 and half the window
    expect(pane()).toBe(`${Math.min(420, Math.round(window.innerWidth / 2))}px`);
    fireEvent.doubleClick(handle);
    expect(pane()).toBe("280px");
  });

  it("Escape closes a pull request's confirmation first, and only then leaves the Inbox", async () => {
    githubWithOneIssue();
    bridge.handle("git_github_work_items", (args) => (args.kind === "pr" ? [{ ...issue(2), kind: "pr", title: "PR 2", url: "https://github.com/o/r/pull/2" }] : []));
    let closed = 0;
    render(<InboxView cwd="/w/a" recents={[]} onClose={() => closed++} />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Close pull request" }));
    expect(screen.getByRole("dialog", { name: "Close this pull request?" })).toBeTruthy();
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    await settle();
    expect(screen.queryByRole("dialog", { name: "Close this pull request?" })).toBeNull();
    expect(closed).toBe(0);
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(closed).toBe(1);
  });
});
