import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import type { TranscriptBlock } from "../transcript/reducer";
import { BlockView, PhaseList } from "./BlockView";
import { findFirstWebLink } from "../browser";
import { emojiOnly } from "./blockText";

describe("tool rows", () => {
  const edit: TranscriptBlock = {
    id: "e",
    role: "approval",
    text: "Edit src/app.ts",
    tool: {
      title: "Edit src/app.ts",
      kind: "edit",
      status: "pending",
      preview: {
        kind: "write",
        path: "/repo/src/app.ts",
        additions: 2,
        deletions: 1,
        lines: [
          { kind: "del", number: 3, text: "const a = 1;" },
          { kind: "add", number: 3, text: "const a = 2;" },
          { kind: "add", number: 4, text: "// note" },
          ...Array.from({ length: 6 }, (_, i) => ({ kind: "context" as const, number: 5 + i, text: `line ${i}` })),
        ],
      },
    },
    approval: { requestId: "r" },
  };

  it("draws an edit awaiting approval as a change card: path, counts, at most six lines, the approval buttons", () => {
    const onOpenFile = vi.fn();
    const onApproval = vi.fn();
    const { container } = render(<BlockView block={edit} cwd="/repo" onOpenFile={onOpenFile} onApproval={onApproval} />);
    const card = container.querySelector("[data-change-card]")!;
    expect(card.querySelector("[data-change-path]")?.textContent).toBe("src/app.ts");
    expect(card.querySelector("[data-change-counts]")?.textContent).toBe("+2 −1");
    expect(card.querySelectorAll("[data-line-kind]").length).toBe(6);
    fireEvent.click(screen.getByRole("button", { name: "src/app.ts" }));
    expect(onOpenFile).toHaveBeenCalledWith("/repo/src/app.ts");
    fireEvent.click(screen.getByRole("button", { name: "Allow once" }));
    expect(onApproval).toHaveBeenCalledWith("r", "allow", undefined);
    // Once decided it is a row again.
    const { container: row } = render(<BlockView block={{ ...edit, approval: { requestId: "r", decided: "allow" }, tool: { ...edit.tool, status: "completed" } }} />);
    expect(row.querySelector("[data-change-card]")).toBeNull();
    expect(row.querySelector("[data-tool-label]")?.textContent).toBe("Editapp.ts");
  });

  it("draws the program's own app command as a chip with its state word", () => {
    const call = (status: string, extra: Partial<TranscriptBlock> = {}): TranscriptBlock => ({ id: "a", role: "tool", text: "Run orvex app tasks.list", tool: { title: "Run orvex app tasks.list", kind: "execute", status, detail: "boom" }, ...extra });
    const { container, rerender } = render(<BlockView block={call("in_progress")} />);
    expect(container.querySelector("[data-orvex-tool-call]")?.getAttribute("data-orvex-tool-call")).toBe("tasks.list");
    expect(container.textContent).toBe("RunningList tasks");
    rerender(<BlockView block={call("completed")} />);
    expect(container.textContent).toBe("RanList tasks");
    rerender(<BlockView block={call("failed")} />);
    fireEvent.click(screen.getByRole("button", { name: "Show error details for Orvex: List tasks" }));
    expect(screen.getByText("boom")).toBeTruthy();
  });

  it("folds a phase's steps under its headline, open while active or awaiting approval", () => {
    const blocks: TranscriptBlock[] = [
      { id: "t", role: "reasoning", text: "Check the tests." },
      { id: "s1", role: "tool", text: "Run npm test", tool: { title: "Run npm test", kind: "execute", status: "completed" } },
      { id: "s2", role: "tool", text: "Run npm run lint", tool: { title: "Run npm run lint", kind: "execute", status: "completed" } },
    ];
    const { container, rerender } = render(<PhaseList blocks={blocks} done />);
    expect(container.querySelector("[data-step]")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Show the steps for Check the tests." }));
    expect([...container.querySelectorAll("[data-step]")].map((e) => e.getAttribute("data-step"))).toEqual(["s1", "s2"]);
    const waiting = [...blocks.slice(0, 2), { ...blocks[2], approval: { requestId: "q" } }];
    const { container: other } = render(<PhaseList blocks={waiting} done onApproval={() => {}} />);
    expect(other.querySelectorAll("[data-step]").length).toBe(2);
    rerender(<PhaseList blocks={blocks} />);
    expect(container.querySelectorAll("[data-step]").length).toBe(2);
  });
});

describe("user messages", () => {
  it.each([
    ["see https://example.com/a?b=1, ok", "https://example.com/a?b=1"],
    ["(docs at https://en.wikipedia.org/wiki/Foo_(bar)).", "https://en.wikipedia.org/wiki/Foo_(bar)"],
    ["login https://me:pw@example.com", null],
    ["no link here", null],
  ])("finds the first web link of %j", (text, url) => {
    expect(findFirstWebLink(text)?.link.url ?? null).toBe(url);
  });

  it("draws the link as a chip, the draft footer, the delivery row and the actions", () => {
    const calls: string[] = [];
    const block: TranscriptBlock = { id: "u", role: "user", text: "Look at https://example.com/x please", draft: true, sentAt: Date.parse("2026-12-20T10:05:00Z") };
    const { container, rerender } = render(
      <BlockView block={block} onSendDraft={(id) => calls.push(`send ${id}`)} onRemoveDraft={(id) => calls.push(`remove ${id}`)} />,
    );
    expect(container.querySelector("[data-link-chip]")?.textContent).toBe("example.com/x");
    fireEvent.click(screen.getByRole("button", { name: "Send draft" }));
    fireEvent.click(screen.getByRole("button", { name: "Remove draft" }));
    expect(screen.queryByRole("button", { name: "Edit draft" })).toBeNull();
    expect(calls).toEqual(["send u", "remove u"]);
    const sent = { ...block, draft: false };
    rerender(<BlockView block={sent} delivery={{ state: "failed", error: "offline" }} onRetryMessage={(id) => calls.push(`retry ${id}`)} onEdit={() => calls.push("edit")} />);
    expect(screen.getByText("Not sent · offline")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    fireEvent.click(screen.getByRole("button", { name: "Edit and resend" }));
    expect(screen.getByRole("button", { name: "Copy message" })).toBeTruthy();
    rerender(<BlockView block={sent} delivery={{ state: "pending" }} onSendMessageNow={(id) => calls.push(`now ${id}`)} />);
    fireEvent.click(screen.getByRole("button", { name: "Send now" }));
    expect(calls.slice(2)).toEqual(["retry u", "edit", "now u"]);
  });
});

describe("review, handoff and interjection blocks", () => {
  afterEach(() => vi.useRealTimers());
  const review: TranscriptBlock = {
    id: "a",
    role: "assistant",
    text: "Two findings.",
    review: { issues: [{ id: "i1", title: "Null user", path: "src/x.ts" }, { id: "i2", title: "", path: "src/y.ts" }] },
  };

  it("offers one fix button per finding, disabled without the fix callback", () => {
    const fixed: string[] = [];
    const { rerender } = render(<BlockView block={review} onReviewFix={(id) => fixed.push(id)} />);
    const buttons = screen.getAllByRole("button", { name: /^Fix issue/ });
    expect(buttons.map((b) => [b.textContent, b.getAttribute("aria-label"), b.getAttribute("title")])).toEqual([
      ["Fix #1", "Fix issue 1: Null user", "Null user"],
      ["Fix #2", "Fix issue 2: src/y.ts", "Fix issue 2"],
    ]);
    fireEvent.click(buttons[1]);
    expect(fixed).toEqual(["i2"]);
    rerender(<BlockView block={review} />);
    const idle = screen.getAllByRole("button", { name: /^Fix issue/ });
    expect(idle.every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
  });

  it.each([
    [{ status: "preparing", to: "codex" }, "Preparing a handoff to Codex", true],
    [{ status: "preparing" }, "Preparing a handoff", true],
    [{ status: "done", to: "codex" }, "Continued with Codex", false],
  ])("a handoff %j reads %j", (handoff, label, spinning) => {
    vi.useFakeTimers();
    const { container } = render(<BlockView block={{ id: "h", role: "handoff", text: "", handoff }} />);
    expect(container.textContent).toContain(label);
    const spinner = container.querySelector("[data-braille-spinner]");
    expect(!!spinner).toBe(spinning);
    if (spinning) {
      expect(container.querySelector(".shimmer-text")?.textContent).toBe(label);
      const frame = spinner!.textContent;
      act(() => void vi.advanceTimersByTime(80));
      expect(spinner!.textContent).not.toBe(frame);
    }
    // Once continued, the target agent's mark stands beside the label.
    expect(container.querySelector("[data-harness-mark]")?.getAttribute("data-harness-mark") ?? null).toBe(spinning ? null : "codex");
  });

  it("marks a branch's origin separator with the agent it came from", () => {
    const { container } = render(<BlockView block={{ id: "b", role: "system", text: "Branched from a Claude Code chat", branchOrigin: { harness: "claude" } }} />);
    expect([container.querySelector("[data-harness-mark]")?.getAttribute("title"), container.querySelector("[data-branch-origin]")?.textContent]).toEqual(["Claude Code", "Branched from a Claude Code chat"]);
  });

  it("clamps an interjection to two lines with Show more / Show less once it overflows", () => {
    const height = vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockReturnValue(80);
    try {
      const block: TranscriptBlock = { id: "s", role: "system", text: "A long note\nover\nmany lines", interjection: { customType: "advisor", severity: "concern" } };
      const { container } = render(<BlockView block={block} />);
      const text = container.querySelector("[data-interjection-text]")!;
      expect(text.className).toContain("line-clamp-2");
      fireEvent.click(screen.getByRole("button", { name: "Show more" }));
      expect(text.className).not.toContain("line-clamp-2");
      fireEvent.click(screen.getByRole("button", { name: "Show less" }));
      expect(text.className).toContain("line-clamp-2");
    } finally {
      height.mockRestore();
    }
  });
});

describe("user messages in orvo chat mode", () => {
  it("counts one to three emoji as an emoji-only text, flags, keycaps and joined sequences as one", () => {
    const cases: [string, number | null][] = [
      ["👍", 1],
      [" 🇫🇷 🎉 ", 2],
      ["1️⃣👨‍👩‍👧‍👦👍🏽", 3],
      ["👍👍👍👍", null],
      ["ok 👍", null],
      ["©", null],
      ["5", null],
      ["", null],
    ];
    for (const [text, count] of cases) expect([text, emojiOnly(text)?.length ?? null]).toEqual([text, count]);
  });

  const photo = { id: "p1", kind: "image", name: "cat.png", previewUrl: "data:image/png;base64,iVBORw0KGgo=" };
  const file = { id: "f1", kind: "file", name: "notes.txt", path: "/w/notes.txt" };
  const user = (over: Partial<TranscriptBlock>): TranscriptBlock => ({ id: "u", role: "user", text: "", ...over });

  it("draws emoji alone large without a bubble, and photos above a tailed bubble, only with a mascot in chat layout", () => {
    const emoji = render(<BlockView block={user({ text: "🎉🎉" })} layout="chat" bubbleTail />);
    const big = emoji.container.querySelector("[data-emoji-only]")!;
    expect([big.getAttribute("data-emoji-only"), big.textContent, !!emoji.container.querySelector(".user-message-bubble")]).toEqual(["2", "🎉🎉", false]);
    emoji.unmount();

    // Without the mascot, in the full layout, or with an attachment the emoji stay in a bubble.
    for (const props of [{ layout: "chat" as const }, { layout: "full" as const, bubbleTail: true }]) {
      const plain = render(<BlockView block={user({ text: "🎉" })} {...props} />);
      expect([!!plain.container.querySelector("[data-emoji-only]"), !!plain.container.querySelector(".user-message-bubble")]).toEqual([false, true]);
      plain.unmount();
    }

    const mixed = render(<BlockView block={user({ text: "Look at this", attachments: [photo, file] })} layout="chat" bubbleTail />);
    const photos = mixed.container.querySelector("[data-message-photos]")!;
    const bubble = mixed.container.querySelector(".user-message-bubble")!;
    expect(photos.compareDocumentPosition(bubble) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(photos.querySelectorAll('[data-photo="true"]').length).toBe(1);
    expect([...bubble.querySelectorAll(".attachment-chip")].map((c) => c.getAttribute("data-kind"))).toEqual(["file"]);
    expect(bubble.getAttribute("data-bubble-tail")).toBe("true");
    mixed.unmount();

    // A message of photos alone has no bubble; the photos carry the message.
    const alone = render(<BlockView block={user({ attachments: [photo] })} layout="chat" bubbleTail />);
    expect([!!alone.container.querySelector(".user-message-bubble"), alone.container.querySelector("[data-message-photos]")?.getAttribute("data-chat-message-role")]).toEqual([false, "user"]);
    alone.unmount();

    const stacked = render(<BlockView block={user({ text: "next" })} layout="chat" bubbleTail stackedOnPrevious />);
    expect(stacked.container.querySelector("[data-prompt-anchor]")?.getAttribute("data-stacked-on-previous")).toBe("true");
  });
});
