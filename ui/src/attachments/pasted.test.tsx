// Pastes, desktop drops and hand-overs from other views, through the real
// trays and the composer box's handlers over the fake bridge.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useRef } from "react";
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { ATTACH_TO_CHAT_EVENT, useAttachToChat, useAttachmentDrop } from "./AttachmentTray";
import { NATIVE_DROP_EVENT } from "./nativeDrops";
import { fileUrlPaths, pasteFromClipboard, readPastedAttachments } from "./pasted";
import { attachmentTrays, resetAttachmentTrays } from "./tray";

let bridge: FakeBridge;
let clipboardPaths: string[] | Error = [];
const present = new Set<string>();

beforeEach(() => {
  cleanup();
  resetAttachmentTrays();
  clipboardPaths = [];
  present.clear();
  URL.createObjectURL = vi.fn(() => "blob:test/1");
  URL.revokeObjectURL = vi.fn();
  bridge = new FakeBridge().install();
  bridge.handle("inspect_paths", (args) =>
    (args as { paths: string[] }).paths.filter((p) => present.has(p)).map((path) => ({ path, name: path.split("/").pop(), size: 4, isDir: false })),
  );
  bridge.handle("clipboard_file_paths", () => {
    if (clipboardPaths instanceof Error) throw clipboardPaths;
    return clipboardPaths;
  });
  bridge.handle("write_attachment", (args) => `/tmp/orvex-attachments/${(args as { name: string }).name}`);
  bridge.handle("read_file_base64", () => "QUJD");
});

const b64 = (text: string) => btoa(text);
const html = (entries: unknown) => `<div data-orvex-files="${encodeURIComponent(JSON.stringify(entries))}"><pre>hi</pre></div>`;
const transfer = (flavours: Record<string, string>) => ({ getData: (type: string) => flavours[type] ?? "" });

describe("the clipboard's files", () => {
  it("reads back the files a copied message carries, and nothing from a marker out of bounds", async () => {
    const two = [
      { name: "a.png", mimeType: "image/png", data: b64("png-a") },
      { name: "b.png", mimeType: "image/png", data: b64("png-b") },
    ];
    const files = readPastedAttachments(transfer({ "text/html": html(two) }))!;
    expect(files.map((f) => [f.name, f.type, f.size])).toEqual([
      ["a.png", "image/png", 5],
      ["b.png", "image/png", 5],
    ]);
    expect(await files[1].text()).toBe("png-b");
    const nothing: [string, string][] = [
      ["no marker", "<p>hello</p>"],
      ["21 entries", html(Array.from({ length: 21 }, (_, i) => ({ name: `${i}.txt`, mimeType: "text/plain", data: b64("x") })))],
      ["an entry without data", html([{ name: "a.txt", mimeType: "text/plain" }])],
      ["not a list", html({ name: "a.txt" })],
      ["broken JSON", '<div data-orvex-files="%7Bnope">'],
      ["over 20 MiB together", html([{ name: "big.bin", mimeType: "application/octet-stream", data: "A".repeat(28_000_000) }])],
    ];
    for (const [name, text] of nothing) expect(readPastedAttachments(transfer({ "text/html": text })), name).toBeNull();
  });

  it("attaches copied files up to twenty, says how many were left, and names a vanished path", async () => {
    clipboardPaths = Array.from({ length: 25 }, (_, i) => `/p/f${i}.txt`);
    clipboardPaths.forEach((p) => present.add(p));
    const many = await pasteFromClipboard("");
    expect(many.records).toHaveLength(20);
    expect(many.warning).toBe("Attached 20 of 25 copied files. A turn carries up to 20.");
    clipboardPaths = ["/p/gone.txt"];
    await expect(pasteFromClipboard("")).rejects.toThrow("Nothing to attach from that path \u2014 the file may have been moved, renamed, or deleted.");
    clipboardPaths = ["/p/gone.txt", "/p/gone2.txt"];
    await expect(pasteFromClipboard("")).rejects.toThrow(/^Nothing to attach from those paths/);
    // Plain text with no copied files is nothing to attach.
    clipboardPaths = [];
    expect(await pasteFromClipboard("hello")).toEqual({ records: [] });
  });

  it("takes the files pasted \"file:\" text names when the clipboard lists none", async () => {
    expect(fileUrlPaths("file:///home/me/a%20b.txt\r\n# comment\nhttps://x.org/y\nfile://localhost/tmp/c.md\nfile://host/z")).toEqual(["/home/me/a b.txt", "/tmp/c.md"]);
    present.add("/home/me/a b.txt");
    clipboardPaths = new Error("The clipboard could not be read on this system.");
    const got = await pasteFromClipboard("file:///home/me/a%20b.txt");
    expect(got.records.map((r) => r.path)).toEqual(["/home/me/a b.txt"]);
  });
});

