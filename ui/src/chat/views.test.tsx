import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import type { TranscriptBlock } from "../transcript/reducer";
import { BlockView } from "./BlockView";
import { MarkdownView } from "./markdown/MarkdownView";
import { ORVEX_EMPTY_PROMPT } from "./blockText";

const md = (text: string, props: Partial<Parameters<typeof MarkdownView>[0]> = {}) => render(<MarkdownView text={text} {...props} />).container;

describe("MarkdownView", () => {
  it("sanitises raw HTML and unsafe links, keeps tel links", () => {
    const root = md('Hi <script>window.bad=1</script><img src="x" onerror="window.bad=2">\n\n[call](tel:+123) [js](javascript:alert(1)) <b onclick="x()">bold</b>');
    expect(root.querySelector("script")).toBeNull();
    expect(root.querySelector("[onerror]")).toBeNull();
    expect(root.querySelector("[onclick]")).toBeNull();
    expect(root.querySelector('a[href="tel:+123"]')).not.toBeNull();
    expect(root.querySelector('a[href^="javascript"]')).toBeNull();
  });

  it("shows remote images as their alt text only; attachment hosts load with remote media", () => {
    const text = "![a cat](https://example.com/cat.png)\n\n![shot](https://github.com/user-attachments/assets/1.png)";
    const blocked = md(text);
    expect(blocked.querySelector("img")).toBeNull();
    expect([...blocked.querySelectorAll("[data-blocked-image-source]")].map((e) => e.textContent)).toEqual(["a cat", "shot"]);
    const remote = md(text, { allowRemoteMedia: true });
    expect([...remote.querySelectorAll("img")].map((i) => i.getAttribute("src"))).toEqual(["https://github.com/user-attachments/assets/1.png"]);
  });

  it("draws a path fence with its file name, icon, first line number and opener", () => {
    const onOpenFile = vi.fn();
    const root = md("```10:1:src/x.rs\nfn main() {}\nlet a = 1;\n```\n", { onOpenFile, cwd: "/repo" });
    const button = screen.getByRole("button", { name: "x.rs" });
    expect(root.querySelector("[data-file-icon]")?.getAttribute("data-file-icon")).toBe("x.rs");
    expect((root.querySelector("code") as HTMLElement).style.counterReset).toBe("line 9");
    fireEvent.click(button);
    expect(onOpenFile).toHaveBeenCalledWith("src/x.rs", 10);
  });

  it.each([
    ["text", "text", "js"],
    ["txt", "txt", "js"],
    ["", "", "js"],
  ])("a %j fence shows the label %j and no path, highlighted as %s", (lang, label, as) => {
    const root = md("```" + lang + "\nplain words\n```\n");
    expect(root.querySelector("[data-code-path]")).toBeNull();
    expect(root.querySelector(".markdown-code-fallback-label")?.textContent).toBe(label);
    expect(root.querySelector("[data-streamdown='code-block-body']")?.getAttribute("data-language")).toBe(as);
  });

  it("keeps mermaid as code while the fence is still streaming", () => {
    const root = md("```mermaid\ngraph TD\n  A-->B", { streaming: true });
    expect(root.querySelector("[data-mermaid-diagram]")).toBeNull();
    expect(root.querySelector("[data-file-icon='diagram.mmd']")).not.toBeNull();
  });

  it("names files in inline code and opens their line", () => {
    const onOpenFile = vi.fn();
    const root = md("See `src/a.ts:12` and `npm test`.", { onOpenFile, cwd: "/repo" });
    const file = root.querySelectorAll("[data-file-code]");
    expect([...file].map((e) => e.getAttribute("data-file-code"))).toEqual(["src/a.ts:12"]);
    fireEvent.click(file[0]);
    expect(onOpenFile).toHaveBeenCalledWith("/repo/src/a.ts", 12, undefined);
  });

  it("shows no half word while streaming", () => {
    vi.useFakeTimers();
    try {
      const { container, rerender } = render(<MarkdownView text="Hello wor" streaming />);
      expect(container.textContent).toBe("Hello");
      rerender(<MarkdownView text="Hello world and" streaming />);
      expect(container.textContent).toBe("Hello world");
      act(() => vi.advanceTimersByTime(200));
      expect(container.textContent).toBe("Hello world and");
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("BlockView", () => {
  const approval: TranscriptBlock = {
    id: "t1",
    role: "approval",
    text: "Run npm test",
    tool: { title: "Run npm test", kind: "execute", status: "pending" },
    approval: { requestId: "r1", sessionScopeHint: "npm test in this chat" },
  };

  it("answers approvals with the decision and scope of each button", () => {
    const onApproval = vi.fn();
    const { rerender } = render(<BlockView block={approval} onApproval={onApproval} />);
    fireEvent.click(screen.getByRole("button", { name: "Allow once" }));
    fireEvent.click(screen.getByRole("button", { name: "Allow for this chat" }));
    fireEvent.click(screen.getByRole("button", { name: "Deny" }));
    expect(screen.queryByRole("button", { name: "Always for chat" })).toBeNull();
    rerender(<BlockView block={{ ...approval, approval: { requestId: "r1", serverScope: { serverName: "files" } } }} onApproval={onApproval} />);
    fireEvent.click(screen.getByRole("button", { name: "Always for chat" }));
    expect(onApproval.mock.calls).toEqual([
      ["r1", "allow", undefined],
      ["r1", "allow", "session"],
      ["r1", "deny", undefined],
      ["r1", "allow", "server"],
    ]);
  });

  it("shows no approval buttons without a callback", () => {
    render(<BlockView block={approval} />);
    expect(screen.queryByRole("button", { name: "Allow once" })).toBeNull();
  });

  it("never expands read and search tools; a denied tool is red and shows its error on request", () => {
    const read: TranscriptBlock = { id: "r", role: "tool", text: "Read src/a.ts", tool: { title: "Read src/a.ts", kind: "read", status: "completed", detail: "file body" } };
    const { container, rerender } = render(<BlockView block={read} />);
    expect(container.querySelector("button")).toBeNull();
    const denied: TranscriptBlock = { id: "d", role: "tool", text: "Run rm -rf x", tool: { title: "Run rm -rf x", kind: "execute", status: "failed", detail: "permission denied" }, approval: { requestId: "q", decided: "deny" } };
    rerender(<BlockView block={denied} />);
    expect(container.querySelector("[data-tool-state='rejected']")).not.toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Show error details for Run rm -rf x" }));
    expect(screen.getByText("permission denied").className).toContain("text-red-400");
  });

  it("shows the program prompt for an empty message to it", () => {
    render(<BlockView block={{ id: "u", role: "user", text: "/orvex  " }} />);
    expect(screen.getByText(ORVEX_EMPTY_PROMPT)).toBeTruthy();
  });

  it.each([
    [{ id: "x", role: "mystery", text: "odd" }, "odd"],
    [{ id: "y", role: "assistant", text: 42 }, ""],
    [{ id: "z", role: "tasks", taskList: { items: "nope" } }, ""],
    [{ id: "w", role: "tool", tool: { title: 7, detail: {} } }, "Tool"],
  ])("renders ill-typed block %j without throwing", (block, text) => {
    const { container } = render(<BlockView block={block as unknown as TranscriptBlock} />);
    expect(container.textContent).toBe(text);
  });
});
