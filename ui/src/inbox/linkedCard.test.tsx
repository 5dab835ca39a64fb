import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { TrackerThread } from "../github";
import { bindSessionHost, newSession, sessionHostOf, type Session } from "../workspace";
import { workspaceStoreWith } from "../workspace/testing/store";
import { toInboxItem } from "./aggregate";
import { buildLinkedActivityCard, fillLinkedActivityCard, type LinkedActivityCard as Card } from "./linkedActivity";
import { createLinkedCardLoader } from "./linkedCards";
import { readLinkedSessionSeen } from "./poller";
import { LinkedActivityCard } from "./views/LinkedActivityCard";

const item = toInboxItem("github", { kind: "pr", number: 7, title: "Faster boot", url: "https://github.com/o/r/pull/7", state: "open", updatedAt: "2026-12-03T00:00:00Z", labels: [], assignees: [], draft: false, repo: "o/r" }, "/w/a");
const update = (updatedAt: number) => ({ sessionId: "s1", item, since: Date.parse("2026-12-01T00:00:00Z"), updatedAt });
const thread = (kind: string, createdAt = "2026-12-02T00:00:00Z") =>
  ({ comments: [{ id: "c1", kind, author: "mona", authorAvatarUrl: "", body: "Rename this", createdAt, url: "https://github.com/o/r/pull/7#c1", replies: [] }], truncated: false, reviewDecision: "", baseRefName: "", headRefName: "" }) as TrackerThread;
const settle = async () => {
  for (let i = 0; i < 5; i++) await act(() => Promise.resolve());
};

beforeEach(() => localStorage.clear());
afterEach(cleanup);

function renderCard(card: Card, over: Partial<Parameters<typeof LinkedActivityCard>[0]> = {}) {
  const calls: string[] = [];
  render(
    <LinkedActivityCard
      sessionId="s1"
      card={card}
      onAcknowledge={() => calls.push("ack")}
      onDismiss={() => calls.push("dismiss")}
      onOpenUrl={(u) => calls.push(`open ${u}`)}
      onOpenDiscussion={() => calls.push("panel")}
      onAddToChat={(t) => calls.push(`chat ${t.split("\n")[0]}`)}
      {...over}
    />,
  );
  return calls;
}

describe("the GitHub activity card", () => {
  it("a review comment asks to address it and opens the linked panel from \"Open PR\"", () => {
    const card = fillLinkedActivityCard(buildLinkedActivityCard(update(1)), thread("review_comment"));
    const calls = renderCard(card);
    expect(screen.getByText("1 new comment")).toBeTruthy();
    expect(screen.getByText("Review comment @mona", { exact: false })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Address with agent" }));
    fireEvent.click(screen.getByRole("button", { name: "Open PR" }));
    fireEvent.click(screen.getByRole("button", { name: "Dismiss updates for Pull request 7" }));
    expect(calls).toEqual(["ack", "chat Address the new feedback and continue the work where needed.", "ack", "panel", "ack", "dismiss"]);
  });

  it("a finished item offers clean-up, acknowledged only when the host's action succeeds", async () => {
    const card = fillLinkedActivityCard({ ...buildLinkedActivityCard(update(1)), state: "MERGED" }, thread("comment", "2026-11-01T00:00:00Z"));
    let answer = false;
    const calls = renderCard(card, { onArchiveSession: async () => answer });
    expect(screen.getByText("Pull request merged")).toBeTruthy();
    expect(screen.getByText("Metadata or status changed")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Delete…" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Archive session" }));
    await settle();
    expect(calls).toEqual([]);
    answer = true;
    fireEvent.click(screen.getByRole("button", { name: "Archive session" }));
    await settle();
    expect(calls).toEqual(["ack"]);
    fireEvent.click(screen.getByRole("button", { name: "Continue with agent" }));
    fireEvent.click(screen.getByRole("button", { name: "Open PR" }));
    expect(calls.slice(1)).toEqual(["ack", "chat Review the latest update and continue the work where needed.", "ack", "open https://github.com/o/r/pull/7"]);
  });
});

describe("loading a chat's card", () => {
  function hostWith(over: Partial<Session> = {}) {
    const store = workspaceStoreWith([{ ...newSession({ cwd: "/w/a", id: "s1" }), linkedWorkItem: { kind: "pr", repo: "o/r", number: 7, url: item.url }, ...over }]);
    const host = sessionHostOf(store);
    const unbind = bindSessionHost(host);
    return { card: () => host.session("s1")?.linkedWorkItemUpdateCard as Card | undefined, unbind };
  }

  it("shows loading, reads the thread past the cache, and fills the card", async () => {
    const w = hostWith();
    const reads: unknown[][] = [];
    let release: (t: TrackerThread) => void = () => undefined;
    const loader = createLinkedCardLoader((...args) => (reads.push(args), new Promise((r) => (release = r))));
    loader.hear(new Map([["s1", update(5)]]));
    expect(w.card()?.status).toBe("loading");
    release(thread("comment"));
    await settle();
    expect(w.card()).toMatchObject({ status: "ready", updatedAt: 5, counts: { comments: 1, reviews: 0, commits: 0 } });
    expect(reads).toEqual([["/w/a", "o/r", "pr", 7, true]]);
    // The same update again makes no second read.
    loader.hear(new Map([["s1", update(5)]]));
    await settle();
    expect(reads).toHaveLength(1);
    w.unbind();
  });

  it("a failed read marks the card failed; a read outrun by a newer update is not applied", async () => {
    const w = hostWith();
    const pending: ((t: TrackerThread) => void)[] = [];
    const fail = createLinkedCardLoader(() => Promise.reject(new Error("gh failed")));
    fail.hear(new Map([["s1", update(5)]]));
    await settle();
    expect(w.card()?.status).toBe("error");

    const slow = createLinkedCardLoader(() => new Promise((r) => pending.push(r)));
    slow.hear(new Map([["s1", update(6)]]));
    slow.hear(new Map());
    pending[0](thread("comment"));
    await settle();
    expect(w.card()).toMatchObject({ status: "loading", updatedAt: 6 });
    expect(readLinkedSessionSeen()).toEqual({});
    w.unbind();
  });
});