function Box({ focused = true, session = "s1", onInsert }: { focused?: boolean; session?: string; onInsert?: (t: string) => void }) {
  const drop = useAttachmentDrop(session, true, onInsert);
  const field = useRef<HTMLTextAreaElement>(null);
  useAttachToChat(session, field, focused);
  return (
    <div ref={drop.boxRef} data-box={session} {...drop.handlers} onPaste={drop.onPaste}>
      <textarea ref={field} />
    </div>
  );
}

const itemsOf = (session: string) => attachmentTrays().get(session).items;

describe("the composer box", () => {
  it("pastes a copied message's files, and \"file:\" text as files or, naming nothing, as text", async () => {
    const inserted: string[] = [];
    render(<Box onInsert={(t) => inserted.push(t)} />);
    const box = document.querySelector("[data-box]") as HTMLElement;
    const paste = (flavours: Record<string, string>) => fireEvent.paste(box, { clipboardData: { ...transfer(flavours), files: [], items: [] } });
    paste({ "text/html": html([{ name: "note.txt", mimeType: "text/plain", data: b64("hey") }]), "text/plain": "hi" });
    await act(() => flush());
    await act(() => flush());
    expect(itemsOf("s1").map((r) => r.name)).toEqual(["note.txt"]);
    present.add("/p/shot.png");
    paste({ "text/plain": "file:///p/shot.png" });
    await act(() => flush());
    await act(() => flush());
    expect(itemsOf("s1").map((r) => r.path)).toContain("/p/shot.png");
    paste({ "text/plain": "file:///p/missing.png" });
    await act(() => flush());
    await act(() => flush());
    expect(inserted).toEqual(["file:///p/missing.png"]);
  });

  it("takes a desktop drop's paths once, ignoring the page's copy of the same drop", async () => {
    present.add("/home/me/report.pdf");
    render(<Box />);
    const box = document.querySelector("[data-box]") as HTMLElement;
    box.getBoundingClientRect = () => ({ left: 0, top: 0, right: 100, bottom: 50, width: 100, height: 50, x: 0, y: 0, toJSON: () => ({}) });
    await act(() => void bridge.emit(NATIVE_DROP_EVENT, JSON.stringify({ type: "drop", paths: ["/home/me/report.pdf"], x: 300, y: 10 })));
    await act(() => flush());
    expect(itemsOf("s1")).toEqual([]);
    await act(() => void bridge.emit(NATIVE_DROP_EVENT, JSON.stringify({ type: "drop", paths: ["/home/me/report.pdf"], x: 10, y: 10 })));
    fireEvent.drop(box, { dataTransfer: { types: ["Files"], files: [new File(["x"], "report.pdf")], items: [], getData: () => "" } });
    await act(() => flush());
    await act(() => flush());
    expect(itemsOf("s1").map((r) => r.path)).toEqual(["/home/me/report.pdf"]);
  });

  it("hands attachments from other views to the focused composer only, once", async () => {
    render(
      <>
        <Box session="away" focused={false} />
        <Box session="here" />
      </>,
    );
    // jsdom lays nothing out: both fields count as shown.
    for (const el of document.querySelectorAll("textarea")) el.getClientRects = () => [new DOMRect(0, 0, 10, 10)] as unknown as DOMRectList;
    const detail = { attachments: [{ id: "note-1", name: "Page: Docs", mimeType: "application/x-orvex-context", kind: "file", text: "Some context" }], handled: false };
    window.dispatchEvent(new CustomEvent(ATTACH_TO_CHAT_EVENT, { detail }));
    await act(() => flush());
    expect(detail.handled).toBe(true);
    expect(itemsOf("away")).toEqual([]);
    expect(itemsOf("here")).toMatchObject([{ id: "note-1", name: "Page: Docs", text: "Some context", size: 12 }]);
    // A hand-over another composer took is left alone.
    window.dispatchEvent(new CustomEvent(ATTACH_TO_CHAT_EVENT, { detail: { attachments: [{ name: "x.txt", text: "x" }], handled: true } }));
    await act(() => flush());
    expect(itemsOf("here")).toHaveLength(1);
  });
});
