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

describe("blocks back to markdown", () => {
  it("saves a section's source markdown when its rendered heading differs only in case and punctuation", async () => {
    const onSaveNote = vi.fn();
    const source = "Intro.\n\n## Release *plan*!\n\nShip on **Friday**.\n\n### Steps\n\n- tag\n- push\n\n## Later\n\nNot this.";
    const { container } = render(<MarkdownView text={source} onSaveNote={onSaveNote} />);
    const host = [...container.querySelectorAll("[data-hover-actions-host='section']")].find((h) => h.textContent?.includes("Release plan"))!;
    await act(async () => fireEvent.click([...host.querySelectorAll("button")].find((b) => b.getAttribute("aria-label") === "Add to notes" || b.textContent === "Add to notes")!));
    expect(onSaveNote).toHaveBeenCalledWith("## Release *plan*!\n\nShip on **Friday**.\n\n### Steps\n\n- tag\n- push");
  });

  it("copies an ordered list from its start with nested items under the marker's width", async () => {
    const { container } = render(<MarkdownView text={"3. first\n   - inner a\n   - inner b\n4. second"} />);
    const host = container.querySelector("[data-hover-actions-host='list']")!;
    await act(async () => fireEvent.click(host.querySelector("button[aria-label='Copy list'], button[title='Copy list']") ?? screen.getByRole("button", { name: "Copy list" })));
    expect(written).toEqual(["3. first\n   - inner a\n   - inner b\n4. second"]);
  });

  it("Alt-click on a list item copies only its own text", async () => {
    const { container } = render(<MarkdownView text={"- parent item\n  - child item"} />);
    const li = container.querySelector("li")!;
    await act(async () => fireEvent.click(li.firstChild as Element ?? li, { altKey: true }));
    expect(written).toEqual(["parent item"]);
    expect(screen.getByText("List item copied")).toBeTruthy();
  });

  it("copies a quotation through its tree and marks narrow table columns", async () => {
    const { container } = render(<MarkdownView text={"> ## Note\n>\n> Use `npm ci`, see [docs](https://example.com).\n>\n> 1. one\n> 2. two\n\n| id | description |\n| --- | --- |\n| 1 | a description much longer than eighteen |"} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy quote" })));
    expect(written).toEqual(["> ## Note\n>\n> Use `npm ci`, see [docs](https://example.com/).\n>\n> 1. one\n> 2. two"]);
    const [idCell, descCell] = [...container.querySelectorAll("tbody td")];
    expect([idCell.hasAttribute("data-narrow"), descCell.hasAttribute("data-narrow")]).toEqual([true, false]);
  });
});
