// The whiteboard's state: the sheet list and its index file, the sheet shown,
// saving after quiet, backgrounds, renames, locks and deletions, and the
// agent's draw and read requests with their queue for sheets not yet open.
// Files go through `WhiteboardFiles`; the view renders from `get()`.

import {
  DEFAULT_BACKGROUND,
  INDEX_FILE,
  QUEUED_CHAT_NOTE,
  TRASH_FOLDER,
  byRecentUpdate,
  chatFile,
  cleanSheetName,
  elementSummary,
  isDefaultBackground,
  newSheetId,
  nextSheetName,
  parseChatFile,
  parseIndex,
  replaceQueuedNotes,
  sceneFingerprint,
  serializeChatFile,
  serializeIndex,
  sheetFile,
  sheetToOpen,
  type SceneElement,
  type SheetBackground,
  type SheetEntry,
  type WhiteboardIndex,
} from "./model";
import type { DrawOps } from "./drawer";

export interface WhiteboardFiles {
  /** Makes the whiteboards folder (and its trash) and gives its path. */
  ensureDir(): Promise<string>;
  exists(path: string): Promise<boolean>;
  readText(path: string): Promise<string>;
  writeText(path: string, content: string): Promise<void>;
  /** Moves the file into the folder. */
  move(path: string, folder: string): Promise<void>;
  reveal(path: string): Promise<void>;
}

/** A sheet's scene as its file holds it. */
export interface SheetScene {
  elements: SceneElement[];
  appState?: Record<string, unknown>;
  files?: Record<string, unknown>;
}

export type SheetStatus = { state: "loading" } | { state: "ready"; scene: SheetScene | null } | { state: "error"; message: string };

export interface WhiteboardMessage {
  text: string;
  error: boolean;
  key: number;
}

export interface WhiteboardState {
  loaded: boolean;
  sheets: readonly SheetEntry[];
  currentId: string | null;
  /** The current sheet's load; `scene` is null for a sheet with no file yet. */
  sheet: SheetStatus;
  /** Bumps on every sheet opening, so the surface remounts with the new scene. */
  openKey: number;
  message: WhiteboardMessage | null;
  /** The shown background of the current sheet (applied before it is stored). */
  background: SheetBackground;
}

/** What the view hands over with each change: the scene and how to write it. */
export interface PendingScene {
  elements: readonly SceneElement[];
  files: Record<string, unknown> | null | undefined;
  serialize(): string;
}

/** The open sheet's drawer, registered by the view once the sheet is ready. */
export interface SheetDrawer {
  sheetId: string;
  draw(ops: DrawOps): string;
  elements(): readonly SceneElement[];
}

export interface DrawRequest {
  sheetId?: string;
  name?: string;
  ops: DrawOps;
}

export interface DrawAnswer {
  sheetId: string;
  name: string;
  created: boolean;
  note: string;
}

export type ReadAnswer =
  | { sheets: { sheetId: string; name: string; locked: boolean }[] }
  | { sheetId: string; name: string; locked: boolean; elements: string[] };

export const SAVE_QUIET_MS = 800;
export const BACKGROUND_QUIET_MS = 300;
const MESSAGE_MS = 2400;
const ERROR_MS = 6000;

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));
const join = (folder: string, name: string) => `${folder.replace(/\/+$/, "")}/${name}`;

/** The sheet's file read as a scene; an error names what is wrong with it. */
export function parseSheetFile(text: string): SheetScene {
  const raw = JSON.parse(text) as unknown;
  if (!raw || typeof raw !== "object" || !Array.isArray((raw as { elements?: unknown }).elements)) throw new Error("The file is not a drawing.");
  const scene = raw as { elements: unknown[]; appState?: unknown; files?: unknown };
  return {
    elements: scene.elements.filter((e): e is SceneElement => !!e && typeof e === "object" && typeof (e as { id?: unknown }).id === "string" && typeof (e as { type?: unknown }).type === "string"),
    appState: scene.appState && typeof scene.appState === "object" ? (scene.appState as Record<string, unknown>) : undefined,
    files: scene.files && typeof scene.files === "object" ? (scene.files as Record<string, unknown>) : undefined,
  };
}

export type WhiteboardStore = ReturnType<typeof createWhiteboardStore>;

