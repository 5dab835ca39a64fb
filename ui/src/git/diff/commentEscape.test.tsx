import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { useRef, type ReactNode } from "react";
import { useEscapeLayer } from "../../lib/popover/escapeLayer";
import { DiffCommentPopover } from "./DiffReviewView";

// A view shown under the comment, closed by Escape as any layer is.
function Underneath({ onClose, children }: { onClose(): void; children: ReactNode }) {
  const root = useRef<HTMLDivElement>(null);
  useEscapeLayer(root, onClose);
  return <div ref={root}>{children}</div>;
}

describe("a diff line's comment", () => {
  it("takes Escape once, from its field or from anywhere: the view under it and the window's later listeners see a handled key", () => {
    const seen: boolean[] = [];
    const later = (e: KeyboardEvent) => e.key === "Escape" && seen.push(e.defaultPrevented);
    window.addEventListener("keydown", later);
    for (const from of ["field", "page"] as const) {
      const closeView = vi.fn();
      const dismiss = vi.fn();
      const view = (commenting: boolean) => (
        <Underneath onClose={closeView}>
          {commenting && <DiffCommentPopover path="src/a.ts" line={{ kind: "add", text: "x", oldNumber: null, newNumber: 3 }} top={0} onDismiss={dismiss} />}
        </Underneath>
      );
      // The comment opens on a line of a view already shown.
      const { rerender, unmount } = render(view(false));
      rerender(view(true));
      fireEvent.keyDown(from === "field" ? screen.getByPlaceholderText("Leave a comment…") : document.body, { key: "Escape", bubbles: true });
      expect([dismiss.mock.calls.length, closeView.mock.calls.length], from).toEqual([1, 0]);
      unmount();
    }
    window.removeEventListener("keydown", later);
    expect(seen).toEqual([true, true]);
  });
});
