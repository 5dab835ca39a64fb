import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createWhiteboardStore, readWhiteboardFromDisk, type WhiteboardFiles } from "./store";

// The whiteboards folder on the real file system, as the core's file commands serve it.
function folderFiles(root: string): WhiteboardFiles {
  return {
    ensureDir: async () => {
      fs.mkdirSync(path.join(root, ".trash"), { recursive: true });
      return root;
    },
    exists: async (p) => fs.existsSync(p),
    readText: async (p) => fs.readFileSync(p, "utf8"),
    writeText: async (p, content) => fs.writeFileSync(p, content),
    move: async (p, folder) => fs.renameSync(p, path.join(folder, path.basename(p))),
    reveal: async () => undefined,
  };
}

const scene = (elements: { id: string; type: string; version: number }[]) => ({
  elements: elements.map((e) => ({ x: 0, y: 0, width: 10, height: 10, ...e })),
  files: {},
  serialize: () => JSON.stringify({ type: "excalidraw", version: 2, elements: elements.map((e) => ({ x: 0, y: 0, width: 10, height: 10, ...e })) }, null, 2),
});

describe("whiteboard store", () => {
  let root: string;
  beforeEach(() => {
    root = fs.mkdtempSync(path.join(os.tmpdir(), "whiteboards-"));
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  });
  afterEach(() => {
    vi.useRealTimers();
    fs.rmSync(root, { recursive: true, force: true });
  });

  it("starts with Sheet 1 and writes its file only 800 ms after the first change", async () => {
    const store = createWhiteboardStore(folderFiles(root));
    await store.start();
    const index = JSON.parse(fs.readFileSync(path.join(root, "index.json"), "utf8"));
    expect(index.sheets.map((s: { name: string; saved: boolean }) => [s.name, s.saved])).toEqual([["Sheet 1", false]]);
    expect(index.lastOpenedId).toBe(index.sheets[0].id);
    expect(fs.readFileSync(path.join(root, "index.json"), "utf8").endsWith("\n")).toBe(true);
    const id = store.get().currentId!;
    const file = path.join(root, `${id}.excalidraw`);
    store.sceneChanged(id, scene([{ id: "r", type: "rectangle", version: 1 }]));
    await vi.advanceTimersByTimeAsync(799);
    expect(fs.existsSync(file)).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(fs.existsSync(file)).toBe(true);
    await store.dispose();
    expect(JSON.parse(fs.readFileSync(path.join(root, "index.json"), "utf8")).sheets[0].saved).toBe(true);

    // Reopened, the drawing comes back.
    const again = createWhiteboardStore(folderFiles(root));
    await again.start();
    const shown = again.get().sheet;
    expect(shown.state === "ready" && shown.scene?.elements.map((e) => e.id)).toEqual(["r"]);
  });

  it("never overwrites a sheet whose file it could not read", async () => {
    const store = createWhiteboardStore(folderFiles(root));
    await store.start();
    const broken = store.get().currentId!;
    await store.dispose();
    const file = path.join(root, `${broken}.excalidraw`);
    fs.writeFileSync(file, "{ this is not json");
    const before = fs.readFileSync(file);

    const next = createWhiteboardStore(folderFiles(root));
    await next.start();
    expect(next.get().sheet).toMatchObject({ state: "error" });
    next.sceneChanged(broken, scene([{ id: "x", type: "rectangle", version: 3 }]));
    const other = await next.newSheet();
    next.sceneChanged(other.id, scene([{ id: "y", type: "ellipse", version: 1 }]));
    await next.open(broken);
    expect(next.get().sheet).toMatchObject({ state: "error" });
    await vi.advanceTimersByTimeAsync(2000);
    await next.dispose();
    expect(fs.readFileSync(file)).toEqual(before);
    expect(fs.existsSync(path.join(root, `${other.id}.excalidraw`))).toBe(true);
  });

  it("moves deleted sheets to the trash and replaces the only sheet with a new one", async () => {
    const store = createWhiteboardStore(folderFiles(root));
    await store.start();
    const id = store.get().currentId!;
    store.sceneChanged(id, scene([{ id: "r", type: "rectangle", version: 1 }]));
    await store.flushSave();
    fs.writeFileSync(path.join(root, `${id}.chat.json`), "{}");
    expect(await store.deleteSheet(id)).toBe(true);
    expect(fs.readdirSync(path.join(root, ".trash")).sort()).toEqual([`${id}.chat.json`, `${id}.excalidraw`]);
    expect(store.get().sheets.map((s) => s.name)).toEqual(["Sheet 1"]);
    expect(store.get().currentId).not.toBe(id);
    expect(store.get().message?.text).toBe('Deleted "Sheet 1"');
    await store.dispose();
  });

  it("answers agents: unknown and locked sheets, queued drawings, reads from disk", async () => {
    const store = createWhiteboardStore(folderFiles(root));
    await store.start();
    const first = store.get().currentId!;
    await expect(store.draw({ sheetId: "nope", ops: {} })).rejects.toThrow("No Whiteboard sheet has id nope. Leave out sheetId to make a new sheet.");
    store.toggleLock(first);
    await expect(store.draw({ sheetId: first, ops: {} })).rejects.toThrow('"Sheet 1" is locked (view only). Ask the user to unlock it, or draw on a new sheet.');
    // No drawer registered: the drawing waits for the sheet to be shown.
    const answer = await store.draw({ name: "Plan", ops: { add: [{ type: "rectangle", id: "a" }] } });
    expect(answer).toMatchObject({ name: "Plan", created: true, note: "Drawing as the sheet opens" });
    const drawn: unknown[] = [];
    await store.registerDrawer({ sheetId: answer.sheetId, draw: (ops) => (drawn.push(ops), "Drew 1"), elements: () => [] });
    expect(drawn).toEqual([{ add: [{ type: "rectangle", id: "a" }] }]);
    expect(JSON.parse(fs.readFileSync(path.join(root, `${answer.sheetId}.chat.json`), "utf8"))).toEqual({ version: 1, messages: [] });
    expect(await store.draw({ sheetId: answer.sheetId, ops: {} })).toMatchObject({ created: false, note: "Drew 1" });
    await store.dispose();

    expect(await readWhiteboardFromDisk(folderFiles(root), {})).toEqual({
      sheets: [
        { sheetId: first, name: "Sheet 1", locked: true },
        { sheetId: answer.sheetId, name: "Plan", locked: false },
      ],
    });
    await expect(readWhiteboardFromDisk(folderFiles(root), { sheetId: "x" })).rejects.toThrow("No Whiteboard sheet has id x.");
    expect(await readWhiteboardFromDisk(folderFiles(root), { sheetId: first })).toMatchObject({ elements: ["(the sheet is empty)"] });
  });
});
