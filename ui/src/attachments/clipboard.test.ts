// Copying messages with their files, read back through the paste side as
// another composer reads them; the page's clipboard is a recording stand-in.
import { beforeEach, describe, expect, it } from "vitest";
import { FakeBridge } from "../harness/testing/fakeBridge";
import { copyWithAttachments, messageHtml, type CopiedFile } from "./clipboard";
import { readPastedAttachments } from "./pasted";

let bridge: FakeBridge;
let written: Record<string, Blob>[] = [];
let texts: string[] = [];

class RecordedItem {
  constructor(readonly items: Record<string, Blob>) {}
}

beforeEach(() => {
  bridge = new FakeBridge().install();
  written = [];
  texts = [];
  Object.assign(globalThis, { ClipboardItem: RecordedItem });
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: {
      write: async (items: RecordedItem[]) => void written.push(...items.map((i) => i.items)),
      writeText: async (text: string) => void texts.push(text),
    },
  });
});

const html = (text: string) => ({ getData: (type: string) => (type === "text/html" ? text : "") });
const png = (name: string): CopiedFile => ({ name, mimeType: "image/png", data: btoa("\x89PNG-" + name) });

describe("copying a message with its files", () => {
  it("pastes both images back with their names into another composer", async () => {
    bridge.handle("read_file_base64", () => png("two.png").data);
    await copyWithAttachments("look <here>", [
      { name: "one.png", mimeType: "image/png", data: png("one.png").data },
      { name: "two.png", mimeType: "image/png", path: "/shots/two.png" },
    ]);
    expect(written).toHaveLength(1);
    const item = written[0];
    expect(Object.keys(item).sort()).toEqual(["image/png", "text/html", "text/plain"]);
    expect(await item["text/plain"].text()).toBe("look <here>");
    const files = readPastedAttachments(html(await item["text/html"].text()));
    expect(files?.map((f) => [f.name, f.type])).toEqual([
      ["one.png", "image/png"],
      ["two.png", "image/png"],
    ]);
    expect([...new Uint8Array(await item["image/png"].arrayBuffer())].slice(0, 4)).toEqual([0x89, 0x50, 0x4e, 0x47]);
  });

  it("writes folders and text blocks as plain text and stops at a vanished file", async () => {
    await copyWithAttachments("see\n/a/b", [
      { name: "b", mimeType: "inode/directory", path: " /a/b " },
      { name: "c", mimeType: "inode/directory", path: "/a/c" },
      { name: "notes.md", mimeType: "text/markdown", text: "  # Notes \n" },
    ]);
    expect(texts).toEqual(["see\n/a/b\n/a/c\nnotes.md\n\n# Notes"]);
    await expect(copyWithAttachments("", [])).rejects.toThrow("No copyable content is available.");
    bridge.handle("read_file_base64", () => {
      throw new Error("/gone.pdf: No such file or directory (os error 2)");
    });
    await expect(copyWithAttachments("x", [{ name: "gone.pdf", mimeType: "application/pdf", path: "/gone.pdf" }])).rejects.toThrow(
      "Could not copy gone.pdf: /gone.pdf: No such file or directory (os error 2)",
    );
    // A picture that can no longer be read is left out.
    await copyWithAttachments("x", [{ name: "gone.png", mimeType: "image/png", path: "/gone.png" }]);
    expect(texts.at(-1)).toBe("x");
  });

  it("carries no more than a paste takes back", () => {
    expect(readPastedAttachments(html(messageHtml("x", Array.from({ length: 21 }, (_, i) => png(`${i}.png`)))))).toBeNull();
    expect(readPastedAttachments(html(messageHtml("x", [png("a.png")]))))
      .toHaveLength(1);
  });
});
