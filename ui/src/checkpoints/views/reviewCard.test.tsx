import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { FakeBridge, flush } from "../../harness/testing/fakeBridge";
import { SessionReviewCard, UNDO_LOCKED_TITLE, UNDO_TITLE, UNDO_UNSAFE_TITLE } from "./SessionReviewCard";

let bridge: FakeBridge;
let session = 0;
beforeEach(() => {
  bridge = new FakeBridge().install();
  session++;
});
afterEach(() => {
  delete window.__ORVEX__;
});

const file = (name: string, extra: Record<string, unknown> = {}) => ({ path: `/p/${name}`, relative: name, status: "modified", additions: 1000, deletions: 1, exact: true, undoable: true, ...extra });

async function showCard(files: unknown[], props: Partial<Parameters<typeof SessionReviewCard>[0]> = {}) {
  bridge.handle("session_checkpoint_status", () => ({ files }));
  const onOpenDiff = vi.fn();
  const view = render(<SessionReviewCard sessionId={`card${session}`} cwd="/p" onOpenDiff={onOpenDiff} {...props} />);
  await act(() => flush());
  return { ...view, onOpenDiff };
}

describe("review card", () => {
  it("sums four files, shows three with the toggle, and a shared file without counts", async () => {
    const { container, onOpenDiff } = await showCard([file("a.ts"), file("b.ts"), file("c.ts"), file("d.ts", { exact: false })]);
    const count = screen.getByText("Changed 4 files");
    expect(count.getAttribute("title")).toBe("Workspace changes recorded during the latest turn");
    expect(screen.getByText("+4,000")).toBeTruthy();
    expect(screen.getByText("-4")).toBeTruthy();
    expect(container.querySelectorAll(".session-review-row")).toHaveLength(3);
    fireEvent.click(screen.getByText("Show 1 more file"));
    expect(container.querySelectorAll(".session-review-row")).toHaveLength(4);
    expect(screen.getByText("Shared file")).toBeTruthy();
    fireEvent.click(screen.getByText("Show fewer files"));
    fireEvent.click(screen.getByTitle("b.ts"));
    expect(onOpenDiff).toHaveBeenCalledWith("/p/b.ts", { sessionId: `card${session}`, cwd: "/p" });
    fireEvent.click(screen.getByTitle("Review changes"));
    expect(onOpenDiff).toHaveBeenLastCalledWith(undefined, { sessionId: `card${session}`, cwd: "/p" });
    expect(screen.queryByTitle("Commit these changes")).toBeNull();
  });

  it.each([
    [{ undoLocked: true }, [file("a")], UNDO_LOCKED_TITLE, true],
    [{}, [file("a"), file("b", { undoable: false })], UNDO_UNSAFE_TITLE, true],
    [{}, [file("a")], UNDO_TITLE, false],
  ])("Undo with %j reads its reason", async (props, files, title, disabled) => {
    await showCard(files, props);
    const undo = screen.getByText("Undo") as HTMLButtonElement;
    expect(undo.title).toBe(title);
    expect(undo.disabled).toBe(disabled);
    expect((screen.getByText("Keep") as HTMLButtonElement).disabled).toBe(false);
  });

  it("keeps every file at once and hides when none remain; a failed undo only reloads", async () => {
    const { container } = await showCard([file("a"), file("b")]);
    bridge.handle("session_checkpoint_undo", () => {
      throw new Error("refused");
    });
    fireEvent.click(screen.getByText("Undo"));
    await act(() => flush());
    expect(bridge.calls.filter((c) => c.name === "session_checkpoint_status")).toHaveLength(2);
    expect(screen.getByText("Changed 2 files")).toBeTruthy();
    bridge.handle("session_checkpoint_keep", () => ({ files: [] }));
    fireEvent.click(screen.getByText("Keep"));
    await act(() => flush());
    expect(bridge.calls.find((c) => c.name === "session_checkpoint_keep")?.args).toEqual({ sessionId: `card${session}`, cwd: "/p", relative: null });
    expect(container.textContent).toBe("");
  });

  it("shows a status failure and nothing while the session is busy", async () => {
    bridge.handle("session_checkpoint_status", () => {
      throw new Error("Could not record workspace changes: x");
    });
    const view = render(<SessionReviewCard sessionId={`card${session}`} cwd="/p" onOpenDiff={() => undefined} />);
    await act(() => flush());
    expect(screen.getByText("Couldn’t record changes")).toBeTruthy();
    expect(screen.getByText("Could not record workspace changes: x")).toBeTruthy();
    view.rerender(<SessionReviewCard sessionId={`card${session}`} cwd="/p" busy onOpenDiff={() => undefined} />);
    expect(view.container.textContent).toBe("");
  });
});
