// The inbox's pure rules: status marks, pane widths and the pull request
// actions with their confirmations.
import { describe, expect, it } from "vitest";
import { inboxStatusMark } from "./views/marks";
import { clampPaneWidth } from "./views/PaneResizeHandle";
import { prActionButtons, prActionConfirmation } from "./views/GithubPrActions";

describe("inboxStatusMark", () => {
  it.each([
    [{ provider: "github", kind: "pr", draft: true, state: "open" }, "Draft", "GitPullRequestDraft", "muted"],
    [{ provider: "github", kind: "pr", draft: false, state: "MERGED" }, "Merged", "GitMerge", "violet"],
    [{ provider: "github", kind: "issue", draft: false, state: "closed", stateReason: " Completed " }, "Closed", "CheckCircle", "violet"],
    [{ provider: "github", kind: "issue", draft: false, state: "closed", stateReason: "not_planned" }, "Closed", "CircleX", "rose"],
    [{ provider: "gitlab", kind: "issue", draft: false, state: "closed", stateReason: "completed" }, "Closed", "CircleX", "rose"],
    [{ provider: "github", kind: "pr", draft: false, state: "closed" }, "Closed", "GitPullRequestClosed", "rose"],
    [{ provider: "github", kind: "pr", draft: false, state: "open" }, "Open", "GitPullRequest", "emerald"],
    [{ provider: "linear", kind: "linear", draft: false, state: "Todo" }, "Open", "CircleDot", "emerald"],
  ] as const)("%o is %s", (item, label, icon, tone) => {
    const mark = inboxStatusMark(item as Parameters<typeof inboxStatusMark>[0]);
    expect([mark.label, mark.icon.displayName, mark.tone]).toEqual([label, icon, tone]);
  });
});

describe("clampPaneWidth", () => {
  it.each([
    ["list", 100, 1400, 240],
    ["list", 500, 1400, 420],
    ["list", 400, 700, 350],
    ["list", 300.4, 700, 300],
    ["ask", 900, 1200, 550],
    ["ask", 900, 800, 360],
    ["linked", 2000, 1001, 651],
    ["linked", 100, 400, 360],
    ["linked", Number.NaN, 1400, 520],
  ] as const)("%s at %d in a %d px window is %d", (pane, width, windowWidth, expected) => {
    expect(clampPaneWidth(pane, width, windowWidth)).toBe(expected);
  });
});

describe("the pull request actions", () => {
  it.each([
    [{ state: "OPEN", draft: false }, ["merge", "draft", "close"]],
    [{ state: "open", draft: true }, ["ready", "close"]],
    [{ state: "closed", draft: false }, ["reopen"]],
    [{ state: " merged ", draft: false }, []],
  ])("%o offers %o", (item, buttons) => {
    expect(prActionButtons(item)).toEqual(buttons);
  });

  it("names the branches in curly quotes, else this branch and the base branch", () => {
    expect(prActionConfirmation("merge", "main", "feat")).toEqual({ title: "Merge this pull request?", detail: "Every commit from \u201cfeat\u201d will be added to \u201cmain\u201d with a merge commit.", confirm: "Merge pull request", progress: "Merging…" });
    expect(prActionConfirmation("rebase", " ", "").detail).toBe("The commits from this branch will be rebased individually onto the base branch.");
    expect(prActionConfirmation("reopen", "", "")).toEqual({ title: "Reopen this pull request?", detail: "The pull request will return to the open state.", confirm: "Reopen pull request", progress: "Reopening…" });
  });
});
