import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge } from "../harness/testing/fakeBridge";
import {
  attachmentContentBlocks,
  attachmentsFromFiles,
  attachmentsFromPaths,
  DEFAULT_ATTACHMENT_PROMPT,
  fileUri,
  filesFromDataTransfer,
  imagePreviewCacheSize,
  imagePreviewUrl,
  mergeAttachments,
  mimeTypeForFile,
  mimeTypeForName,
  retainImagePreview,
  sentAttachments,
  sniffImageType,
  storedAttachment,
  type ComposerAttachment,
} from "./model";
import { attachmentTrays, NOTHING_DROPPED, resetAttachmentTrays } from "./tray";

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0]);
let bridge: FakeBridge;
let objectUrls = 0;
const revoked: string[] = [];

beforeEach(() => {
  bridge = new FakeBridge().install();
  objectUrls = 0;
  revoked.length = 0;
  URL.createObjectURL = vi.fn(() => `blob:test/${++objectUrls}`);
  URL.revokeObjectURL = vi.fn((url: string) => void revoked.push(url));
  bridge.handle("write_attachment", (args) => `/tmp/orvex-0/orvex-attachments/1-2-${(args as { name: string }).name}`);
  bridge.handle("read_file_base64", () => "QUJD");
  bridge.handle("read_binary_file", () => Array.from(PNG));
  resetAttachmentTrays();
});
afterEach(() => vi.restoreAllMocks());

const record = (over: Partial<ComposerAttachment> = {}): ComposerAttachment => ({
  id: crypto.randomUUID(),
  name: "a.txt",
  mimeType: "text/plain",
  kind: "file",
  size: 3,
  path: "/p/a.txt",
  ...over,
});

function sized(name: string, type: string, size: number): File {
  const file = new File(["x"], name, { type });
  Object.defineProperty(file, "size", { value: size });
  return file;
}

describe("media types", () => {
  it("names types by extension, then by what the browser reports", () => {
    const cases: [string, string][] = [
      ["shot.PNG", "image/png"],
      ["a.jpeg", "image/jpeg"],
      ["song.m4a", "audio/mp4"],
      ["main.rs", "text/plain"],
      ["notes.md", "text/markdown"],
      ["deck.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"],
      ["x.svelte", "text/plain"],
      ["dir/file.py", "text/x-python"],
      ["report.", "application/octet-stream"],
      [".env", "application/octet-stream"],
      ["README", "application/octet-stream"],
    ];
    for (const [name, type] of cases) expect(mimeTypeForName(name), name).toBe(type);
    expect(mimeTypeForFile({ name: "blob", type: "image/heic" })).toBe("image/heic");
    expect(mimeTypeForFile({ name: "x.png", type: "application/octet-stream" })).toBe("image/png");
  });

  it("sniffs images by their first bytes", () => {
    const bytes = (...values: (number | string)[]) =>
      new Uint8Array(values.flatMap((v) => (typeof v === "string" ? [...v].map((c) => c.charCodeAt(0)) : [v])));
    expect(sniffImageType(PNG)).toBe("image/png");
    expect(sniffImageType(bytes(0xff, 0xd8, 0xff, 0xe0))).toBe("image/jpeg");
    expect(sniffImageType(bytes("GIF89a"))).toBe("image/gif");
    expect(sniffImageType(bytes("RIFF", 0, 0, 0, 0, "WEBP"))).toBe("image/webp");
    expect(sniffImageType(bytes(0, 0, 0, 0x20, "ftypavif"))).toBe("image/avif");
    expect(sniffImageType(bytes("hello"))).toBeUndefined();
  });
});

