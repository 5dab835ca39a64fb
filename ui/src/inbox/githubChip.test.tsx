import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { getGithubWorkItem, getGithubWorkItemDetails, resetGithubCaches } from "../github";
import { descriptionExcerpt, GithubWorkItemChip } from "./views/GithubWorkItemChip";

let bridge: FakeBridge;
const URL7 = "https://github.com/o/r/pull/7";
const ITEM = { kind: "pr", number: 7, title: "Add the login form", url: URL7, state: "OPEN", updatedAt: "2026-12-01T00:00:00Z", labels: [{ name: "ui", color: "0e8a16" }], assignees: [{ login: "mona", avatarUrl: "" }], draft: false, repo: "o/r" };
const chip = () => render(<GithubWorkItemChip href={URL7} cwd="/w/a" fallback={<a href={URL7}>plain</a>} />);
const settle = async () => {
  for (let i = 0; i < 5; i++) await act(flush);
};

beforeEach(() => {
  bridge = new FakeBridge().install();
  resetGithubCaches();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("a GitHub link chip", () => {
  it("opens its card 220 ms after the pointer enters and closes 100 ms after it leaves, staying while over the card", async () => {
    bridge.handle("git_github_work_item", () => ITEM);
    bridge.handle("git_github_work_item_details", () => ({ body: "Adds **the** [form](https://x) ![shot](a.png)", author: "mona", authorAvatarUrl: "", baseRefName: "main", headRefName: "login" }));
    vi.useFakeTimers();
    chip();
    const link = screen.getByRole("link", { name: "Open pull request #7 in o/r" });
    expect(link.textContent).toContain("PR #7");
    fireEvent.pointerEnter(link);
    act(() => void vi.advanceTimersByTime(219));
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(screen.getByRole("status", { name: "Loading GitHub details" })).toBeTruthy();
    vi.useRealTimers();
    await settle();
    const card = screen.getByRole("dialog");
    expect(card.textContent).toContain("Add the login form");
    expect(card.textContent).toContain("Adds the form");
    expect(card.textContent).toContain("main ← login");
    expect(screen.getByLabelText("Assigned to mona")).toBeTruthy();
    vi.useFakeTimers();
    fireEvent.pointerLeave(link);
    act(() => void vi.advanceTimersByTime(60));
    fireEvent.pointerEnter(screen.getByRole("dialog"));
    act(() => void vi.advanceTimersByTime(200));
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.pointerLeave(screen.getByRole("dialog"));
    act(() => void vi.advanceTimersByTime(100));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("a cached item shows at once and reads nothing", async () => {
    bridge.handle("git_github_work_item", () => ITEM);
    bridge.handle("git_github_work_item_details", () => ({ body: "Body", author: "mona", authorAvatarUrl: "" }));
    await getGithubWorkItem("/w/a", "o/r", "pr", 7);
    await getGithubWorkItemDetails("/w/a", "o/r", "pr", 7);
    const before = bridge.calls.length;
    chip();
    fireEvent.focus(screen.getByRole("link", { name: "Open pull request #7 in o/r: Add the login form" }));
    expect(screen.getByRole("dialog").textContent).toContain("Add the login form");
    await settle();
    expect(bridge.calls.length).toBe(before);
    // Escape closes the card and is spent: nothing behind it (a layer, the stop of a running turn) acts on it.
    const escape = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
    act(() => void screen.getByRole("dialog").dispatchEvent(escape));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(escape.defaultPrevented).toBe(true);
  });

  it("both reads failing show the unavailable card and a later hover reads nothing again", async () => {
    bridge.handle("git_github_work_item", () => Promise.reject(new Error("gh failed")));
    bridge.handle("git_github_work_item_details", () => Promise.reject(new Error("gh failed")));
    chip();
    const link = screen.getByRole("link");
    fireEvent.focus(link);
    await settle();
    expect(screen.getByRole("dialog").textContent).toContain("Details aren't available here, but the link can still be opened on GitHub.");
    fireEvent.blur(link);
    fireEvent.focus(link);
    await settle();
    expect(bridge.commands("git_github_work_item")).toHaveLength(1);
    expect(bridge.commands("git_github_work_item_details")).toHaveLength(1);
  });

  it("makes a one-line excerpt of the description", () => {
    expect(descriptionExcerpt("## Title\n\nSee [docs](https://x) <b>now</b> ![i](p.png) --- `code`")).toBe("Title See docs now code");
  });
});
