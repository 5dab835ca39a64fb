import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { DeleteSessionDialog } from "./DeleteSessionDialog";

const worktree = { path: "/w/ox-a", branch: "ox/a", head: "abc", isMain: false, locked: false, prunable: false, missing: false, dirty: false, unpushed: 0, sessionIds: [] };

describe("delete session dialog", () => {
  it("offers the unused worktree and answers whether it goes too", () => {
    const onAnswer = vi.fn();
    render(<DeleteSessionDialog title="Fix login" worktree={worktree} onAnswer={onAnswer} />);
    expect(screen.getByText("“Fix login” will be permanently deleted.")).toBeTruthy();
    expect(screen.getByText("The branch is kept. If files have uncommitted changes, the worktree stays.")).toBeTruthy();
    fireEvent.click(screen.getByText("Also delete the unused worktree"));
    fireEvent.click(screen.getByText("Delete session"));
    expect(onAnswer).toHaveBeenCalledWith({ confirmed: true, alsoWorktree: true });
  });
});