describe("records", () => {
  it("merges up to twenty, skipping repeated paths and ids", () => {
    const nineteen = Array.from({ length: 19 }, (_, i) => record({ path: `/p/${i}` }));
    const three = [record({ path: "/n/1" }), record({ path: "/n/2" }), record({ path: "/n/3" })];
    expect(mergeAttachments(nineteen, three).map((r) => r.path).slice(-1)).toEqual(["/n/1"]);
    expect(mergeAttachments([...nineteen, three[0]], three)).toHaveLength(20);
    expect(mergeAttachments([three[0]], [record({ path: "/n/1" }), { ...three[1], id: three[0].id }])).toHaveLength(1);
  });

  it("reads paths through inspect_paths, skipping ignored names and loading small inline images", async () => {
    bridge.handle("inspect_paths", () => [
      { path: "/p/shot.png", name: "shot.png", size: 10, isDir: false },
      { path: "/p/Thumbs.db", name: "Thumbs.db", size: 1, isDir: false },
      { path: "/p/src", name: "src", size: 0, isDir: true },
      { path: "/p/big.png", name: "big.png", size: 25 * 1024 * 1024, isDir: false },
    ]);
    const records = await attachmentsFromPaths(["/p/shot.png", "", "/p/shot.png", "/p/Thumbs.db", "/p/src", "/p/big.png"]);
    expect(bridge.commands("inspect_paths")[0].args).toEqual({ paths: ["/p/shot.png", "/p/Thumbs.db", "/p/src", "/p/big.png"] });
    expect(records.map((r) => [r.name, r.mimeType, r.data])).toEqual([
      ["shot.png", "image/png", "QUJD"],
      ["src", "inode/directory", undefined],
      ["big.png", "image/png", undefined],
    ]);
    // A 25 MB picture from disk goes as a link to its file.
    expect(attachmentContentBlocks("", [records[2]])).toEqual([
      { type: "text", text: DEFAULT_ATTACHMENT_PROMPT },
      { type: "resource_link", uri: "file:///p/big.png", name: "big.png", mimeType: "image/png", size: 25 * 1024 * 1024 },
    ]);
  });

  it("saves browser files and keeps pasted images inline", async () => {
    const png = new File([PNG], "", { type: "image/png" });
    const text = new File(["hello"], "notes.txt", { type: "text/plain" });
    const huge = sized("movie.mp4", "video/mp4", 25 * 1024 * 1024);
    const dsStore = new File(["x"], ".DS_Store");
    const records = await attachmentsFromFiles([png, text, huge, dsStore]);
    expect(records.map((r) => [r.name, r.kind, r.path, !!r.data])).toEqual([
      ["image.png", "image", "/tmp/orvex-0/orvex-attachments/1-2-image.png", true],
      ["notes.txt", "file", "/tmp/orvex-0/orvex-attachments/1-2-notes.txt", false],
    ]);
    const blocks = attachmentContentBlocks("  look  ", records);
    expect(blocks[0]).toEqual({ type: "text", text: "look" });
    expect(blocks[1]).toMatchObject({ type: "image", mimeType: "image/png", uri: "file:///tmp/orvex-0/orvex-attachments/1-2-image.png" });
    expect(blocks[2]).toMatchObject({ type: "resource_link", name: "notes.txt" });

    // A failed save keeps the image inline without a path.
    bridge.handle("write_attachment", () => {
      throw new Error("disk full");
    });
    const [unsaved] = await attachmentsFromFiles([new File([PNG], "a.png", { type: "image/png" })]);
    expect(unsaved.path).toBeUndefined();
    expect(attachmentContentBlocks("", [unsaved])[1]).toEqual({ type: "image", mimeType: "image/png", data: expect.any(String) });
  });

  it("keeps the real image of a paste that also carries a placeholder TIFF", () => {
    const png = new File([PNG], "shot.png", { type: "image/png" });
    const tiff = new File(["t"], "", { type: "image/tiff" });
    const transfer = (files: File[]) => ({ files: files as unknown as FileList, items: [] as unknown as DataTransferItemList });
    expect(filesFromDataTransfer(transfer([png, tiff]))).toEqual([png]);
    expect(filesFromDataTransfer(transfer([tiff]))).toEqual([tiff]);
  });

  it("gives stored and sent forms and file URIs", () => {
    const r = record({ path: "C:\\Users\\me\\a b.txt", previewUrl: "blob:x", data: "QQ==" });
    expect(Object.keys(storedAttachment(r))).toEqual(["id", "name", "mimeType", "kind", "size", "path"]);
    expect(sentAttachments([r])[0]).toMatchObject({ copyFromPath: true, previewUrl: "blob:x", data: "QQ==" });
    expect(fileUri("C:\\Users\\me\\a b.txt")).toBe("file:///C%3A/Users/me/a%20b.txt");
    expect(attachmentContentBlocks("   ", [])).toEqual([]);
    expect(() => attachmentContentBlocks("", [record({ path: " " })])).toThrow('Cannot attach "a.txt": no local file path is available. Attach the file again.');
  });
});

describe("preview cache", () => {
  it("keeps fifty entries, but never evicts a retained one", async () => {
    const release = retainImagePreview("/img/0.png");
    for (let i = 0; i < 60; i += 1) await imagePreviewUrl(`/img/${i}.png`);
    expect(imagePreviewCacheSize()).toBe(50);
    expect(await imagePreviewUrl("/img/0.png")).toBe("blob:test/1");
    release();
    release();
    bridge.handle("read_binary_file", () => [1, 2, 3]);
    expect(await imagePreviewUrl("/not-an-image")).toBeUndefined();
  });
});

describe("tray", () => {
  it("drops what a cleared tray was still reading and reports empty drops", async () => {
    const trays = attachmentTrays();
    const reading = trays.addFiles("s1", [new File(["hello"], "a.txt")], "drop");
    expect(trays.get("s1").pending).toHaveLength(1);
    trays.clear("s1");
    await reading;
    expect(trays.get("s1").items).toEqual([]);

    await trays.addFiles("s1", [new File(["x"], "Thumbs.db")], "drop");
    expect(trays.get("s1").error).toBe(NOTHING_DROPPED);
    const pasting = trays.addFiles("s1", Array.from({ length: 25 }, (_, i) => new File(["x"], `f${i}.txt`)), "paste");
    expect(trays.get("s1").pending.map((p) => p.name)).toEqual(["Pasted files"]);
    await pasting;
    expect(trays.get("s1").pending).toEqual([]);
    expect(trays.get("s1").items).toHaveLength(20);
    const picture = trays.addFiles("s2", [new File([new Uint8Array(PNG)], "", { type: "image/png" })], "paste");
    expect(trays.get("s2").pending).toMatchObject([{ name: "Pasted image", previewUrl: expect.stringMatching(/^blob:/) }]);
    await picture;
    expect(trays.get("s1").error).toBeNull();
  });
});
