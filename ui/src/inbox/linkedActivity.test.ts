import { describe, expect, it } from "vitest";
import type { TrackerComment, TrackerThread } from "../github";
import { toInboxItem } from "./aggregate";
import { buildLinkedActivityCard, entryText, failLinkedActivityCard, fillLinkedActivityCard, linkedActivityFinished, linkedActivityPrompt, linkedActivitySummary } from "./linkedActivity";

const item = toInboxItem("github", { kind: "pr", number: 7, title: "Faster boot", url: "https://github.com/o/r/pull/7", state: "open", updatedAt: "2026-12-03T00:00:00Z", labels: [], assignees: [], draft: false, repo: "o/r" }, "/w/a");
const since = Date.parse("2026-12-01T00:00:00Z");
const card = () => buildLinkedActivityCard({ sessionId: "c", item, since, updatedAt: Date.parse("2026-12-03T00:00:00Z") });
const entry = (over: Partial<TrackerComment>): TrackerComment => ({ id: "x", kind: "comment", author: "mona", authorAvatarUrl: "", body: "", createdAt: "2026-12-02T00:00:00Z", url: "https://github.com/o/r/pull/7#c", replies: [], ...over });
const thread = (comments: TrackerComment[], commits: unknown[] = [], truncated = false) => ({ comments, commits, truncated, reviewDecision: "", baseRefName: "main", headRefName: "f" }) as TrackerThread;

const HEADER = ["", "The linked GitHub pull request has new activity:", "", "#7 Faster boot", "https://github.com/o/r/pull/7", ""];

describe("the linked-activity card", () => {
  it("keeps 140 characters whole and cuts 141 to 139 and an ellipsis, after collapsing white space", () => {
    expect(entryText("a".repeat(140))).toBe("a".repeat(140));
    expect(entryText("a".repeat(141))).toBe(`${"a".repeat(139)}…`);
    expect(entryText("  one \n\n two\tthree ")).toBe("one two three");
  });

  it("takes new comments, replies at any depth, reviews and commits, newest first", () => {
    const filled = fillLinkedActivityCard(
      card(),
      thread(
        [
          entry({ id: "old", body: "before", createdAt: "2026-11-30T00:00:00Z", replies: [entry({ id: "r1", kind: "review_comment", body: "nested reply", createdAt: "2026-12-02T03:00:00Z" })] }),
          entry({ id: "rv", kind: "review", state: "CHANGES_REQUESTED", body: " Please rename ", createdAt: "2026-12-02T02:00:00Z" }),
          entry({ id: "rv2", kind: "review", state: "APPROVED", body: "", createdAt: "2026-12-02T01:00:00Z" }),
        ],
        [
          { oid: "abcdef1234", messageHeadline: "Rename the flag", author: "hubot", committedDate: "2026-12-02T04:00:00Z", url: "https://github.com/o/r/commit/abcdef1234" },
          { oid: "0000000", messageHeadline: "older", author: "hubot", committedDate: "2026-11-01T00:00:00Z", url: "" },
        ],
        true,
      ),
    );
    expect(filled.status).toBe("ready");
    expect(filled.entries.map((e) => [e.id, e.kind, e.text])).toEqual([
      ["abcdef1234", "commit", "Rename the flag"],
      ["r1", "review_comment", "nested reply"],
      ["rv", "review", "Requested changes: Please rename"],
      ["rv2", "review", "Approved"],
    ]);
    expect(filled.counts).toEqual({ comments: 1, reviews: 2, commits: 1 });
    expect(filled.truncated).toBe(true);
    expect(linkedActivitySummary(filled)).toBe("1 new commit · 2 new reviews · 1 new comment");
    expect(linkedActivityPrompt(filled).split("\n")).toEqual([
      "Review the new commit and continue the work where needed.",
      ...HEADER,
      "- commit by @hubot: Rename the flag",
      "- review comment by @mona: nested reply",
      "- review by @mona: Requested changes: Please rename",
      "- review by @mona: Approved",
    ]);
  });

  it.each([
    ["loading", card(), "Loading change details…"],
    ["failed", failLinkedActivityCard(card()), "Updated on GitHub · details unavailable"],
    ["nothing new", fillLinkedActivityCard(card(), thread([])), "Metadata or status changed"],
  ])("without entries (%s) says so", (_name, c, summary) => {
    expect(linkedActivitySummary(c)).toBe(summary);
  });

  it("hands the state over when nothing new is listed, and feedback asks to address it", () => {
    const quiet = fillLinkedActivityCard({ ...card(), state: "merged" }, thread([]));
    expect(linkedActivityPrompt(quiet).split("\n")).toEqual(["Review the latest update and continue the work where needed.", ...HEADER, "- Metadata or status changed; current state: merged"]);
    const comment = fillLinkedActivityCard(card(), thread([entry({ author: "", body: "" })]));
    expect(linkedActivityPrompt(comment).split("\n")[0]).toBe("Address the new feedback and continue the work where needed.");
    expect(linkedActivityPrompt(comment).split("\n").pop()).toBe("- comment: No message");
  });

  it.each([
    ["pr", " Merged ", "Pull request merged"],
    ["pr", "closed", "Pull request closed"],
    ["issue", "CLOSED", "Issue closed"],
    ["issue", "open", ""],
    ["pr", "open", ""],
  ])("a %s in state %j is finished as %j", (kind, state, text) => {
    expect(linkedActivityFinished({ ...card(), kind, state })).toBe(text);
  });
});