export function createWhiteboardStore(files: WhiteboardFiles, clock: { now(): number } = Date) {
  let folder: string | null = null;
  let index: WhiteboardIndex = { version: 1, sheets: [] };
  let state: WhiteboardState = { loaded: false, sheets: [], currentId: null, sheet: { state: "loading" }, openKey: 0, message: null, background: DEFAULT_BACKGROUND };
  const listeners = new Set<() => void>();
  const set = (patch: Partial<WhiteboardState>) => {
    state = { ...state, ...patch };
    for (const l of [...listeners]) l();
  };

  // Saving: the latest scene of each sheet, the fingerprint last written, sheets never to write.
  const pending = new Map<string, PendingScene>();
  const savedPrints = new Map<string, number>();
  const noSave = new Set<string>();
  let saveTimer: ReturnType<typeof setTimeout> | null = null;
  let backgroundTimer: ReturnType<typeof setTimeout> | null = null;
  let messageTimer: ReturnType<typeof setTimeout> | null = null;
  let messageKey = 0;
  let indexWrites: Promise<void> = Promise.resolve();
  // Agent drawings waiting for their sheet to open, and the open sheet's drawer.
  const queued = new Map<string, { ops: DrawOps; at: number }[]>();
  let drawer: SheetDrawer | null = null;
  let disposed = false;

  const say = (text: string, error = false) => {
    if (messageTimer) clearTimeout(messageTimer);
    const key = ++messageKey;
    set({ message: { text, error, key } });
    messageTimer = setTimeout(() => {
      if (state.message?.key === key) set({ message: null });
    }, error ? ERROR_MS : MESSAGE_MS);
  };

  const entry = (id: string | null) => index.sheets.find((s) => s.id === id);
  const publishIndex = () => set({ sheets: index.sheets });

  /** Applies an index change now and writes the file after the earlier writes. */
  const changeIndex = (change: (index: WhiteboardIndex) => WhiteboardIndex): Promise<void> => {
    index = change(index);
    publishIndex();
    const text = serializeIndex(index);
    const target = folder;
    indexWrites = indexWrites.then(async () => {
      if (!target) return;
      try {
        await files.writeText(join(target, INDEX_FILE), text);
      } catch (error) {
        say(`Couldn't save the sheet list: ${messageOf(error)}`, true);
      }
    });
    return indexWrites;
  };
  const patchSheet = (id: string, patch: Partial<SheetEntry>) =>
    changeIndex((i) => ({ ...i, sheets: i.sheets.map((s) => (s.id === id ? { ...s, ...patch } : s)) }));

  const addSheet = (name?: string): SheetEntry => {
    const now = clock.now();
    const clean = name ? cleanSheetName(name) : "";
    const sheet: SheetEntry = { id: newSheetId(now), name: clean || nextSheetName(index.sheets), createdAt: now, updatedAt: now, locked: false, saved: false };
    void changeIndex((i) => ({ ...i, sheets: [...i.sheets, sheet], lastOpenedId: sheet.id }));
    return sheet;
  };

  async function saveNow(id: string): Promise<void> {
    const scene = pending.get(id);
    if (!scene || noSave.has(id) || !folder) return;
    const print = sceneFingerprint(scene.elements, scene.files);
    if (savedPrints.get(id) === print) {
      pending.delete(id);
      return;
    }
    pending.delete(id);
    try {
      await files.writeText(join(folder, sheetFile(id)), scene.serialize());
      savedPrints.set(id, print);
      if (entry(id)) void patchSheet(id, { saved: true, updatedAt: clock.now() });
    } catch (error) {
      say(`Couldn't save the sheet: ${messageOf(error)}`, true);
    }
  }

  const flushSave = async () => {
    if (saveTimer) clearTimeout(saveTimer);
    saveTimer = null;
    await Promise.all([...pending.keys()].map(saveNow));
  };

  const storeBackground = () => {
    if (backgroundTimer) clearTimeout(backgroundTimer);
    backgroundTimer = null;
    const id = state.currentId;
    const sheet = entry(id);
    if (!id || !sheet) return;
    const next = isDefaultBackground(state.background) ? undefined : state.background;
    if (JSON.stringify(next) === JSON.stringify(sheet.background)) return;
    void changeIndex((i) => ({
      ...i,
      sheets: i.sheets.map((s) => {
        if (s.id !== id) return s;
        const copy = { ...s };
        if (next) copy.background = next;
        else delete copy.background;
        return copy;
      }),
    }));
  };

  async function readScene(sheet: SheetEntry): Promise<SheetScene | null> {
    const path = join(folder!, sheetFile(sheet.id));
    if (!sheet.saved && !(await files.exists(path))) return null;
    return parseSheetFile(await files.readText(path));
  }

  async function open(id: string): Promise<void> {
    await flushSave();
    storeBackground();
    const sheet = entry(id);
    if (!sheet) return;
    drawer = null;
    set({ currentId: id, sheet: { state: "loading" }, openKey: state.openKey + 1, background: sheet.background ?? DEFAULT_BACKGROUND });
    if (index.lastOpenedId !== id) void changeIndex((i) => ({ ...i, lastOpenedId: id }));
    const key = state.openKey;
    try {
      const scene = folder ? await readScene(sheet) : null;
      if (state.openKey !== key) return;
      // A sheet without a file counts as saved empty: its file comes with the first real change.
      savedPrints.set(id, scene ? sceneFingerprint(scene.elements, scene.files) : 0);
      set({ sheet: { state: "ready", scene } });
    } catch (error) {
      if (state.openKey !== key) return;
      noSave.add(id);
      set({ sheet: { state: "error", message: messageOf(error) } });
    }
  }

  async function rewriteQueuedNotes(id: string, outcomes: { at: number; note: string }[]) {
    if (!folder || outcomes.length === 0) return;
    const path = join(folder, chatFile(id));
    let text: string | null = null;
    try {
      text = (await files.exists(path)) ? await files.readText(path) : null;
    } catch {
      text = null;
    }
    let messages = parseChatFile(text);
    for (const o of outcomes) messages = replaceQueuedNotes(messages, o.at, o.note);
    await files.writeText(path, serializeChatFile(messages)).catch(() => undefined);
  }

  const store = {
    get: () => state,
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    folder: () => folder,

    /** Loads the index (making the folder), makes a first sheet when there is none, and opens one. */
    async start(): Promise<void> {
      try {
        folder = await files.ensureDir();
        const path = join(folder, INDEX_FILE);
        index = parseIndex((await files.exists(path)) ? await files.readText(path).catch(() => null) : null);
      } catch (error) {
        folder = null;
        say(`Couldn't open the whiteboards folder: ${messageOf(error)}`, true);
      }
      if (disposed) return;
      if (index.sheets.length === 0) addSheet();
      const first = sheetToOpen(index)!;
      void changeIndex((i) => ({ ...i, lastOpenedId: first.id }));
      set({ loaded: true });
      await open(first.id);
    },

    /** Saves what is pending and stops the timers (the view went away). */
    async dispose(): Promise<void> {
      disposed = true;
      storeBackground();
      await flushSave();
      await indexWrites;
      if (messageTimer) clearTimeout(messageTimer);
      drawer = null;
    },

    open,

    async newSheet(name?: string): Promise<SheetEntry> {
      await flushSave();
      const sheet = addSheet(name);
      await open(sheet.id);
      return sheet;
    },

    /** The latest scene of the sheet: saved after 800 ms of quiet when it differs from the last one written. */
    sceneChanged(id: string, scene: PendingScene): void {
      if (noSave.has(id)) return;
      const print = sceneFingerprint(scene.elements, scene.files);
      if (savedPrints.get(id) === print && !pending.has(id)) return;
      pending.set(id, scene);
      if (saveTimer) clearTimeout(saveTimer);
      saveTimer = setTimeout(() => void flushSave(), SAVE_QUIET_MS);
    },
    flushSave,

    rename(id: string, name: string): void {
      const sheet = entry(id);
      const clean = cleanSheetName(name);
      if (!sheet || !clean || clean === sheet.name) return;
      void patchSheet(id, { name: clean, updatedAt: clock.now() });
    },

    toggleLock(id: string): void {
      const sheet = entry(id);
      if (sheet) void patchSheet(id, { locked: !sheet.locked });
    },

    /** Shows the background now and stores it after 300 ms of quiet. */
    setBackground(background: SheetBackground): void {
      set({ background });
      if (backgroundTimer) clearTimeout(backgroundTimer);
      backgroundTimer = setTimeout(storeBackground, BACKGROUND_QUIET_MS);
    },

    /** Moves the sheet's files to the trash and drops it; the caller asked the user first. False when it failed. */
    async deleteSheet(id: string, onDeleted?: (id: string) => void): Promise<boolean> {
      const sheet = entry(id);
      if (!sheet) return false;
      queued.delete(id);
      onDeleted?.(id);
      pending.delete(id);
      noSave.add(id);
      if (folder) {
        try {
          for (const name of [sheetFile(id), chatFile(id)]) {
            const path = join(folder, name);
            if (await files.exists(path)) await files.move(path, join(folder, TRASH_FOLDER));
          }
        } catch (error) {
          noSave.delete(id);
          say(`Couldn't delete the sheet: ${messageOf(error)}`, true);
          return false;
        }
      }
      await changeIndex((i) => ({ ...i, sheets: i.sheets.filter((s) => s.id !== id) }));
      if (state.currentId === id) {
        const next = entry(index.lastOpenedId ?? null) ?? byRecentUpdate(index.sheets)[0] ?? addSheet();
        await open(next.id);
      }
      say(`Deleted "${sheet.name}"`);
      return true;
    },

    async showInFolder(): Promise<void> {
      if (!folder) return;
      try {
        await files.reveal(join(folder, INDEX_FILE)).catch(() => files.reveal(folder!));
      } catch (error) {
        say(`Couldn't open the folder: ${messageOf(error)}`, true);
      }
    },

    say,

    /** The view's drawer of the open, ready sheet: queued drawings are applied first (settles once their chat notes are rewritten). */
    registerDrawer(next: SheetDrawer | null): Promise<void> {
      drawer = null;
      if (!next) return Promise.resolve();
      const waiting = queued.get(next.sheetId) ?? [];
      queued.delete(next.sheetId);
      const locked = entry(next.sheetId)?.locked;
      const outcomes = waiting.map((q) => ({ at: q.at, note: locked ? "Not drawn: the sheet is locked" : next.draw(q.ops) }));
      drawer = next;
      return rewriteQueuedNotes(next.sheetId, outcomes);
    },

    /** An agent's drawing: on the named sheet, or on a new one. */
    async draw(request: DrawRequest): Promise<DrawAnswer> {
      if (!state.loaded) throw new Error("The Whiteboard is still loading. Try again.");
      let sheet: SheetEntry;
      let created = false;
      if (request.sheetId !== undefined) {
        const found = entry(request.sheetId);
        if (!found) throw new Error(`No Whiteboard sheet has id ${request.sheetId}. Leave out sheetId to make a new sheet.`);
        if (found.locked) throw new Error(`"${found.name}" is locked (view only). Ask the user to unlock it, or draw on a new sheet.`);
        sheet = found;
        if (state.currentId !== sheet.id) await open(sheet.id);
      } else {
        sheet = await store.newSheet(request.name);
        created = true;
      }
      const base = { sheetId: sheet.id, name: entry(sheet.id)?.name ?? sheet.name, created };
      if (drawer && drawer.sheetId === sheet.id) return { ...base, note: drawer.draw(request.ops) };
      const list = queued.get(sheet.id) ?? [];
      list.push({ ops: request.ops, at: clock.now() });
      queued.set(sheet.id, list);
      return { ...base, note: "Drawing as the sheet opens" };
    },

    /** The sheet list, or one sheet's element summary (shown drawing, else unsaved scene, else its file). */
    async read(request: { sheetId?: string }): Promise<ReadAnswer> {
      if (request.sheetId === undefined) return { sheets: index.sheets.map((s) => ({ sheetId: s.id, name: s.name, locked: s.locked })) };
      const sheet = entry(request.sheetId);
      if (!sheet) throw new Error(`No Whiteboard sheet has id ${request.sheetId}.`);
      let elements: readonly SceneElement[] | null = null;
      if (drawer?.sheetId === sheet.id) elements = drawer.elements();
      else if (pending.has(sheet.id)) elements = pending.get(sheet.id)!.elements;
      else if (folder) elements = (await readScene(sheet).catch(() => null))?.elements ?? [];
      return { sheetId: sheet.id, name: sheet.name, locked: sheet.locked, elements: elementSummary(elements ?? []) };
    },
  };
  return store;
}

/** "whiteboard.read" answered from the files alone, for when no view is open. */
export async function readWhiteboardFromDisk(files: WhiteboardFiles, request: { sheetId?: string }): Promise<ReadAnswer> {
  const folder = await files.ensureDir();
  const indexPath = join(folder, INDEX_FILE);
  const index = parseIndex((await files.exists(indexPath)) ? await files.readText(indexPath).catch(() => null) : null);
  if (request.sheetId === undefined) return { sheets: index.sheets.map((s) => ({ sheetId: s.id, name: s.name, locked: s.locked })) };
  const sheet = index.sheets.find((s) => s.id === request.sheetId);
  if (!sheet) throw new Error(`No Whiteboard sheet has id ${request.sheetId}.`);
  const path = join(folder, sheetFile(sheet.id));
  let elements: SceneElement[] = [];
  try {
    if (await files.exists(path)) elements = parseSheetFile(await files.readText(path)).elements;
  } catch {
    elements = [];
  }
  return { sheetId: sheet.id, name: sheet.name, locked: sheet.locked, elements: elementSummary(elements) };
}

export { QUEUED_CHAT_NOTE };
