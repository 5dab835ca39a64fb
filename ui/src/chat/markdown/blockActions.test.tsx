import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { MarkdownView } from "./MarkdownView";

const written: string[] = [];
Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: async (t: string) => void written.push(t) } });
afterEach(() => (written.length = 0));

describe("block actions", () => {
  it("copies code without its last line break and a quote as markdown; saves to notes when offered", async () => {
    const onSaveNote = vi.fn();
    render(<MarkdownView text={"```js\nlet a = 1;\n```\n\n> wise words\n> twice"} onSaveNote={onSaveNote} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy code" })));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy quote" })));
    expect(written).toEqual(["let a = 1;", "> wise words\n> twice"]);
    await act(async () => fireEvent.click(screen.getAllByRole("button", { name: "Add to notes" })[0]));
    expect(onSaveNote).toHaveBeenCalledWith("let a = 1;");
    expect(screen.getByText("Code saved to Notes")).toBeTruthy();
  });

  it("waits while the answer streams", () => {
    render(<MarkdownView text={"```js\nlet a = 1;\n```\n\nmore text "} streaming />);
    const copy = screen.getByRole("button", { name: "Copy code" });
    expect((copy as HTMLButtonElement).disabled).toBe(true);
    expect(copy.getAttribute("title")).toBe("Wait for the response to finish");
  });

  it("copies a table as markdown, and Alt+click copies a paragraph", async () => {
    const { container } = render(<MarkdownView text={"| a | b |\n| --- | --- |\n| 1 | 2 |\n\nA paragraph here."} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy table" })));
    expect(written.shift()).toBe("| a | b |\n| --- | --- |\n| 1 | 2 |");
    const p = [...container.querySelectorAll("p")].find((e) => e.textContent === "A paragraph here.")!;
    await act(async () => fireEvent.click(p, { altKey: true }));
    expect(written).toEqual(["A paragraph here."]);
    expect(p.hasAttribute("data-block-copied")).toBe(true);
    expect(screen.getByText("Paragraph copied")).toBeTruthy();
  });
});
